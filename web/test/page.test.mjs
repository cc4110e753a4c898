// The page in Debian's headless Chromium (playwright-core on /usr/bin/chromium), opened as a file
// and from a static server on 127.0.0.1: fixture CIFs and the real CIFs given to its inputs, the
// zip's entries and the run's output against `cif2rux -t -o rux` of the default build byte for
// byte; a refused block's message shown; a structure file named as a device; a target shown
// with its fields and its CIF; files dropped; the keyboard path; no error on the console, no request beyond the
// page, no task on the main thread over 200 ms.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, symlinkSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, extname } from 'node:path';
import { pathToFileURL } from 'node:url';
import { unzipSync } from 'fflate';
import { chromium } from 'playwright-core';
import { cifData, filesUnder, native, pageDir, read, runNative, scratch, skipFor, sourceDir } from './support.mjs';

const browserPath = process.env.RUX_CHROMIUM ?? '/usr/bin/chromium';
const skip = skipFor(
  !existsSync(browserPath)
    ? `no browser at ${browserPath} (tools/setup --web)`
    : !native('cif2rux')
      ? 'no native build (cmake --workflow --preset test)'
      : false,
);

let browser;
let server;
let origin;
let work;

// Fixture CIFs of the cif2rux cases, one folder, in an order of the test's own: refusals,
// warnings, several blocks, files passed over, a file that is no CIF.
const fixtures = [
  ['asterisks', 'sites-1000.cif'],
  ['asterisks', 'deviation-fits.cif'],
  ['several-blocks', 'phases.cif'],
  ['quartz', 'quartz.cif'],
  ['no-structure', 'reflections.cif'],
  ['lattice-mismatch', 'i-list.cif'],
  ['syntax-error', 'broken.cif'],
  ['cut-names', 'Fe₂O₃ café.cif'],
  ['names', 'con.cif'],
];

before(async () => {
  if (skip) return;
  work = scratch();
  mkdirSync(join(work.dir, 'fixtures'));
  for (const [c, name] of fixtures)
    copyFileSync(join(sourceDir, 'tests/cif2rux/cases', c, 'in', name), join(work.dir, 'fixtures', name));
  copyFileSync(join(sourceDir, 'tests/cases/quarz/in/QUARZ.RUX'), join(work.dir, 'fixtures', 'CON.RUX'));
  copyFileSync(join(sourceDir, 'tests/cases/quarz/expect/QUARZ.TOV'), join(work.dir, 'fixtures', 'QUARZ.TOV'));
  browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
  server = createServer((request, response) => {
    const path = join(pageDir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!path.startsWith(pageDir) || !existsSync(path)) {
      response.writeHead(404).end();
      return;
    }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
    response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
    response.end(readFileSync(path));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  await browser?.close();
  server?.close();
  work?.remove();
});

const places = () => [
  ['opened as a file', pathToFileURL(join(pageDir, 'index.html')).href],
  ['from a static server', `${origin}/index.html`],
];

// A page with its watchers: console errors, requests beyond the page, long tasks.
async function open(url) {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const faults = [];
  page.on('console', (m) => m.type() === 'error' && faults.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => faults.push(`page: ${e.message}`));
  const base = url.slice(0, url.lastIndexOf('/') + 1);
  page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith(base) && !u.startsWith('blob:') && !u.startsWith('data:')) faults.push(`request: ${u}`);
  });
  await page.addInitScript(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longTasks.push(e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.worker === 'ready');
  return { page, context, faults };
}

// Waits for the run's end, and opens the part of the page that shows its output.
async function finished(page, { log = true } = {}) {
  await page.waitForFunction(() => document.body.dataset.state === 'done' || document.body.dataset.state === 'failed', null, {
    timeout: 120000,
  });
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'done', await page.textContent('#summary'));
  if (!log) return;
  if (!(await page.evaluate(() => document.getElementById('log').open))) await page.click('#log summary');
  await page.waitForFunction(() => document.getElementById('stderr').textContent !== '');
}

async function zipEntries(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#zip')]);
  return unzipSync(new Uint8Array(readFileSync(await download.path())));
}

// The zip holds exactly the files of cif2rux's output folder, byte for byte.
function sameFolder(entries, folder, prefix) {
  const expected = filesUnder(folder).map((p) => `${prefix}/${p}`);
  assert.deepEqual(Object.keys(entries).filter((p) => p.startsWith(`${prefix}/`)).sort(), expected);
  for (const p of expected) assert.deepEqual(Buffer.from(entries[p]), read(join(folder, p.slice(prefix.length + 1))), p);
}

async function clean(page, faults) {
  assert.deepEqual(faults, []);
  const long = await page.evaluate(() => window.longTasks);
  assert.ok(long.every((d) => d <= 200), `main-thread tasks over 200 ms: ${long.join(', ')}`);
}

for (const [where, at] of [['opened as a file', 0], ['from a static server', 1]]) {
  test(`the page ${where}: fixture CIFs, a structure file, a target`, { skip }, async () => {
    const url = places()[at][1];
    const { page, context, faults } = await open(url);
    try {
      const cifs = fixtures.map(([, name]) => name);
      await page.setInputFiles('#files', [...cifs, 'CON.RUX', 'QUARZ.TOV'].map((n) => join(work.dir, 'fixtures', n)));
      await finished(page);

      const run = scratch();
      try {
        for (const n of cifs) copyFileSync(join(work.dir, 'fixtures', n), join(run.dir, n));
        mkdirSync(join(run.dir, 'rux'));
        const expected = runNative('cif2rux', ['-t', '-o', 'rux', ...cifs], run.dir);
        assert.equal(await page.textContent('#stdout'), expected.stdout);
        assert.equal(await page.textContent('#stderr'), expected.stderr);
        assert.equal(await page.textContent('#summary'), expected.stderr.trimEnd().split('\n').pop());
        // Every refusal and warning is shown in its block.
        const shown = await page.$$eval('.file.cif li.line', (items) => items.map((li) => li.textContent));
        for (const line of expected.stderr.trimEnd().split('\n').slice(0, -1)) assert.ok(shown.includes(line), line);
        assert.ok(await page.isVisible('.file.cif li.line.refused >> text=1000 sites, more than the 999 atoms'));
        const entries = await zipEntries(page);
        sameFolder(entries, join(run.dir, 'rux'), 'rux');
        assert.deepEqual(Object.keys(entries).filter((p) => !p.startsWith('rux/')), []);
      } finally {
        run.remove();
      }

      // A structure file named as a device ends with its report, and offers no target.
      const device = page.locator('.file.rux', { hasText: 'CON.RUX' });
      assert.match(await device.locator('pre.errors').textContent(), /run-time error F6425: OPEN\(CON\)/);
      assert.equal(await device.locator('button.download').count(), 0);

      // The target: its records and fields as tov2cif --show lists them, and its CIF.
      const target = page.locator('.file.tov');
      const tov = join(work.dir, 'fixtures');
      assert.equal(await target.locator('.listing pre').textContent(), runNative('tov2cif', ['--show', 'QUARZ.TOV'], tov).stdout);
      const [cif] = await Promise.all([page.waitForEvent('download'), target.locator('button.download').click()]);
      assert.equal(cif.suggestedFilename(), 'QUARZ.cif');
      assert.equal(readFileSync(await cif.path(), 'utf8'), runNative('tov2cif', ['QUARZ.TOV'], tov).stdout);
      await clean(page, faults);
    } finally {
      await context.close();
    }
  });
}

test('the page from the keyboard alone', { skip }, async () => {
  const { page, context, faults } = await open(places()[0][1]);
  try {
    // Tab to the first button and press Enter: the file chooser opens. (Listened for before the
    // keys are pressed: the browser intercepts the chooser only once the listener is in place.)
    const chosen = new Promise((resolve) => page.once('filechooser', resolve));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    let focused = '';
    for (let i = 0; i < 10 && focused !== 'choose-files'; ++i) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement?.id);
    }
    assert.equal(focused, 'choose-files');
    await page.keyboard.press('Enter');
    const chooser = await chosen;
    await chooser.setFiles([join(sourceDir, 'examples/corundum.cif')]);
    await finished(page, { log: false });
    for (let i = 0; i < 20 && focused !== 'zip'; ++i) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement?.id);
    }
    assert.equal(focused, 'zip');
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')]);
    const entries = unzipSync(new Uint8Array(readFileSync(await download.path())));
    assert.deepEqual(Object.keys(entries).sort(), ['rux/corundum.RUX', 'rux/corundum.TOV']);
    await clean(page, faults);
  } finally {
    await context.close();
  }
});

// Two structure files of one name (from two folders) make two targets of one name: the zip keeps
// the first and the page says so of the second.
test('the page converts structure files as rux2tov does, and keeps the zip from losing one', { skip }, async () => {
  const { page, context, faults } = await open(places()[0][1]);
  try {
    const first = join(sourceDir, 'tests/cases/quarz');
    const second = join(sourceDir, 'tests/cases/centre_mark_bad');
    await page.setInputFiles('#files', [join(first, 'in/QUARZ.RUX'), join(second, 'in/QUARZ.RUX')]);
    await finished(page, { log: false });
    const files = page.locator('.file.rux');
    assert.equal(await files.nth(0).locator('pre.console').textContent(), readFileSync(join(first, 'stdout'), 'utf8'));
    assert.equal(await files.nth(1).locator('pre.console').textContent(), readFileSync(join(second, 'stdout'), 'utf8'));
    assert.match(await files.nth(1).locator('li.line.warning').textContent(), /^QUARZ\.TOV: not in the zip/);
    const entries = await zipEntries(page);
    assert.deepEqual(Object.keys(entries), ['QUARZ.TOV']);
    assert.deepEqual(Buffer.from(entries['QUARZ.TOV']), read(join(first, 'expect/QUARZ.TOV')));
    await clean(page, faults);
  } finally {
    await context.close();
  }
});

test('the page takes dropped files in their order', { skip }, async () => {
  const { page, context, faults } = await open(places()[0][1]);
  try {
    const names = ['sites-1000.cif', 'quartz.cif', 'phases.cif'];
    const given = names.map((n) => ({ name: n, text: readFileSync(join(work.dir, 'fixtures', n), 'latin1') }));
    await page.evaluate((files) => {
      const data = new DataTransfer();
      for (const f of files) data.items.add(new File([Uint8Array.from(f.text, (c) => c.charCodeAt(0))], f.name));
      const drop = document.getElementById('drop');
      drop.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
      drop.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, given);
    await finished(page);
    const run = scratch();
    try {
      for (const n of names) copyFileSync(join(work.dir, 'fixtures', n), join(run.dir, n));
      mkdirSync(join(run.dir, 'rux'));
      const expected = runNative('cif2rux', ['-t', '-o', 'rux', ...names], run.dir);
      assert.equal(await page.textContent('#stdout'), expected.stdout);
      assert.equal(await page.textContent('#stderr'), expected.stderr);
    } finally {
      run.remove();
    }
    await clean(page, faults);
  } finally {
    await context.close();
  }
});

const noData = skipFor(existsSync(cifData) ? false : `no real data in ${cifData} (tests/cif2rux/fetch-data build/cif-data)`);
for (const [where, at] of [['opened as a file', 0], ['from a static server', 1]]) {
  test(`the page ${where}: the real CIFs as a chosen folder`, { skip: skip || noData }, async (t) => {
    const run = scratch();
    const { page, context, faults } = await open(places()[at][1]);
    try {
      symlinkSync(cifData, join(run.dir, 'crystals'));
      mkdirSync(join(run.dir, 'rux'));
      const expected = runNative('cif2rux', ['-t', '-o', 'rux', 'crystals'], run.dir);
      const began = Date.now();
      await page.setInputFiles('#folder', cifData); // a folder named crystals, as the link
      await finished(page);
      t.diagnostic(`${Date.now() - began} ms for the folder, from choosing to the zip`);
      assert.equal(await page.textContent('#stdout'), expected.stdout);
      assert.equal(await page.textContent('#stderr'), expected.stderr);
      sameFolder(await zipEntries(page), join(run.dir, 'rux'), 'rux');
      assert.equal(await page.evaluate(() => document.getElementById('progress').value), filesUnder(cifData).filter((p) => /\.cif(\.gz)?$/i.test(p)).length);
      await clean(page, faults);
    } finally {
      await context.close();
      run.remove();
    }
  });
}
