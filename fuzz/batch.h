// Fuzz check of cif2rux's batch: several CIFs in one run, named and said by the importer's library
// and by the program's batch in process, which must agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// The input as up to eight CIFs (split at NUL bytes, each opening with a byte that picks its
// file's stem among a few that meet each other's names; the input's first byte the options: -q,
// -t, the threads and the window). Run over them in a private directory: the library's account
// (judge_cif and name_blocks with one NameBook, each line counted and said by run_lines) and the
// program's batch (run_files) on one thread and as the pipeline with a narrow window. No crash;
// the names unique and never a device's, the name a block would take alone taken by the first
// block that comes to it (the others "_2", "_3", ... after it); the two runs' lines, summary,
// status and files alike, and without -t the library's: each block's line in the run's order,
// its structure file under its name with its text, the summary of the counts of the lines.
std::string check_batch(const uint8_t *data, size_t size);

} // namespace rux::fuzz
