// The page: files taken by dropping or choosing them (folders too), read and handed in order to
// the worker, which converts them; each file's outcome shown as it comes, its files offered for
// download and all of them as one zip. The main thread reads files, takes events and draws, each
// a few milliseconds at a time.
/* global WORKER_SOURCE */
import { inFolderOrder, isCifName } from '../js/order.mjs';

const $ = (id) => document.getElementById(id);

const worker = new Worker(URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' })));

let zipWanted = false;
let lastOutput = 'rux';
let ready = false; // the worker has its module: it says so once, before it takes a run
let running = false;
let queued = null; // files given while a run goes on: the next run
let runStarted = 0;
let log = null; // the run's standard output and error, put in the page once they are looked at

// A long log is laid out only when its part of the page is opened.
function showLog() {
  if (log === null || !$('log').open) return;
  $('stdout').textContent = log.stdout;
  $('stderr').textContent = log.stderr;
  log = null;
}
$('log').addEventListener('toggle', showLog);
const pending = []; // outcomes to draw at the next frame
let drawScheduled = false;

// What the page takes of a path: a CIF (whatever a given file's name; in a folder, by its
// name), a structure file or a target file.
function kindOf(path) {
  const name = path.slice(path.lastIndexOf('/') + 1);
  if (/\.rux$/i.test(name)) return 'rux';
  if (/\.tov$/i.test(name)) return 'tov';
  return 'cif';
}

// The files of a folder in the order cif2rux takes them (its CIFs), its structure and target
// files after them in the same order.
function folderFiles(entries) {
  const byPath = new Map(entries.map((e) => [e.path, e]));
  const paths = inFolderOrder([...byPath.keys()]);
  const cifs = paths.filter(isCifName);
  const others = paths.filter((p) => !isCifName(p) && kindOf(p) !== 'cif');
  return [...cifs, ...others].map((p) => byPath.get(p));
}

function start(files) {
  if (files.length === 0) return;
  if (running || !ready) {
    queued = files;
    return;
  }
  running = true;
  runStarted = performance.now();
  pending.length = 0;
  $('results').replaceChildren();
  log = null;
  $('stdout').textContent = '';
  $('stderr').textContent = '';
  $('summary').textContent = `Converting ${files.length} file${files.length === 1 ? '' : 's'}…`;
  $('zip').disabled = true;
  $('run').hidden = false;
  const progress = $('progress');
  progress.max = files.length;
  progress.value = 0;
  const origin = $('origin').value;
  lastOutput = $('output').value.trim() || '.';
  worker.postMessage({
    type: 'run',
    output: lastOutput,
    originChoice: origin === '' ? null : Number(origin),
    files: files.map((f) => ({ path: f.path, kind: kindOf(f.path) })),
  });
  feed(files.map((f) => f.file));
}

// The files read here (the browser reads them beside this thread) and their bytes handed over to
// the worker in order, many in one message, none copied; a few hundred read ahead at most, and
// never more than a bound of bytes handed over that the worker has not converted yet, so that a
// large folder is never held whole.
const readAhead = 256;
const aheadBytes = 64 << 20;
let converted = 0; // the files of the run the worker has said
let handedBytes = []; // the size of each file handed over, by its index
let convertedBytes = 0; // of them, the bytes of the files said
let progressed = null; // resolves when the worker says more files
function waitForWorker() {
  return new Promise((resolve) => {
    progressed = resolve;
  });
}
async function feed(files) {
  converted = 0;
  convertedBytes = 0;
  handedBytes = [];
  let handed = 0; // bytes handed over
  const reads = [];
  const read = (file) =>
    file.arrayBuffer().then(
      (buffer) => ({ bytes: new Uint8Array(buffer) }),
      (e) => ({ unreadable: e.message || String(e) }),
    );
  let batch = [];
  let first = 0;
  let postedAt = performance.now();
  for (let i = 0; i < files.length; ++i) {
    while (reads.length < Math.min(files.length, i + readAhead)) reads.push(read(files[reads.length]));
    const content = await reads[i];
    reads[i] = null;
    batch.push(content);
    handedBytes[i] = content.bytes?.length ?? 0;
    handed += handedBytes[i];
    if (i === files.length - 1 || batch.length >= (first === 0 ? 8 : 64) || performance.now() - postedAt > 10) {
      worker.postMessage(
        { type: 'contents', first, contents: batch },
        batch.filter((c) => c.bytes).map((c) => c.bytes.buffer),
      );
      first = i + 1;
      batch = [];
      postedAt = performance.now();
      while (handed - convertedBytes > aheadBytes && converted < first) await waitForWorker();
    }
  }
}

function runQueued() {
  if (queued === null) return;
  const next = queued;
  queued = null;
  start(next);
}

function element(tag, attributes = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) {
    if (k === 'class') e.className = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

function save(name, bytes, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = element('a', { href: url, download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function downloadButton(label, path, bytes) {
  const b = element('button', { type: 'button', class: 'download' }, label);
  b.addEventListener('click', () => save(path.slice(path.lastIndexOf('/') + 1), bytes));
  return b;
}

function lineList(lines) {
  const list = element('ul', { class: 'lines' });
  for (const l of lines) list.append(element('li', { class: `line ${l.kind}` }, l.text));
  return list;
}

function byPath(files) {
  return new Map(files.map((f) => [f.path, f.bytes]));
}

// A CIF: per block what cif2rux says, and its files.
function drawCif(o) {
  const section = element('article', { class: 'file cif' }, element('h2', {}, o.path));
  const files = byPath(o.files);
  // The file's own lines (a fault, a file passed over), then each block's.
  const ofBlocks = new Set(o.blocks.flatMap((b) => b.lines ?? []));
  const own = o.lines.filter((l) => !ofBlocks.has(l));
  if (own.length > 0) section.append(lineList(own));
  for (const b of o.blocks) {
    const head = element('h3', {}, `block ${b.name} `, element('span', { class: `kind ${b.kind}` }, b.kind.replace('_', ' ')));
    const block = element('div', { class: 'block' }, head, lineList(b.lines ?? []));
    if (b.made) {
      const buttons = element('p', { class: 'buttons' });
      buttons.append(downloadButton(`Download ${b.made.structurePath}`, b.made.structurePath, files.get(b.made.structurePath)));
      if (b.made.targetPath)
        buttons.append(downloadButton(`Download ${b.made.targetPath}`, b.made.targetPath, files.get(b.made.targetPath)));
      block.append(buttons);
    }
    section.append(block);
  }
  return section;
}

// A structure file: what rux2tov says of it, and its target.
function drawRux(o) {
  const section = element('article', { class: 'file rux' }, element('h2', {}, o.path));
  if (o.error) {
    section.append(lineList([{ kind: 'cannot_read', text: o.error }]));
    return section;
  }
  section.append(element('p', { class: o.status === 0 ? 'status ok' : 'status failed' }, `rux2tov: exit status ${o.status}`));
  section.append(element('pre', { class: 'console' }, o.console));
  if (o.errors) section.append(element('pre', { class: 'errors' }, o.errors));
  if (o.targetPath) section.append(element('p', { class: 'buttons' }, downloadButton(`Download ${o.targetPath}`, o.targetPath, o.target)));
  if (o.zipped === false)
    section.append(lineList([{ kind: 'warning', text: `${o.targetPath}: not in the zip, which holds an earlier file of that name` }]));
  return section;
}

// A target file: its records field by field, and its CIF.
function drawTov(o) {
  const section = element('article', { class: 'file tov' }, element('h2', {}, o.path));
  if (o.error) {
    section.append(lineList([{ kind: 'refused', text: o.error }]));
    return section;
  }
  const t = o.target;
  section.append(
    element('p', { class: 'target-summary' },
      `${t.title} — ${t.atoms.length} atom${t.atoms.length === 1 ? '' : 's'}, ${t.operations.length} symmetry record${t.operations.length === 1 ? '' : 's'}, lattice letter ${t.latticeLetter ?? 'none'}, ${t.centric ? 'centric' : 'not centric'}`));
  section.append(element('details', { class: 'listing', open: '' }, element('summary', {}, 'Records and fields (tov2cif --show)'), element('pre', {}, t.listing)));
  if (o.cifWarnings.length) section.append(lineList(o.cifWarnings.map((w) => ({ kind: 'warning', text: w }))));
  if (o.cifRefusal) section.append(lineList([{ kind: 'refused', text: o.cifRefusal }]));
  if (o.cif) section.append(element('p', { class: 'buttons' }, downloadButton(`Download ${o.cifName}`, o.cifName, o.cif)));
  return section;
}

function draw() {
  drawScheduled = false;
  const results = $('results');
  // A frame draws what came, a few milliseconds of it: the main thread never holds long, and
  // the files go on being read and handed over between frames.
  const began = performance.now();
  while (pending.length > 0 && performance.now() - began < 8) {
    const o = pending.shift();
    results.append(o.kind === 'cif' ? drawCif(o) : o.kind === 'rux' ? drawRux(o) : drawTov(o));
    $('progress').value = o.index + 1;
  }
  if (pending.length > 0) schedule();
}

function schedule() {
  if (!drawScheduled) {
    drawScheduled = true;
    requestAnimationFrame(draw);
  }
}

worker.addEventListener('message', (e) => {
  const m = e.data;
  if (m.type === 'ready') {
    ready = true;
    document.body.dataset.worker = 'ready';
    runQueued();
  } else if (m.type === 'files') {
    pending.push(...m.outcomes);
    for (const o of m.outcomes) convertedBytes += handedBytes[o.index] ?? 0;
    converted = m.outcomes[m.outcomes.length - 1].index + 1;
    if (progressed !== null) {
      const resolve = progressed;
      progressed = null;
      resolve();
    }
    schedule();
  } else if (m.type === 'zip') {
    zipWanted = false;
    $('zip').removeAttribute('aria-busy');
    save(zipName(), m.zip, 'application/zip');
  } else if (m.type === 'done') {
    log = { stdout: m.stdout, stderr: m.stderr };
    showLog();
    $('summary').textContent =
      m.cifs > 0 ? m.summary : `${pending.length + $('results').childElementCount} file${pending.length + $('results').childElementCount === 1 ? '' : 's'} done`;
    $('zip').disabled = false;
    running = false;
    // How long the run took, from the files given to the zip made (for the benchmark).
    document.body.dataset.runMs = (performance.now() - runStarted).toFixed(1);
    document.body.dataset.state = 'done';
    runQueued();
  } else if (m.type === 'failed') {
    $('summary').textContent = `The run failed: ${m.message}`;
    running = false;
    document.body.dataset.state = 'failed';
  }
});

worker.addEventListener('error', (e) => {
  $('run').hidden = false;
  $('summary').textContent = `The converter could not start: ${e.message || 'this browser cannot run it'}`;
  running = false;
  document.body.dataset.state = 'failed';
});

// The zip is made in the worker when asked for.
const zipName = () => `${(lastOutput === '.' ? 'rux2tov' : lastOutput).replace(/[\\/]/g, '_')}.zip`;
$('zip').addEventListener('click', () => {
  if (running || zipWanted) return;
  zipWanted = true; // the button keeps its focus: a keyboard user stays where they were
  $('zip').setAttribute('aria-busy', 'true');
  worker.postMessage({ type: 'zip' });
});
$('clear').addEventListener('click', () => {
  $('results').replaceChildren();
  $('run').hidden = true;
  $('choose-files').focus();
});

// Files chosen one by one, in the order given; a chosen folder as cif2rux takes it.
$('choose-files').addEventListener('click', () => $('files').click());
$('choose-folder').addEventListener('click', () => $('folder').click());
$('files').addEventListener('change', (e) => {
  document.body.dataset.state = 'running';
  start([...e.target.files].map((file) => ({ path: file.name, file })));
  e.target.value = '';
});
$('folder').addEventListener('change', (e) => {
  document.body.dataset.state = 'running';
  start(folderFiles([...e.target.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }))));
  e.target.value = '';
});

// A dropped folder is read through its entries.
function entryFiles(entry) {
  if (entry.isFile) return new Promise((resolve) => entry.file((file) => resolve([{ path: entry.fullPath.replace(/^\//, ''), file }]), () => resolve([])));
  const reader = entry.createReader();
  return new Promise((resolve) => {
    const all = [];
    const more = () =>
      reader.readEntries(async (entries) => {
        if (entries.length === 0) {
          const nested = await Promise.all(all.map(entryFiles));
          resolve(nested.flat());
          return;
        }
        all.push(...entries);
        more();
      }, () => resolve([]));
    more();
  });
}

const drop = $('drop');
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  document.body.dataset.state = 'running';
  const given = [];
  for (const item of [...e.dataTransfer.items]) {
    const entry = item.webkitGetAsEntry?.();
    if (entry && entry.isDirectory) given.push({ folder: await entryFiles(entry) });
    else if (item.kind === 'file') {
      const file = item.getAsFile();
      given.push({ file: { path: file.name, file } });
    }
  }
  start(given.flatMap((g) => (g.folder ? folderFiles(g.folder) : [g.file])));
});

document.body.dataset.state = 'ready';
