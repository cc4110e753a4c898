// The page's worker: reads the files handed to it, converts them through the module in their
// order (CIFs as one cif2rux run, structure files as rux2tov, target files read back), says each
// outcome as it is done and closes with the run's summary and the zip of every file made.
import { CifRun, convert, readTarget } from '../js/rux2tov.mjs';
import { zipSync } from 'fflate';

const folderOf = (path) => path.slice(0, path.lastIndexOf('/') + 1);
const baseOf = (path) => path.slice(path.lastIndexOf('/') + 1);

// The target file a conversion announced on its console, if it made one.
function announcedTarget(console) {
  const found = /Ausgabefile : (\S+)/.exec(console);
  return found ? found[1] : null;
}

async function bytesOf(file) {
  return new Uint8Array(await file.arrayBuffer());
}

async function run({ files, output, originChoice }) {
  const cifs = new CifRun({ output, targets: true, originChoice });
  const zip = {};
  const zipped = (path, bytes) => {
    if (path in zip) return false;
    zip[path] = bytes;
    return true;
  };
  try {
    for (let index = 0; index < files.length; ++index) {
      const { path, kind, file } = files[index];
      let outcome;
      let bytes = null;
      let unreadable = null;
      try {
        bytes = await bytesOf(file);
      } catch (e) {
        unreadable = e.message || String(e);
      }
      if (kind === 'cif') {
        const r = unreadable === null ? await cifs.add(path, bytes) : cifs.addUnreadable(path, `cannot read: ${unreadable}`);
        for (const f of r.files) zipped(f.path, f.bytes);
        outcome = { kind, path, blocks: r.blocks, lines: r.lines, files: r.files };
      } else if (kind === 'rux') {
        if (unreadable !== null) {
          outcome = { kind, path, status: 1, console: '', errors: `cannot read: ${unreadable}` };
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
          if (unreadable !== null) throw new Error(`${path}: cannot read: ${unreadable}`);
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
      self.postMessage({ type: 'file', outcome });
    }
    const zipFile = zipSync(zip, { level: 6 });
    self.postMessage(
      { type: 'done', summary: cifs.summary, status: cifs.status, stdout: cifs.stdout, stderr: cifs.stderr, zip: zipFile },
      [zipFile.buffer],
    );
  } finally {
    cifs.close();
  }
}

self.addEventListener('message', (e) => {
  if (e.data.type === 'run')
    run(e.data).catch((error) => self.postMessage({ type: 'failed', message: error.message || String(error) }));
});
self.postMessage({ type: 'ready' });
