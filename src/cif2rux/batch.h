// cif2rux's run over its files: each CIF read and judged, its structure blocks named in the
// run's order, their files made and put in place, and every line said in the files' and blocks'
// order; on the calling thread alone, or as a pipeline on threads that gives the same bytes.
#pragma once

#include "cif2rux/importer.h"
#include "cif2rux/input_files.h"
#include "cif2rux/run_report.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace cif2rux {

// How far the threads may run ahead of the lines said: at most `window` files judged or being
// judged beyond the one said next, and no file begun while the bytes held (the threads' read
// buffers and the texts of the files judged and not said) reach `budget`; the file said next is
// always begun. Tests set them; the program takes the defaults.
struct BatchSettings {
  size_t window = 4096;
  size_t budget = size_t{64} << 20;
};

// What a run on threads held, for the tests (updated as it goes).
struct BatchMeasures {
  std::atomic<size_t> files_judged{0}; // by the threads, standard input and FIFOs aside
  std::atomic<size_t> peak_held{0};    // the most bytes held at once, as the budget counts them
  std::atomic<size_t> largest_file{0}; // the most bytes one file added to them
};

// Takes `files` in their order as `options` ask, saying everything in `report` (but its
// summary). With `jobs` 1 all of it runs on this thread; with more, that many threads judge the
// files and make the blocks' files, one more names the blocks in the run's order and this thread
// says the lines as they come due: the same files, lines and counts either way. A file that can
// wait without end (standard input, a FIFO) is read on this thread once everything before it is
// said. Ends the process as a signal would (end_on_closed_output) once an output's reader has
// gone. Throws std::system_error, having read no file and said nothing, when a thread cannot be
// started.
void run_files(const std::vector<InputFile> &files, const Options &options, int jobs,
               RunReport &report, const BatchSettings &settings = {},
               BatchMeasures *measures = nullptr);

} // namespace cif2rux
