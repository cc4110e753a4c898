// The module used from TypeScript (strict) as its declarations describe it; compiled, not run,
// by the module's tests: a declaration that no longer fits the calls fails them.
import * as rux2tov from '../js/rux2tov.mjs';

const bytes = new Uint8Array(0);
const run: rux2tov.Conversion = rux2tov.convert('text', { name: 'QUARZ' });
const status: number = run.status;
const target: Uint8Array = run.target;
const blocks: rux2tov.Block[] = rux2tov.importCif(bytes, { originChoice: 2, source: 'x.cif' });
const kind: 'structure' | 'refused' | 'passed_over' = blocks[0].kind;
const text: string | null = blocks[0].structureText;
const read: rux2tov.Target = rux2tov.readTarget(target, { name: 'QUARZ.TOV' });
const cell: (number | null)[] = read.cell;
const cif: string = read.toCif();
const warnings: string[] = read.cif('block').warnings;
const cifRun = new rux2tov.CifRun({ output: 'rux', targets: true, originChoice: null });
const file: Promise<rux2tov.CifFile> = cifRun.add('x.cif.gz', bytes);
const all = rux2tov.importCifs([{ name: 'a.cif', data: bytes }], { output: '.' });
const order: string[] = rux2tov.cifsInFolderOrder(['a/b.cif']);
const inflated = rux2tov.inflate(bytes);
try {
  rux2tov.readTarget(bytes);
} catch (e) {
  if (e instanceof rux2tov.InputError) console.log(e.line, e.message);
}
export { status, kind, text, cell, cif, warnings, file, all, order, inflated };
