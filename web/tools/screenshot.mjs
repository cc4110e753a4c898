// The page's picture in docs/page.png: the built page in headless Chromium, given the example
// CIF, a CIF with a refused block and a target file.
// usage: node web/tools/screenshot.mjs   (after cmake --workflow --preset page)
import { chromium } from 'playwright-core';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const source = join(new URL('../..', import.meta.url).pathname);
const scratch = mkdtempSync(join(tmpdir(), 'rux2tov-page-'));
const files = [
  [join(source, 'examples/corundum.cif'), 'corundum.cif'],
  [join(source, 'tests/cif2rux/cases/lattice-mismatch/in/i-list.cif'), 'i-list.cif'],
  [join(source, 'tests/cif2rux/cases/asterisks/in/sites-1000.cif'), 'sites-1000.cif'],
  [join(source, 'tests/cases/quarz/expect/QUARZ.TOV'), 'QUARZ.TOV'],
];
for (const [from, name] of files) copyFileSync(from, join(scratch, name));
const browser = await chromium.launch({ executablePath: process.env.RUX_CHROMIUM ?? '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 1200 } });
  await page.goto(pathToFileURL(join(source, 'build/web/page/index.html')).href);
  await page.setInputFiles('#files', files.map(([, name]) => join(scratch, name)));
  await page.waitForFunction(() => document.body.dataset.state === 'done');
  await page.evaluate(() => document.querySelector('.listing').removeAttribute('open'));
  await page.screenshot({ path: join(source, 'docs/page.png') });
} finally {
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
