// One CIF through the whole way: parsed, each structure block read, reduced, written and
// reported; a fault in one block never stops the others.
#pragma once

#include "cif2rux/output_names.h"

#include <cstddef>
#include <string>

namespace cif2rux {

struct Options {
  std::string directory = "."; // where the structure files go
  bool replace = false;        // -f: an existing file is replaced
};

struct ImportOutcome {
  int written = 0;
  int refused = 0;         // blocks not written
  bool unreadable = false; // the file could not be parsed, or held no structure block
};

// Imports the CIF `bytes`; `display` names it in messages and `stem` starts the output names.
// Appends the lines for standard output to `out` and those for standard error to `err`.
ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         std::string &out, std::string &err);

} // namespace cif2rux
