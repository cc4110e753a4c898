// The module over the programs' case folders: every cif2rux case whose run is names of files (and
// folders) with -t, -o and --origin-choice, as a CifRun; every rux2tov case whose run is a reply
// naming its one structure file, as convert; every tov2cif case that reads one target file, as
// readTarget with its listing or its CIF. The same lines, status and files byte for byte as
// the folder expects and, where the default build is there, as the native program makes them.
// The others (files present before, -n, -f, -q, standard input, usage, missing files and empty
// folders, replies naming other files) are outside the page: listed by the last test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { copyTree, filesUnder, lines, native, read, readText, runNative, rux, scratch, sourceDir } from './support.mjs';

const cif2ruxCases = join(sourceDir, 'tests/cif2rux/cases');
const rux2tovCases = join(sourceDir, 'tests/cases');
const outside = [];

// The run a case's arguments ask for, or why the page cannot make it.
function pageRun(folder) {
  if (existsSync(join(folder, 'before'))) return { outside: 'files present before the run' };
  if (existsSync(join(folder, 'stdin'))) return { outside: 'standard input' };
  const args = lines(readText(join(folder, 'args')));
  if (args.length === 0) return { outside: 'usage' };
  const options = { targets: false, output: '.' };
  const names = [];
  let optionsEnd = false;
  for (let i = 0; i < args.length; ++i) {
    const a = args[i];
    if (!optionsEnd && a === '--') optionsEnd = true;
    else if (!optionsEnd && a === '-t') options.targets = true;
    else if (!optionsEnd && a === '-o' && i + 1 < args.length) options.output = args[++i];
    else if (!optionsEnd && a === '--origin-choice' && ['1', '2'].includes(args[i + 1]))
      options.originChoice = Number(args[++i]);
    else if (!optionsEnd && a.startsWith('-') && a !== '-') return { outside: `option ${a}` };
    else names.push(a);
  }
  if (names.length === 0) return { outside: 'usage' };
  const out = join(folder, 'in', options.output);
  if (options.output !== '.' && !(existsSync(out) && statSync(out).isDirectory()))
    return { outside: "the output folder's checks" };
  const files = [];
  for (const name of names) {
    const path = join(folder, 'in', name);
    if (name === '-' || !existsSync(path)) return { outside: `a file that is not there (${name})` };
    if (statSync(path).isDirectory()) {
      const found = rux.cifsInFolderOrder(filesUnder(path).map((p) => `${name.replace(/\/$/, '')}/${p}`));
      if (found.length === 0) return { outside: 'a folder without CIFs' };
      for (const p of found) files.push({ name: p, data: read(join(folder, 'in', p)) });
    } else {
      files.push({ name, data: read(path) });
    }
  }
  return { args, options, files };
}

for (const name of readdirSync(cif2ruxCases).sort()) {
  const folder = join(cif2ruxCases, name);
  const run = pageRun(folder);
  if (run.outside) {
    outside.push(`cif2rux ${name}: ${run.outside}`);
    continue;
  }
  test(`cif2rux case ${name}`, async () => {
    const result = await rux.importCifs(run.files, run.options);
    assert.equal(result.stdout, readText(join(folder, 'stdout')));
    assert.equal(result.stderr, readText(join(folder, 'stderr')));
    assert.equal(result.status, Number(readText(join(folder, 'status'))));
    const made = new Map(result.files.flatMap((f) => f.files).map((f) => [f.path, f.bytes]));
    assert.deepEqual([...made.keys()].sort(), lines(readText(join(folder, 'left'))).sort());
    for (const path of filesUnder(join(folder, 'expect')))
      assert.deepEqual(Buffer.from(made.get(path)), read(join(folder, 'expect', path)), path);
    if (!native('cif2rux')) return;
    const work = scratch();
    try {
      copyTree(join(folder, 'in'), work.dir);
      runNative('cif2rux', run.args, work.dir);
      for (const [path, bytes] of made)
        assert.deepEqual(Buffer.from(bytes), read(join(work.dir, path)), `${path}, as cif2rux makes it`);
    } finally {
      work.remove();
    }
  });
}

// The one structure file a case's reply names, or why the page cannot make the run.
function pageConversion(folder) {
  const inputs = existsSync(join(folder, 'in')) ? readdirSync(join(folder, 'in')) : [];
  const reply = readText(join(folder, 'reply'));
  const name = reply.replace(/\r?\n$/, '');
  if (name.includes('\n')) return { outside: 'a dialogue of several lines' };
  const file = name.includes('.') ? name : `${name}.RUX`;
  if (inputs.length !== 1 || inputs[0] !== file) return { outside: 'a reply naming another file' };
  return { name, file };
}

for (const name of readdirSync(rux2tovCases).sort()) {
  const folder = join(rux2tovCases, name);
  const run = pageConversion(folder);
  if (run.outside) {
    outside.push(`rux2tov ${name}: ${run.outside}`);
    continue;
  }
  test(`rux2tov case ${name}`, () => {
    const text = read(join(folder, 'in', run.file));
    // The reply as the case gives it, and the file's own name as the page gives it.
    for (const reply of new Set([run.name, run.file])) {
      const c = rux.convert(text, { name: reply });
      assert.equal(c.status, Number(readText(join(folder, 'status'))), reply);
      assert.equal(c.console, readText(join(folder, 'stdout')), reply);
      if (existsSync(join(folder, 'error'))) {
        const head = `\r\nrun-time error ${readText(join(folder, 'error')).trimEnd()}\r\n- `;
        assert.equal(c.errors.slice(0, head.length), head, reply);
        assert.equal(c.errors.indexOf('\r\n', head.length), c.errors.length - 2, reply);
      } else {
        const stderr = join(folder, 'stderr');
        assert.equal(c.errors, existsSync(stderr) ? readText(stderr) : '', reply);
      }
      const expected = filesUnder(join(folder, 'expect'));
      assert.ok(expected.length <= 1);
      if (expected.length === 1)
        assert.deepEqual(Buffer.from(c.target), read(join(folder, 'expect', expected[0])), reply);
      else assert.equal(c.target.length, 0, reply);
    }
  });
}

// tov2cif's cases whose run reads one target file: the listing (--show) or the CIF and its
// warnings, or the refusal, as the page shows them.
const tov2cifCases = join(sourceDir, 'tests/tov2cif/cases');
for (const name of readdirSync(tov2cifCases).sort()) {
  const folder = join(tov2cifCases, name);
  const args = lines(readText(join(folder, 'args')));
  const show = args.length === 2 && ['--show', '-s'].includes(args[0]);
  const file = args[args.length - 1];
  if (!(args.length === 1 || show) || !existsSync(join(folder, 'in', file ?? ''))) {
    outside.push(`tov2cif ${name}: ${args.length === 0 ? 'usage' : args.includes('-') ? 'standard input' : 'the output file or usage'}`);
    continue;
  }
  test(`tov2cif case ${name}`, () => {
    let stdout = '';
    let stderr = '';
    let status = 0;
    try {
      const target = rux.readTarget(read(join(folder, 'in', file)), { name: file });
      if (show) {
        stdout = target.listing;
      } else {
        const cif = target.cif();
        stdout = cif.text;
        stderr = cif.warnings.map((w) => w + '\n').join('');
      }
    } catch (e) {
      assert.ok(e instanceof rux.InputError, e);
      stderr = e.message + '\n';
      status = 1;
    }
    assert.equal(stdout, readText(join(folder, 'stdout')));
    assert.equal(stderr, readText(join(folder, 'stderr')));
    assert.equal(status, Number(readText(join(folder, 'status'))));
  });
}

test('the case folders outside the page', (t) => {
  for (const line of outside) t.diagnostic(line);
  assert.ok(outside.length < readdirSync(cif2ruxCases).length + readdirSync(rux2tovCases).length);
});
