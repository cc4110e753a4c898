// The module over the real CIFs (Debian's libavogadro-data, fetched by tests/cif2rux/fetch-data
// into build/cif-data): the folder given as cif2rux takes it, against `cif2rux -t -o rux crystals`
// of the default build, byte for byte: every file, line, the summary and the status. Skipped
// where the data or the native build is not there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { cifData, filesUnder, native, read, runNative, rux, scratch, skipFor } from './support.mjs';

const why = !existsSync(cifData)
  ? `no real data in ${cifData} (tests/cif2rux/fetch-data build/cif-data)`
  : !native('cif2rux')
    ? 'no native build (cmake --workflow --preset test)'
    : null;

test('the real CIFs as cif2rux -t makes them', { skip: skipFor(why) }, async (t) => {
  const work = scratch();
  try {
    symlinkSync(cifData, join(work.dir, 'crystals'));
    mkdirSync(join(work.dir, 'rux'));
    const expected = runNative('cif2rux', ['-t', '-o', 'rux', 'crystals'], work.dir);
    t.diagnostic(expected.stderr.trimEnd().split('\n').pop());

    const paths = rux.cifsInFolderOrder(filesUnder(cifData).map((p) => `crystals/${p}`));
    t.diagnostic(`${paths.length} CIFs`);
    assert.ok(paths.length >= 500);
    const run = new rux.CifRun({ output: 'rux' });
    const made = new Map();
    try {
      for (const path of paths)
        for (const f of (await run.add(path, read(join(work.dir, path)))).files) made.set(f.path, f.bytes);
      assert.equal(run.stdout, expected.stdout);
      assert.equal(run.stderr, expected.stderr);
      assert.equal(run.status, expected.status);
    } finally {
      run.close();
    }
    const left = filesUnder(join(work.dir, 'rux')).map((p) => `rux/${p}`);
    assert.deepEqual([...made.keys()].sort(), left);
    for (const path of left) assert.deepEqual(Buffer.from(made.get(path)), read(join(work.dir, path)), path);
  } finally {
    work.remove();
  }
});
