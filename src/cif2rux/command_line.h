// cif2rux's command line: the options and file arguments read into a plain record, and the
// output folder checked before any CIF is read.
#pragma once

#include <string>
#include <vector>

namespace cif2rux {

// What the command line asks for. The parser never prints or exits; the caller does.
struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  std::string fault;              // usage_error: the reason, one line without its end
  std::string directory = ".";    // -o DIR, without trailing slashes
  bool replace = false;           // -f: an existing structure file is replaced
  bool no_clobber = false;        // -n: an existing structure file is kept without a word
  bool tov = false;               // -t: each structure file is converted to its target file
  bool quiet = false;             // -q: no warnings and no summary
  int origin_choice = 0;          // --origin-choice: 1 or 2, 0 when not given
  int jobs = 0;                   // -j: 1 to most_jobs, 0 when not given
  std::vector<std::string> files; // the file and folder arguments in their order ("-": input)
};

// The most jobs -j takes, and how many a run takes without it: the processors online, at most
// default_jobs_cap (a folder's files are made one at a time by the system beyond that).
inline constexpr int most_jobs = 64;
inline constexpr int default_jobs_cap = 8;
int default_jobs();

// The usage line and the --help text, each ending in a line end.
extern const char usage_line[];
extern const char help_text[];

// Reads argv[1] to argv[argc - 1]. Options may come anywhere before "--"; short options bundle
// ("-ft", "-foDIR", "-fo DIR"); long options take their value as "--output DIR" or
// "--output=DIR". The first --help or --version ends the reading with that action; the first
// fault ends it with usage_error and its reason; no file argument is a fault too.
CommandLine read_command_line(int argc, const char *const *argv);

// Why structure files cannot be made in `directory`: "does not exist (create the folder first)",
// "is not a directory", "cannot be written: " and the system's reason, or "" when they can.
// Leaves nothing in the folder.
std::string output_folder_fault(const std::string &directory);

} // namespace cif2rux
