// One CIF through the whole way: judged (cif_import), each structure block named in the run's
// order, its files made and placed, and what became of it said in its turn; a fault in one block
// never stops the others. The making of a block's files runs on any thread.
#pragma once

#include "cif2rux/run_report.h"
#include "cif_import/cif_import.h"
#include "cif_import/run_lines.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cif2rux {

struct Options {
  std::string directory = "."; // where the structure files go
  bool replace = false;        // -f: an existing file is replaced
  bool keep_same = false;      // -n: an existing file that holds what the block gives is kept
  bool targets = false;        // -t: each structure file's target file is made beside it
  int origin_choice = 0;       // --origin-choice 1|2 for H-M symbols that do not say; 0: none
};

// What became of a block's files: the lines that say it, what the summary counts of it, and the
// files put in place, which a signal removes until the lines are said.
struct BlockOutcome {
  std::vector<ReportLine> lines;
  bool written = false;     // its structure file was put in place
  bool kept = false;        // an existing structure file was kept (-n)
  bool target_made = false; // its target file was made (-t)
  std::vector<std::string> placed;
};

// Makes the files of `job` as `options` ask: the structure file placed (or, with -n, an existing
// one kept when it holds the same bytes), with -t its target made by the conversion in memory and
// placed beside it (a target that exists is replaced; with -n one beside a kept structure file is
// kept when it is what that file gives). Reads and writes only the block's own files: callable
// from several threads at once for different blocks.
BlockOutcome make_block(const BlockJob &job, const Options &options);

// Says `outcome` in `report` and takes its files out of the signals' registry once the lines are
// written, both under rux::platform::CleanupSignalsHeld; counts it. False when an output was closed
// by its reader (the files stay registered).
bool say_block(BlockOutcome &outcome, RunReport &report);

// Says the lines of `saying` in `report` in their order, each job's outcome `make(job)` gives
// said in its place (say_block); false, having said no more, once an output was closed.
template <class Make> bool say_file(FileSaying &saying, RunReport &report, Make &&make) {
  if (saying.read) report.file_read();
  for (FileSaying::Entry &entry : saying.entries) {
    if (entry.job == FileSaying::no_job) {
      report.say(std::move(entry.line));
      if (report.closed()) return false;
      continue;
    }
    BlockOutcome outcome = make(entry.job);
    if (!say_block(outcome, report)) return false;
  }
  return true;
}

struct ImportOutcome {
  int written = 0;
  int refused = 0;                    // blocks not written, or their target files not made
  int kept = 0;                       // blocks whose existing file was kept (-n)
  bool unreadable = false;            // the file could not be parsed
  std::vector<size_t> written_blocks; // the document's place of each written file's block
};

// Imports the CIF `bytes` on this thread alone: judged with `memo`, its blocks named and made one
// after the other, each said once its files are in place; `display` names it in messages and
// `stem` starts the output names. Stops after a block that could not be said (report.closed()).
ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         JudgingMemo &memo, RunReport &report);

} // namespace cif2rux
