// The rux2tov JavaScript module: the conversion, cif2rux's judging and naming of CIFs and the
// target reader, in process on WebAssembly. Importing it starts the module (top-level await).
// Misuse throws TypeError or RangeError; bytes that are no CIF or no target InputError; a call
// whose input exhausts the WebAssembly memory (4 GiB) RangeError.

export declare const version: string;
/** The most bytes of one CIF (a .gz once inflated) that are judged: 256 MiB. */
export declare const largestCif: number;

/** Bytes that are no CIF, no target, or a target that a CIF cannot hold. */
export declare class InputError extends Error {
  /** The line at fault, from 1; 0 where the fault is the whole input's. */
  readonly line: number;
}

/** What one conversion run gave, as rux2tov gives it. */
export interface Conversion {
  /** 0 complete, 1 run-time error, 2 failed check or missing section, 3 asterisks. */
  readonly status: number;
  /** The target file's bytes: complete, or as far as the run got. */
  readonly target: Uint8Array;
  /** Standard output: the dialogue and the stop text, CR LF line ends. */
  readonly console: string;
  /** Standard error: the error report or the overflow note, CR LF line ends. */
  readonly errors: string;
  /** Whether the target file is complete with every value in its field (status 0). */
  readonly ok: boolean;
}

/** Converts a structure file's text as rux2tov does for the reply `name` (default "STRUCT"). */
export declare function convert(
  structureText: string | Uint8Array | ArrayBuffer | ArrayBufferView,
  options?: { name?: string },
): Conversion;

/** A line that cif2rux says, and where: standard output or standard error. */
export interface Line {
  readonly kind:
    | 'written'
    | 'target_of_kept'
    | 'warning'
    | 'note'
    | 'passed_over'
    | 'refused'
    | 'cannot_read'
    | 'not_cif';
  readonly stream: 'out' | 'err';
  readonly text: string;
}

/** One data block of a CIF as cif2rux judges it. */
export interface Block {
  readonly name: string;
  readonly kind: 'structure' | 'refused' | 'passed_over';
  /** The structure file's text (.RUX) cif2rux writes, or null when the block gives none. */
  readonly structureText: string | null;
  /** The same as bytes. */
  readonly structureBytes: Uint8Array | null;
  /** cif2rux's line for a refused block ("SOURCE:LINE: block NAME: reason"), or null. */
  readonly refusal: string | null;
  /** cif2rux's note for a block passed over, or null. */
  readonly note: string | null;
  /** cif2rux's warning lines for the block, in their order. */
  readonly warnings: string[];
  /** For a structure block: what cif2rux's line says of its structure file. */
  readonly sites?: number;
  readonly centreMark?: 'C' | 'N';
  readonly latticeLetter?: string;
  readonly symmetryLines?: number;
  /** In a CifRun: every line said of the block, in order. */
  readonly lines?: Line[];
  /** In a CifRun: the files made of a structure block, and its conversion's status. */
  readonly made?: { name: string; structurePath: string; targetPath?: string; status?: number };
}

/** Judges each block of a CIF's bytes as cif2rux does; InputError for bytes that are no CIF. */
export declare function importCif(
  data: string | Uint8Array | ArrayBuffer | ArrayBufferView,
  options?: { originChoice?: 1 | 2 | null; source?: string },
): Block[];

export type Number = number | null;
export type Triple = [Number, Number, Number];

export interface Atom {
  readonly name: string;
  readonly coordinates: Triple;
  readonly deviations: Triple;
  readonly line: number;
}

export interface Operation {
  readonly rotation: [Triple, Triple, Triple];
  readonly translation: Triple;
  readonly line: number;
}

/** A target file read back, field by field; null where a field is written as asterisks. */
export interface Target {
  readonly title: string;
  readonly atomCount: number | null;
  readonly cell: [Number, Number, Number, Number, Number, Number];
  readonly centric: boolean;
  readonly centringVectors: Triple[];
  readonly latticeLetter: string | null;
  readonly operations: Operation[];
  readonly atoms: Atom[];
  /** Every record with its fields' columns, names and texts, as `tov2cif --show` lists them. */
  readonly listing: string;
  /**
   * The CIF as tov2cif writes it, with its warnings as tov2cif says them ("NAME:LINE: ...");
   * InputError, its message tov2cif's line, where a CIF cannot hold the target.
   */
  cif(blockName?: string | null): { text: string; warnings: string[] };
  /** The CIF's text alone. */
  toCif(blockName?: string | null): string;
}

/** Reads a target file's bytes; `name` is the file's name (faults and the CIF name it). */
export declare function readTarget(
  data: Uint8Array | ArrayBuffer | ArrayBufferView,
  options?: { name?: string | null },
): Target;

/** A .gz file's content: inflated where it is gzip, else as it is; or why not. */
export declare function inflate(
  data: Uint8Array,
  limit?: number,
): Promise<{ bytes?: Uint8Array; tooLarge?: true; fault?: string }>;

/** What one file of a CifRun gave. */
export interface CifFile {
  readonly display: string;
  /** Whether it was read and parsed as CIF (the summary counts it). */
  readonly read: boolean;
  readonly blocks: Block[];
  /** Every line said of the file, in order. */
  readonly lines: Line[];
  /** The files made, named as cif2rux names them in its output folder. */
  readonly files: { path: string; bytes: Uint8Array }[];
}

export interface CifRunOptions {
  /** cif2rux's -o: the output folder as the lines name it ("." by default). */
  output?: string;
  /** cif2rux's -t: each structure file's target made beside it (true by default). */
  targets?: boolean;
  /** cif2rux's --origin-choice. */
  originChoice?: 1 | 2 | null;
}

/** A run of cif2rux over CIFs one at a time, into an output folder that holds none of its files. */
export declare class CifRun {
  constructor(options?: CifRunOptions);
  /** The run's next CIF; a name ending in .gz is inflated first. */
  add(name: string, data: Uint8Array | ArrayBuffer | ArrayBufferView | string): Promise<CifFile>;
  /** A file of the run that could not be read; its line says `reason` after "cannot read: ". */
  addUnreadable(name: string, reason: string): CifFile;
  readonly summary: string;
  readonly status: number;
  readonly stdout: string;
  readonly stderr: string;
  /** Frees the run's memory at once. */
  close(): void;
}

/** A whole run over `files` in their order. */
export declare function importCifs(
  files: Iterable<{ name: string; data: Uint8Array | ArrayBuffer | ArrayBufferView | string }>,
  options?: CifRunOptions,
): Promise<{
  files: CifFile[];
  summary: string;
  status: number;
  stdout: string;
  stderr: string;
}>;

/** The line cif2rux says of a file that could not be read: "NAME: cannot read: REASON". */
export declare function unreadableLine(name: string, reason: string): string;
/** Whether a file met in a folder is a CIF: its name ends in .cif or .cif.gz, any letter case. */
export declare function isCifName(path: string): boolean;
/** Paths of a folder's files in the order cif2rux takes a folder's files. */
export declare function inFolderOrder(paths: string[]): string[];
/** The CIFs among a folder's paths, in that order. */
export declare function cifsInFolderOrder(paths: string[]): string[];
