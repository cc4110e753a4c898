// A CIF file read whole, plain or through gzip, and judged: the importer's one unit that reads
// files, apart from its face so that a build without zlib (or without files) links the rest.
#pragma once

#include "cif_import/cif_import.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cif2rux {

// The bytes of one file: kept from file to file by a caller that reads many, it only grows.
struct FileBytes {
  std::vector<char> buffer;
  size_t size = 0;
};

// What made a read fail, for callers that tell the kinds apart.
struct ReadFailure {
  // The system's error number where it refused an open or a read (the platform layer's
  // last_system_error; for standard input and zlib's reads, the C library's errno), or 0.
  int system_error = 0;
  bool too_large = false; // the file (once inflated) is larger than the bound
};

// Reads `path` ("-": standard input, whose end stays met once met) whole into `bytes`; a name
// ending in ".gz" (any letter case) is inflated on the way (zlib reads a file that is not
// compressed as it is); never more than largest_cif bytes are held, and a regular file larger
// than that is refused before it is read. Returns "" or why the file could not be read whole
// (cannot_read_reason or too_large_reason of cif_import.h); and leaves in `failure`,
// when given, what made it fail.
std::string read_cif_file(const std::string &path, FileBytes &bytes,
                          ReadFailure *failure = nullptr);

// Reads `path` as read_cif_file does and judges it as judge_cif does, `path` naming it in the
// lines. A file that cannot be opened, read or inflated gives Fault::cannot_read (with the
// system's error where it refused), one larger than the bound Fault::too_large.
CifVerdict judge_cif_file(const std::string &path, int origin_choice, JudgingMemo *memo = nullptr);

} // namespace cif2rux
