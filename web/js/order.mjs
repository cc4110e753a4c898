// The order in which cif2rux takes a folder's CIFs, for paths of files as a page or a caller
// lists them; apart from the module's core, so that a page's main thread takes it alone.

// Byte order of two UTF-8 encodings.
function compareBytes(x, y) {
  for (let i = 0; i < x.length && i < y.length; ++i) if (x[i] !== y[i]) return x[i] - y[i];
  return x.length - y.length;
}

// Whether a file met in a folder is taken as a CIF: its name ends in .cif or .cif.gz, in any
// letter case. The module's isCifName is the library's; this copy serves a page's main thread,
// which never loads the WebAssembly (its compiling would hold the thread), and the tests hold it
// to the library's.
export function isCifName(path) {
  return /\.cif(\.gz)?$/i.test(path.slice(path.lastIndexOf('/') + 1));
}

// Paths of a folder's files ('folder/sub/x.cif') in the order cif2rux takes a folder's CIFs:
// each folder's entries sorted byte by byte, a subfolder's files in its place among them.
export function inFolderOrder(paths) {
  const encoder = new TextEncoder();
  const split = paths.map((p) => ({ p, c: p.split('/').map((part) => encoder.encode(part)) }));
  split.sort((a, b) => {
    for (let i = 0; i < a.c.length && i < b.c.length; ++i) {
      const d = compareBytes(a.c[i], b.c[i]);
      if (d !== 0) return d;
    }
    return a.c.length - b.c.length;
  });
  return split.map((x) => x.p);
}

// The CIFs among a folder's paths, in that order: what cif2rux reads when given the folder.
export function cifsInFolderOrder(paths) {
  return inFolderOrder(paths.filter(isCifName));
}
