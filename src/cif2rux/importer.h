// One CIF through the whole way: parsed, each structure block read, reduced, written and
// reported; a fault in one block never stops the others.
#pragma once

#include "cif2rux/output_names.h"
#include "cif2rux/run_memo.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cif2rux {

struct Options {
  std::string directory = "."; // where the structure files go
  bool replace = false;        // -f: an existing file is replaced
};

struct ImportOutcome {
  int written = 0;
  int refused = 0;                    // blocks not written
  bool unreadable = false;            // the file could not be parsed, or held no structure block
  std::vector<size_t> written_blocks; // the document's place of each written file's block
};

// Imports the CIF `bytes`; `display` names it in messages and `stem` starts the output names.
// `names` and `memo` are the run's: the names it has given and what it keeps between files.
// Appends the lines for standard output to `out` and those for standard error to `err`.
ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         RunMemo &memo, std::string &out, std::string &err);

} // namespace cif2rux
