// What a run of the importer says, as values without files: each line's kind and where it goes,
// the counts the lines make and the closing summary, the line of a structure file written or of
// a block refused, and a judged CIF's lines in their order with its structure blocks named. The
// program, the Python module and a page all say the same lines through these.
#pragma once

#include "cif_import/cif_import.h"
#include "cif_import/output_names.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cif2rux {

// What a line is, for the counts and for where it goes: standard output for `written` and
// `target_of_kept` (the target made of a kept structure file, counted by the targets alone).
// A note (a block or folder passed over) is counted nowhere, `passed_over` (a file that holds no
// structure) as such; both, as warnings, are left out by -q.
enum class LineKind {
  written,
  target_of_kept,
  warning,
  note,
  passed_over,
  refused,
  cannot_read,
  not_cif
};

struct ReportLine {
  LineKind kind;
  std::string text; // without its line end
};

struct RunCounts {
  int files = 0;       // files read (opened and parsed as CIF)
  int passed_over = 0; // of them: holding no structure
  int cannot_read = 0; // files (or folders) that could not be opened, searched or read
  int not_cif = 0;     // files read that are not CIF
  int written = 0;     // structure files put in place
  int targets = 0;     // target files made (-t)
  int kept = 0;        // existing structure files kept (-n)
  int refused = 0;     // blocks not written, or whose target file was not made or differs
  int warnings = 0;
};

// Whether a line of `kind` goes to standard output (else to standard error).
bool on_standard_output(LineKind kind);
// Whether -q leaves a line of `kind` out.
bool left_out_when_quiet(LineKind kind);
// Counts a line of `kind` in `counts` (whether said or left out).
void count_line(RunCounts &counts, LineKind kind);
// The summary line, without its end; `targets` (-t) adds the target files' count.
std::string summary_line(const RunCounts &counts, bool targets);
// 0 when every block was written (or kept), 1 when a block was refused or a file could not be
// read or is not CIF.
int exit_status(const RunCounts &counts);

// The path of the file `name` in the output folder `directory` as the lines say it (and as the
// program names it): the name alone in ".".
std::string output_path(const std::string &directory, const std::string &name);

// A structure block named in the run's order, whose files are to be made.
struct BlockJob {
  size_t index = 0;           // the block's place among the document's blocks
  std::string name;           // the structure file's name without ".RUX"
  std::string structure_text; // the structure file's bytes
  std::string display;        // the CIF as the lines name it
  std::string block_name;     // the block's name as the lines show it
  std::string line;           // the block's line for standard output, without " -> TARGET"
};

// The block's line once its target `target_path` is made beside its structure file.
std::string line_with_target(const BlockJob &job, const std::string &target_path);
// The line of a block whose files were refused for `reason`.
std::string refused_line(const BlockJob &job, const std::string &reason);

// What a judged file says, in its order: its lines, and among them its structure blocks, each a
// job whose outcome is said in its place.
struct FileSaying {
  static constexpr size_t no_job = ~size_t{0};
  struct Entry {
    ReportLine line;     // said as it is, when job is no_job
    size_t job = no_job; // else the job whose outcome is said here
  };
  bool read = false; // the file was read and parsed (the summary counts it)
  std::vector<Entry> entries;
  std::vector<BlockJob> jobs;
};

// What `verdict` says of its file (a fault, the note of a file without structure, each block's
// notes, warnings and refusal, in the blocks' order), its structure blocks named in `names` in
// the run's order, their files in the output folder `directory`; `stem` starts the output names.
// Takes the structure files' texts from `verdict`.
FileSaying name_blocks(CifVerdict &verdict, const std::string &display, const std::string &stem,
                       const std::string &directory, NameBook &names);

} // namespace cif2rux
