// Builds the page: the worker (the module, its WebAssembly inlined, and the zip library) bundled
// and handed to the page's script as text, which starts it from a Blob URL; so the page loads
// from file:// as from any static server, and asks for nothing beyond its folder. The worker is a
// classic one (a module worker from a Blob URL is refused to a page opened as a file): its bundle,
// which imports and exports nothing, runs in an async function that takes the module's top-level
// await.
// usage: node web/tools/build-page.mjs MODULE_DIR PAGE_DIR
import { build } from 'esbuild';
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const [moduleDir, pageDir] = process.argv.slice(2);
mkdirSync(pageDir, { recursive: true });

// The module as built (its core beside it), in place of its sources.
const builtModule = {
  name: 'built-module',
  setup(b) {
    b.onResolve({ filter: /\/js\/rux2tov\.mjs$/ }, () => ({ path: join(moduleDir, 'rux2tov.mjs') }));
  },
};

const worker = await build({
  entryPoints: [join(web, 'page', 'worker.js')],
  bundle: true,
  format: 'esm',
  target: 'es2022',
  minify: true,
  write: false,
  external: ['node:zlib'],
  loader: { '.cif': 'text' },
  define: { 'import.meta.url': 'undefined' },
  plugins: [builtModule],
  logLevel: 'warning',
});
await build({
  entryPoints: [join(web, 'page', 'app.js')],
  bundle: true,
  format: 'iife',
  target: 'es2022',
  minify: true,
  outfile: join(pageDir, 'app.js'),
  define: { WORKER_SOURCE: JSON.stringify(`(async () => {\n${worker.outputFiles[0].text}\n})();\n`) },
  logLevel: 'warning',
});
copyFileSync(join(web, 'page', 'style.css'), join(pageDir, 'style.css'));
copyFileSync(join(web, 'index.html'), join(pageDir, 'index.html'));
