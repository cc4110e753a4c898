// The driver of bench/run-web: every figure the best and the median of its repeats, interleaved
// where they are compared. Runs from the source tree's root.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, mkdirSync, symlinkSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const root = resolve('.');
const repeats = Number(process.argv[2] ?? 11);
const moduleFile = join(root, 'build/web/module/rux2tov.mjs');
const pageDir = join(root, 'build/web/page');
const crystals = join(root, 'build/cif-data/root/usr/share/avogadro2/crystals');
const cif2rux = join(root, 'build/default/cif2rux');
const { chromium } = await import(join(root, 'web/node_modules/playwright-core/index.mjs'));

const best = (xs) => Math.min(...xs);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const f = (x, d = 1) => x.toFixed(d);
const row = (name, xs, per = 1, d = 1) => `| ${name} | ${f(best(xs) / per, d)} | ${f(median(xs) / per, d)} |`;

const work = mkdtempSync('/dev/shm/rux2tov-web-bench.');
try {
  symlinkSync(crystals, join(work, 'crystals'));
  const paths = execFileSync('find', ['-L', 'crystals', '-type', 'f'], { cwd: work }).toString().trim().split('\n');

  // The module: its start-up in fresh node processes.
  const starts = [];
  for (let i = 0; i < repeats; ++i) {
    const r = spawnSync(process.execPath, ['--input-type=module', '-e',
      `const t = performance.now(); await import(${JSON.stringify(pathToFileURL(moduleFile).href)}); process.stdout.write(String(performance.now() - t));`]);
    starts.push(Number(r.stdout.toString()));
  }
  const rux = await import(moduleFile);
  const order = rux.cifsInFolderOrder(paths);
  const files = order.map((name) => ({ name, data: readFileSync(join(work, name)) }));
  const n = files.length;

  // Interleaved: cif2rux -t -j 1, and the module's run over the same CIFs in this process.
  const native = [];
  const module = [];
  let firstModuleRun = null;
  for (let i = 0; i < repeats; ++i) {
    rmSync(join(work, 'out'), { recursive: true, force: true });
    mkdirSync(join(work, 'out'));
    let t = performance.now();
    spawnSync(cif2rux, ['-t', '-j', '1', '-o', 'out', 'crystals'], { cwd: work });
    native.push(performance.now() - t);
    t = performance.now();
    const run = new rux.CifRun({ output: 'out' });
    for (const file of files) await run.add(file.name, file.data);
    run.close();
    const ms = performance.now() - t;
    if (firstModuleRun === null) firstModuleRun = ms;
    module.push(ms);
  }

  // The page, opened as a file: its start-up (to the worker's word that it is ready), the folder
  // in a fresh page (first run) and again in the same page, as the page times a run (files given
  // to the run's last outcome; the zip is made on request, not counted).
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  const pageStarts = [];
  const first = [];
  const again = [];
  try {
    for (let i = 0; i < repeats; ++i) {
      const context = await browser.newContext();
      const page = await context.newPage();
      const t = performance.now();
      await page.goto(pathToFileURL(join(pageDir, 'index.html')).href);
      await page.waitForFunction(() => document.body.dataset.worker === 'ready');
      pageStarts.push(performance.now() - t);
      for (const into of [first, again]) {
        await page.evaluate(() => (document.body.dataset.state = 'given'));
        await page.setInputFiles('#folder', crystals);
        await page.waitForFunction(() => document.body.dataset.state === 'done', null, { timeout: 60000 });
        into.push(Number(await page.evaluate(() => document.body.dataset.runMs)));
      }
      await context.close();
    }
  } finally {
    await browser.close();
  }

  const perNative = median(native) / n;
  console.log(`${n} CIFs, ${repeats} repeats; times in ms, best and median\n`);
  console.log('| start-up | best | median |\n|---|---:|---:|');
  console.log(row('module under node: import (WebAssembly compiled and started)', starts));
  console.log(row('page in Chromium: opened as a file to its worker ready', pageStarts));
  console.log(`\n| per CIF over the ${n} CIFs | best | median | median / cif2rux -t -j 1 |\n|---|---:|---:|---:|`);
  const ratioRow = (name, xs) => `${row(name, xs, n, 3)} ${f(median(xs) / n / perNative, 2)} |`;
  console.log(ratioRow('cif2rux -t -j 1 (whole process)', native));
  console.log(ratioRow('module under node (CifRun, in process)', module));
  console.log(ratioRow('page in Chromium, first run in a fresh page', first));
  console.log(ratioRow('page in Chromium, the same folder again', again));
  console.log(`\n(the module's first run in its process: ${f(firstModuleRun)} ms)`);

  console.log('\n| built file | bytes | gzip -9 | brotli -q 11 |\n|---|---:|---:|---:|');
  const sizes = (dir, label) => {
    let total = [0, 0, 0];
    for (const name of readdirSync(dir).sort()) {
      const p = join(dir, name);
      if (!statSync(p).isFile()) continue;
      const bytes = readFileSync(p);
      const z = gzipSync(bytes, { level: 9 }).length;
      const b = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
      total = [total[0] + bytes.length, total[1] + z, total[2] + b];
      console.log(`| ${label}/${name} | ${bytes.length} | ${z} | ${b} |`);
    }
    console.log(`| ${label}/, in all | ${total[0]} | ${total[1]} | ${total[2]} |`);
  };
  sizes(pageDir, 'page');
  sizes(join(root, 'build/web/module'), 'module');
} finally {
  rmSync(work, { recursive: true, force: true });
}
