// What the web tests share: the built module, the source tree's case folders, the native programs
// of the default preset's build (when built), scratch folders, and files listed and read whole.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, mkdirSync } from 'node:fs';
import { join, relative } from 'node:path';

export const sourceDir = process.env.RUX_SOURCE_DIR ?? new URL('../..', import.meta.url).pathname;
export const moduleFile = process.env.RUX_WEB_MODULE ?? join(sourceDir, 'build/web/module/rux2tov.mjs');
export const pageDir = process.env.RUX_WEB_PAGE ?? join(sourceDir, 'build/web/page');
export const nativeBuild = process.env.RUX_NATIVE_BUILD ?? join(sourceDir, 'build/default');
export const cifData =
  process.env.RUX_CIF_DATA ?? join(sourceDir, 'build/cif-data/root/usr/share/avogadro2/crystals');

export const rux = await import(moduleFile);

// A test's skip for `reason` (what it needs and does not find), or none. In CI (CI set) nothing is
// skipped: what a test needs must be there, and its absence fails the test.
export const skipFor = (reason) => (reason && !process.env.CI ? reason : false);

// A native program of the default build, or null when it is not built.
export function native(program) {
  const path = join(nativeBuild, program);
  return existsSync(path) ? path : null;
}

// Runs a native program in `cwd`: its status, standard output and standard error.
export function runNative(program, args, cwd, input = '') {
  const path = native(program);
  if (path === null) throw new Error(`no native ${program} in ${nativeBuild} (cmake --workflow --preset test)`);
  const r = spawnSync(path, args, { cwd, input, maxBuffer: 1 << 28 });
  return { status: r.status, stdout: r.stdout.toString('utf8'), stderr: r.stderr.toString('utf8') };
}

export function scratch() {
  const root = process.env.RUX_WEB_SCRATCH ?? join(sourceDir, 'build/web/web/scratch');
  mkdirSync(root, { recursive: true });
  const dir = mkdtempSync(join(root, 'run-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The regular files below `dir`, as paths relative to it joined by '/'.
export function filesUnder(dir) {
  const found = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else found.push(relative(dir, p).split('\\').join('/'));
    }
  };
  if (existsSync(dir)) walk(dir);
  return found.sort();
}

export function copyTree(from, to) {
  execFileSync('cp', ['-a', `${from}/.`, to]);
}

export const read = (path) => readFileSync(path);
export const readText = (path) => readFileSync(path, 'utf8');
export const lines = (text) => text.split('\n').filter((l, i, all) => i < all.length - 1 || l !== '');
