// cif2rux's run over its files: each CIF read and judged, its structure blocks named in the
// run's order, their files made and put in place, and every line said in the files' and blocks'
// order; on the calling thread alone, or with threads beside it that give the same bytes.
#pragma once

#include "cif2rux/importer.h"
#include "cif2rux/input_files.h"
#include "cif2rux/run_report.h"

#include <vector>

namespace cif2rux {

// Takes `files` in their order as `options` ask, saying everything in `report` (but its
// summary). With `jobs` 1 all of it runs on this thread; with more, that many threads read and
// judge the files and make the blocks' files side by side, each holding one CIF at a time, and
// this thread names the blocks and says the lines as they come due: the same files, lines and
// counts either way. A file that can wait without end (standard input, a FIFO) is read once
// everything before it is said, on this thread. Ends the process as a signal would
// (end_on_closed_output) once an output's reader has gone.
void run_files(const std::vector<InputFile> &files, const Options &options, int jobs,
               RunReport &report);

} // namespace cif2rux
