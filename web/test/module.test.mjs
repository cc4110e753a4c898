// The module's calls as a caller meets them: its exports against its declarations, the names the
// dialogue would not keep, the .gz files (inflated, cut short, past the bound) against cif2rux,
// the order of a folder's CIFs against cif2rux's, values for refusals and exceptions for misuse.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { spawnSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { moduleFile, native, read, readText, runNative, rux, scratch, skipFor, sourceDir } from './support.mjs';

const corundum = read(join(sourceDir, 'examples/corundum.cif'));
const quarz = read(join(sourceDir, 'tests/cases/quarz/in/QUARZ.RUX'));
const needsNative = (program) => ({ skip: skipFor(native(program) ? false : 'no native build') });

test('the declarations name every export and nothing else, and type a use of them', () => {
  const declared = [
    ...readText(join(sourceDir, 'web/js/rux2tov.d.mts')).matchAll(
      /^export declare (?:const|function|class) (\w+)/gm,
    ),
  ].map((m) => m[1]);
  assert.deepEqual(declared.sort(), Object.keys(rux).sort());
  const tsc = join(sourceDir, 'web/node_modules/typescript/bin/tsc');
  const r = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext', '--moduleResolution', 'nodenext', '--target', 'es2022', join(sourceDir, 'web/test/types.mts')]);
  assert.equal(r.status, 0, r.stdout.toString());
});

test('convert takes text or bytes, as rux2tov takes the reply', () => {
  const fromBytes = rux.convert(quarz, { name: 'QUARZ' });
  const fromText = rux.convert(quarz.toString('latin1'), { name: 'QUARZ' });
  assert.equal(fromBytes.status, 0);
  assert.ok(fromBytes.ok);
  assert.deepEqual(fromText.target, fromBytes.target);
  assert.deepEqual(Buffer.from(fromBytes.target), read(join(sourceDir, 'tests/cases/quarz/expect/QUARZ.TOV')));
  assert.match(rux.convert(quarz).console, /Ausgabefile : STRUCT\.TOV/);
});

// The names a page may meet that the dialogue would not keep end with their report, never
// renamed: a device name with F6425 (where rux2tov in a folder would take the device), a name
// too long or a target's own as rux2tov run in a folder holding that file alone ends.
test('names the dialogue does not keep end with their report', needsNative('rux2tov'), () => {
  for (const name of ['CON.RUX', 'nul.rux', 'aux.RUX', 'NUL.X.RUX']) {
    const c = rux.convert(quarz, { name });
    assert.equal(c.status, 1, name);
    assert.match(c.errors, /^\r\nrun-time error F6425: /, name);
    assert.equal(c.target.length, 0, name);
  }
  for (const name of [`${'A'.repeat(57)}.RUX`, `${'B'.repeat(61)}.RUX`, 'QUARZ.TOV']) {
    const c = rux.convert(quarz, { name });
    assert.notEqual(c.status, 0, name);
    const work = scratch();
    try {
      writeFileSync(join(work.dir, name), quarz);
      const r = runNative('rux2tov', [], work.dir, `${name}\n`);
      assert.equal(c.status, r.status, name);
      assert.equal(c.console, r.stdout, name);
      assert.equal(c.errors, r.stderr, name);
    } finally {
      work.remove();
    }
  }
});

test('importCif judges each block; bytes that are no CIF throw', () => {
  const [block] = rux.importCif(corundum, { source: 'corundum.cif' });
  assert.equal(block.kind, 'structure');
  assert.equal(block.name, '1010914');
  assert.equal(block.latticeLetter, 'P');
  assert.equal(block.centreMark, 'C');
  assert.equal(block.sites, 2);
  assert.equal(block.refusal, null);
  assert.match(block.structureText, /1010914/);
  assert.throws(
    () => rux.importCif('data_x\n_cell_length_a 1\nloop_\n', { source: 'x.cif' }),
    (e) => e instanceof rux.InputError && e.message.startsWith('x.cif:'),
  );
  assert.throws(
    () => rux.importCif(new Uint8Array(rux.largestCif + 1), { source: 'big.cif' }),
    (e) => e instanceof rux.InputError && e.message === 'big.cif: cannot read: larger than 256 MiB, the most that cif2rux reads of one file',
  );
  assert.throws(() => rux.importCif(corundum, { originChoice: 3 }), RangeError);
  assert.throws(() => rux.importCif(42), TypeError);
  assert.throws(() => rux.importCif(corundum, { source: 1 }), TypeError);
  assert.throws(() => rux.importCif(corundum, { origin: 1 }), TypeError);
  assert.throws(() => rux.convert(quarz, { name: 7 }), TypeError);
});

test('readTarget reads the fields and says a fault with its line', () => {
  const target = rux.readTarget(rux.convert(quarz, { name: 'QUARZ' }).target, { name: 'QUARZ.TOV' });
  assert.equal(target.atoms.length, target.atomCount);
  assert.equal(target.latticeLetter, 'P');
  assert.match(target.listing, /^record 1: title\n/);
  assert.match(target.toCif(), /^# tov2cif 1\.0: from QUARZ\.TOV\ndata_QUARZ\n/);
  assert.match(target.toCif('other'), /\ndata_other\n/);
  // A structure file is said of as a whole; a damaged record with its line.
  assert.throws(
    () => rux.readTarget(quarz, { name: 'QUARZ.RUX' }),
    (e) => e instanceof rux.InputError && e.line === 0 && /^QUARZ\.RUX: this is a structure file /.test(e.message),
  );
  const damaged = Buffer.from(rux.convert(quarz, { name: 'QUARZ' }).target);
  damaged[damaged.indexOf('\n', damaged.indexOf('\n') + 1) + 1] = 0x78; // the cell's first column: 'x'
  assert.throws(
    () => rux.readTarget(damaged, { name: 'QUARZ.TOV' }),
    (e) => e instanceof rux.InputError && e.line === 3 && e.message.startsWith('QUARZ.TOV:3: the cell record, '),
  );
  assert.throws(() => rux.readTarget(new Uint8Array(0)), (e) => e instanceof rux.InputError && /^target: /.test(e.message));
  assert.throws(() => rux.readTarget('text'), TypeError);
});

test('CifRun names, says and counts as cif2rux does; misuse throws', async () => {
  const run = new rux.CifRun({ output: 'rux' });
  const file = await run.add('corundum.cif', corundum);
  assert.deepEqual(file.files.map((f) => f.path), ['rux/corundum.RUX', 'rux/corundum.TOV']);
  assert.equal(file.blocks[0].made.targetPath, 'rux/corundum.TOV');
  assert.equal(file.blocks[0].made.status, 0);
  const again = await run.add('b/corundum.cif', corundum);
  assert.deepEqual(again.files.map((f) => f.path), ['rux/corundum_2.RUX', 'rux/corundum_2.TOV']);
  const bad = run.addUnreadable('gone.cif', 'it went away');
  assert.deepEqual(bad.lines, [{ kind: 'cannot_read', stream: 'err', text: 'gone.cif: cannot read: it went away' }]);
  assert.equal(rux.unreadableLine('gone.cif', 'it went away'), bad.lines[0].text);
  assert.equal(run.status, 1);
  assert.match(run.summary, /^cif2rux: 2 files read, .* 1 file unreadable \(1 cannot be read, 0 not CIF\); 2 structure files and 2 target files written/);
  run.close();
  assert.throws(() => new rux.CifRun({ targets: 'yes' }), TypeError);
  assert.throws(() => new rux.CifRun({ output: null }), TypeError);
  assert.throws(() => new rux.CifRun({ jobs: 2 }), TypeError);
  await assert.rejects(new rux.CifRun().add('x.cif', 5), TypeError);
});

// .gz files: plain, gzip, cut short, a bad header, several members, and one whose content passes
// the bound once inflated; given to the module and to cif2rux in one order.
test('.gz files are inflated before they are judged, as cif2rux reads them', needsNative('cif2rux'), async () => {
  const files = [
    ['plain.cif.gz', corundum],
    ['zipped.cif.gz', gzipSync(corundum)],
    ['UPPER.CIF.GZ', gzipSync(corundum)],
    ['cut.cif.gz', gzipSync(corundum).subarray(0, 300)],
    ['header.cif.gz', Buffer.from('\x1f\x8bxxxxxxxxxxxx', 'latin1')],
    ['members.cif.gz', Buffer.concat([gzipSync(corundum), gzipSync(corundum)])],
    ['zeros.cif.gz', gzipSync(Buffer.alloc((256 << 20) + 1))],
    ['after.cif', corundum],
  ];
  const work = scratch();
  try {
    for (const [name, bytes] of files) writeFileSync(join(work.dir, name), bytes);
    const expected = runNative('cif2rux', ['-t', ...files.map(([n]) => n)], work.dir);
    const got = await rux.importCifs(files.map(([name, data]) => ({ name, data })));
    assert.equal(got.stdout, expected.stdout);
    assert.equal(got.stderr, expected.stderr);
    assert.equal(got.status, expected.status);
  } finally {
    work.remove();
  }
});

test('inflate gives bytes, a fault or the bound passed', async () => {
  assert.deepEqual(Buffer.from((await rux.inflate(gzipSync(corundum))).bytes), corundum);
  assert.equal((await rux.inflate(corundum)).bytes.length, corundum.length);
  assert.deepEqual(await rux.inflate(gzipSync(corundum), 100), { tooLarge: true });
  assert.equal((await rux.inflate(gzipSync(corundum).subarray(0, 50))).fault, 'unexpected end of file');
});

// A folder's CIFs in the order cif2rux takes them: entries sorted by their bytes in each folder,
// a subfolder's files in its place, names ending in .cif or .cif.gz in any letter case.
test('a folder gives its CIFs in cif2rux order', needsNative('cif2rux'), async () => {
  const names = ['a.cif', 'a/x.cif', 'a-b.cif', 'B.cif', 'é.cif', 'e.CIF', 'z.cif.GZ', 'notes.txt', 'sub/deeper/y.cif', 'sub.cif', 'Z.cif'];
  const work = scratch();
  try {
    for (const n of names) {
      mkdirSync(join(work.dir, 'cifs', n, '..'), { recursive: true });
      writeFileSync(join(work.dir, 'cifs', n), n.endsWith('.GZ') ? gzipSync(corundum) : corundum);
    }
    const expected = runNative('cif2rux', ['cifs'], work.dir);
    const order = rux.cifsInFolderOrder(names.map((n) => `cifs/${n}`));
    const got = await rux.importCifs(order.map((name) => ({ name, data: read(join(work.dir, name)) })), { targets: false });
    assert.equal(got.stdout, expected.stdout);
    assert.equal(got.stderr, expected.stderr);
  } finally {
    work.remove();
  }
});

// The page's main thread takes a folder's CIFs by order.mjs's copy of the name test, which never
// loads the WebAssembly: it says what the library says.
test("order.mjs's name test is the library's", async () => {
  const order = await import(new URL('order.mjs', pathToFileURL(moduleFile)));
  const names = ['a.cif', 'A.CIF', 'x.Cif.Gz', 'x.cif.gz', 'x.gz', 'x.cif.txt', 'cif', '.cif', 'x.ci', 'x.cifgz', 'd.cif/x.txt', 'd/x.cif', 'x.cif.gz.gz', ''];
  for (const name of names) assert.equal(order.isCifName(name), rux.isCifName(name), name);
});
