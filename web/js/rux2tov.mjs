// The rux2tov JavaScript module: the conversion, cif2rux's judging and naming of CIFs and the
// target reader, on the library built to WebAssembly; the same file under node and in a page.
// Every call is a value: a refused block or a failed conversion is data; misuse throws.
import createCore from './rux2tov-core.mjs';

const core = await createCore();

export const version = '1.0';

// The most bytes of one CIF (a .gz once inflated) that are judged: 256 MiB.
export const largestCif = core.largestCif;

// Bytes that are no CIF, no target, or a target that a CIF cannot hold; `line` where known.
export class InputError extends Error {
  constructor(message, line = 0) {
    super(message);
    this.name = 'InputError';
    this.line = line;
  }
}

// A call into the WebAssembly; a C++ exception that leaves it (its memory, 4 GiB at most,
// exhausted: nothing else escapes the binding) as an error JavaScript can read.
function inCore(call) {
  try {
    return call();
  } catch (e) {
    if (typeof WebAssembly.Exception === 'function' && e instanceof WebAssembly.Exception)
      throw new RangeError('the WebAssembly module ran out of memory (it holds 4 GiB at most)');
    throw e;
  }
}

const utf8 = new TextDecoder('utf-8');
const text = (bytes) => utf8.decode(bytes);

// The bytes of an argument that is text (as UTF-8) or bytes.
function bytesOf(value, what) {
  if (typeof value === 'string') return new TextEncoder().encode(value);
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value))
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  throw new TypeError(`${what} must be a string or bytes, not ${describe(value)}`);
}

function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'object') return value.constructor?.name ?? 'object';
  return typeof value;
}

function stringOf(value, what) {
  if (typeof value !== 'string') throw new TypeError(`${what} must be a string, not ${describe(value)}`);
  return value;
}

function originOf(originChoice) {
  if (originChoice === undefined || originChoice === null) return 0;
  if (originChoice !== 1 && originChoice !== 2)
    throw new RangeError('originChoice takes null, 1 or 2');
  return originChoice;
}

function optionsOf(options, known) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object')
    throw new TypeError(`options must be an object, not ${describe(options)}`);
  for (const key of Object.keys(options))
    if (!known.includes(key)) throw new TypeError(`unknown option ${key}`);
  return options;
}

// What one conversion run gave, as rux2tov gives it.
class Conversion {
  constructor(run) {
    this.status = run.status;
    this.target = run.target;
    this.console = text(run.console);
    this.errors = text(run.errors);
  }
  get ok() {
    return this.status === 0;
  }
}

// Converts a structure file's text as rux2tov does when `name` is the reply to its prompt, in
// memory: the exit status, the target's bytes (complete, or as far as the run got), the console
// and the error report (CR LF line ends). A name the dialogue would not keep ends with status 1
// and its report.
export function convert(structureText, options) {
  const { name = 'STRUCT' } = optionsOf(options, ['name']);
  const text = bytesOf(structureText, 'structureText');
  return new Conversion(inCore(() => core.convert(text, stringOf(name, 'name'))));
}

// One data block of a CIF as cif2rux judges it.
class Block {
  constructor(b) {
    this.name = b.name;
    this.kind = b.kind; // 'structure', 'refused' or 'passed_over'
    this.structureBytes = b.structureBytes; // the .RUX bytes cif2rux writes, or null
    this.refusal = b.refusal;
    this.note = b.note;
    this.warnings = b.warnings;
    if (b.kind === 'structure') {
      this.sites = b.sites;
      this.centreMark = b.centreMark;
      this.latticeLetter = b.latticeLetter;
      this.symmetryLines = b.symmetryLines;
    }
    if (b.lines) this.lines = b.lines;
    if (b.made) this.made = b.made;
  }
  get structureText() {
    return this.structureBytes === null ? null : text(this.structureBytes);
  }
}

// Judges each data block of a CIF (text or bytes, not compressed) as cif2rux does: one Block per
// block with a cell or atom sites; the lines name the CIF as `source`. InputError for bytes that
// are no CIF or larger than largestCif.
export function importCif(data, options) {
  const { originChoice, source = '-' } = optionsOf(options, ['originChoice', 'source']);
  const bytes = bytesOf(data, 'data');
  const origin = originOf(originChoice);
  const verdict = inCore(() => core.importCif(bytes, stringOf(source, 'source'), origin));
  if (verdict.fault !== 'none') throw new InputError(verdict.faultLine);
  return verdict.blocks.map((b) => new Block(b));
}

// A target file read back, field by field; null where a field is written as asterisks.
class Target {
  #bytes;
  #name;
  constructor(t, bytes, name) {
    this.#bytes = bytes;
    this.#name = name;
    this.title = text(t.title);
    this.atomCount = t.atomCount;
    this.cell = t.cell;
    this.centric = t.centric;
    this.centringVectors = t.centringVectors;
    this.latticeLetter = t.latticeLetter;
    this.operations = t.operations;
    this.atoms = t.atoms.map((a) => ({ ...a, name: text(a.name) }));
    // Every record with its fields' columns, names and texts, as `tov2cif --show` lists them.
    this.listing = t.listing;
  }

  // The target as a CIF, as tov2cif writes it, with its warnings as tov2cif says them
  // ("NAME:LINE: warning: ..."); InputError, its message tov2cif's line, where a CIF cannot hold
  // the target.
  cif(blockName) {
    const source = this.#name ?? 'target';
    const block =
      blockName === undefined || blockName === null
        ? this.#name === null
          ? 'target'
          : core.blockNameOf(this.#name)
        : stringOf(blockName, 'blockName');
    const made = inCore(() => core.targetCif(this.#bytes, block, source));
    if (made.refusal !== undefined) throw new InputError(made.refusal, made.line);
    return { text: text(made.text), warnings: made.warnings };
  }

  toCif(blockName) {
    return this.cif(blockName).text;
  }
}

// Reads a target file's bytes; `name`, the file's name, names it in a fault and gives the CIF its
// block name and source as tov2cif gives them. InputError for bytes that are no target
// ("NAME:LINE: reason", NAME "target" without a name).
export function readTarget(data, options) {
  const { name = null } = optionsOf(options, ['name']);
  if (name !== null) stringOf(name, 'name');
  if (typeof data === 'string') throw new TypeError("data must be the target's bytes, not a string");
  const bytes = bytesOf(data, 'data').slice();
  const t = inCore(() => core.readTarget(bytes, name ?? 'target'));
  if (t.error !== undefined) throw new InputError(t.error.said, t.error.line);
  return new Target(t, bytes, name);
}

// The content of a .gz file: inflated where it starts as gzip does, else as it is (as zlib
// reads it); { tooLarge } past `limit` bytes, { fault } with the reason it cannot be inflated.
export async function inflate(data, limit = largestCif) {
  const bytes = bytesOf(data, 'data');
  if (bytes.length < 2 || bytes[0] !== 0x1f || bytes[1] !== 0x8b) return { bytes };
  if (typeof process === 'object' && process.versions?.node) {
    const zlib = await import('node:zlib');
    try {
      const inflated = zlib.gunzipSync(bytes, { maxOutputLength: limit + 1 });
      return inflated.length > limit ? { tooLarge: true } : { bytes: inflated };
    } catch (e) {
      if (e.code === 'ERR_BUFFER_TOO_LARGE') return { tooLarge: true };
      return { fault: e.message };
    }
  }
  const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
  const parts = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        await reader.cancel();
        return { tooLarge: true };
      }
      parts.push(value);
    }
  } catch (e) {
    return { fault: e.message };
  }
  const whole = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return { bytes: whole };
}

// A run of cif2rux over CIFs, one at a time in the run's order, into one output folder that
// holds none of its files yet: `cif2rux [-t] [-o output] [--origin-choice N] NAMES...`. Each
// file gives its blocks (with what each said and the files it made), its lines in order (kind,
// stream 'out' or 'err', text) and its files ({path, bytes}, named as cif2rux names them).
export class CifRun {
  #run;
  #out = [];
  #err = [];
  constructor(options) {
    const { output = '.', targets = true, originChoice } = optionsOf(options, [
      'output',
      'targets',
      'originChoice',
    ]);
    if (typeof targets !== 'boolean') throw new TypeError('targets must be true or false');
    this.#run = new core.Batch(stringOf(output, 'output'), targets, originOf(originChoice));
  }

  #said(file) {
    for (const line of file.lines) (line.stream === 'out' ? this.#out : this.#err).push(line.text);
    file.blocks = file.blocks.map((b) => new Block(b));
    return file;
  }

  // Judges, names and converts one CIF as the run's next file; a name ending in .gz is inflated
  // first. `name` is the path as cif2rux's lines give it.
  async add(name, data) {
    stringOf(name, 'name');
    let bytes = bytesOf(data, 'data');
    if (core.isGzipName(name)) {
      const inflated = await inflate(bytes);
      if (inflated.tooLarge) return this.#said(inCore(() => this.#run.addTooLarge(name)));
      if (inflated.fault !== undefined)
        return this.#said(inCore(() => this.#run.addUnreadable(name, `gzip: ${inflated.fault}`)));
      bytes = inflated.bytes;
    }
    return this.#said(inCore(() => this.#run.add(name, bytes)));
  }

  // A file of the run that could not be read: its line says the reason after "cannot read: ".
  addUnreadable(name, reason) {
    stringOf(name, 'name');
    stringOf(reason, 'reason');
    return this.#said(inCore(() => this.#run.addUnreadable(name, reason)));
  }

  // The summary line cif2rux closes its standard error with.
  get summary() {
    return this.#run.summary();
  }
  // cif2rux's exit status: 0, or 1 when a block was refused or a file could not be read or is
  // not CIF.
  get status() {
    return this.#run.status();
  }
  // Standard output and standard error as cif2rux writes them, the summary closing the latter.
  get stdout() {
    return this.#out.map((l) => l + '\n').join('');
  }
  get stderr() {
    return this.#err.map((l) => l + '\n').join('') + this.summary + '\n';
  }

  // Frees the run's memory at once.
  close() {
    this.#run.delete();
  }
}

// The run over `files` ({name, data}, in their order) as CifRun does it, closed: the files'
// results, the summary, the exit status, standard output and standard error.
export async function importCifs(files, options) {
  const run = new CifRun(options);
  try {
    const results = [];
    for (const { name, data } of files) results.push(await run.add(name, data));
    return {
      files: results,
      summary: run.summary,
      status: run.status,
      stdout: run.stdout,
      stderr: run.stderr,
    };
  } finally {
    run.close();
  }
}

// The line cif2rux says of a file `name` that could not be read, the reason after "cannot read: ".
export function unreadableLine(name, reason) {
  return core.unreadableLine(stringOf(name, 'name'), stringOf(reason, 'reason'));
}

// Whether a file met in a folder is taken as a CIF, as cif2rux takes it: its name ends in .cif or
// .cif.gz, in any letter case.
export function isCifName(path) {
  return core.isCifName(stringOf(path, 'path'));
}

export { inFolderOrder, cifsInFolderOrder } from './order.mjs';
