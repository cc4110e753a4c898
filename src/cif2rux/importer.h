// One CIF through the whole way: judged (cif_import), then each structure block's file named,
// placed and reported; a fault in one block never stops the others.
#pragma once

#include "cif2rux/cif_import.h"
#include "cif2rux/output_names.h"
#include "cif2rux/run_report.h"
#include "cif2rux/target_making.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cif2rux {

struct Options {
  std::string directory = "."; // where the structure files go
  bool replace = false;        // -f: an existing file is replaced
  bool keep_same = false;      // -n: an existing file that holds what the block gives is kept
  int origin_choice = 0;       // --origin-choice 1|2 for H-M symbols that do not say; 0: none
};

struct ImportOutcome {
  int written = 0;
  int refused = 0;                    // blocks not written, or their target files not made
  int kept = 0;                       // blocks whose existing file was kept (-n)
  bool unreadable = false;            // the file could not be parsed
  std::vector<size_t> written_blocks; // the document's place of each written file's block
};

// Imports the CIF `bytes`; `display` names it in messages and `stem` starts the output names.
// `names` and `memo` are the run's: the names it has given and what it keeps between files.
// Each block's line goes to `report` once its file is in place, its warnings and its refusal
// before; a file that is not CIF, or holds no structure, is said there in one line. With
// `targets`, each structure file written, or kept without its target, has its target made
// (TargetMaking::start), its line waiting for it; a kept target is checked against what the
// kept structure file gives.
ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         JudgingMemo &memo, RunReport &report, TargetMaking *targets = nullptr);

} // namespace cif2rux
