// The page's worker: takes the files' bytes as the page reads them, converts them through the
// module in their order (CIFs as one cif2rux run, structure files as rux2tov, target files read
// back), says the outcomes as they are done and closes with the run's summary; it makes the zip
// of every file made when the page asks for it.
import { CifRun, convert, readTarget, unreadableLine } from '../js/rux2tov.mjs';
import { zipSync } from 'fflate';
import example from '../../examples/corundum.cif';

const folderOf = (path) => path.slice(0, path.lastIndexOf('/') + 1);
const baseOf = (path) => path.slice(path.lastIndexOf('/') + 1);

// The target file a conversion announced on its console, if it made one.
function announcedTarget(console) {
  const found = /Ausgabefile : (\S+)/.exec(console);
  return found ? found[1] : null;
}

// The files' contents as they come from the page, in order: {bytes} or {unreadable}.
let arrived = [];
let awaited = null; // [index, resolve] of the file the run waits for
function content(index) {
  if (arrived[index] !== undefined) return arrived[index];
  flush(); // the page may wait for these before it hands over more
  return new Promise((resolve) => {
    awaited = [index, resolve];
  });
}
function arrive(first, contents) {
  for (let i = 0; i < contents.length; ++i) arrived[first + i] = contents[i];
  if (awaited !== null && arrived[awaited[0]] !== undefined) {
    const [index, resolve] = awaited;
    awaited = null;
    resolve(arrived[index]);
  }
}

// Outcomes are said together at most every few milliseconds: one message for many small files.
let said = [];
let saidAt = 0;
function flush() {
  if (said.length === 0) return;
  self.postMessage({ type: 'files', outcomes: said });
  said = [];
  saidAt = performance.now();
}
function say(outcome, last) {
  said.push(outcome);
  if (last || performance.now() - saidAt > 15) flush();
}

let made = {}; // the last run's files, by path, for its zip

async function run({ files, output, originChoice }) {
  const cifs = new CifRun({ output, targets: true, originChoice });
  const zip = {};
  made = zip;
  const zipped = (path, bytes) => {
    if (path in zip) return false;
    zip[path] = bytes;
    return true;
  };
  try {
    for (let index = 0; index < files.length; ++index) {
      const { path, kind } = files[index];
      const { bytes = null, unreadable = null } = await content(index);
      arrived[index] = null;
      let outcome;
      if (kind === 'cif') {
        const r = unreadable === null ? await cifs.add(path, bytes) : cifs.addUnreadable(path, unreadable);
        for (const f of r.files) zipped(f.path, f.bytes);
        outcome = { kind, path, blocks: r.blocks, lines: r.lines, files: r.files };
      } else if (kind === 'rux') {
        if (unreadable !== null) {
          outcome = { kind, path, error: unreadableLine(path, unreadable) };
        } else {
          const c = convert(bytes, { name: baseOf(path) });
          const name = announcedTarget(c.console);
          outcome = { kind, path, status: c.status, console: c.console, errors: c.errors };
          if (name !== null) {
            outcome.targetPath = folderOf(path) + name;
            outcome.target = c.target;
            outcome.zipped = zipped(outcome.targetPath, c.target);
          }
        }
      } else {
        outcome = { kind, path, cifWarnings: [] };
        try {
          if (unreadable !== null) throw new Error(unreadableLine(path, unreadable));
          const t = readTarget(bytes, { name: baseOf(path) });
          outcome.target = {
            title: t.title,
            atoms: t.atoms,
            operations: t.operations,
            latticeLetter: t.latticeLetter,
            centric: t.centric,
            listing: t.listing,
          };
          try {
            const cif = t.cif();
            outcome.cif = new TextEncoder().encode(cif.text);
            outcome.cifName = baseOf(path).replace(/\.[^.]*$/, '') + '.cif';
            outcome.cifWarnings = cif.warnings;
          } catch (e) {
            outcome.cifRefusal = e.message;
          }
        } catch (e) {
          outcome.error = e.message;
        }
      }
      outcome.index = index;
      say(outcome, index === files.length - 1);
    }
    self.postMessage({ type: 'done', cifs: files.filter((f) => f.kind === 'cif').length, summary: cifs.summary, status: cifs.status, stdout: cifs.stdout, stderr: cifs.stderr });
  } finally {
    cifs.close();
  }
}

self.addEventListener('message', (e) => {
  if (e.data.type === 'contents') arrive(e.data.first, e.data.contents);
  else if (e.data.type === 'run') {
    arrived = [];
    run(e.data).catch((error) => self.postMessage({ type: 'failed', message: error.message || String(error) }));
  } else if (e.data.type === 'zip') {
    const zip = zipSync(made, { level: 6 });
    self.postMessage({ type: 'zip', zip }, [zip.buffer]);
  }
});
// One run of the bundled example before the first files come: the code on the way of every CIF
// is then compiled, and the first run of many files goes at the speed of the next.
{
  const warm = new CifRun({ output: 'rux' });
  for (let i = 0; i < 100; ++i) await warm.add(`example-${i}.cif`, example);
  warm.close();
}
self.postMessage({ type: 'ready' });
