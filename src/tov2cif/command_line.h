// tov2cif's command line: the options and the target file's name read into a plain record.
#pragma once

#include <string>

namespace tov2cif {

// What the command line asks for. The parser never prints or exits; the caller does.
struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  std::string fault;  // usage_error: the reason, one line without its end
  std::string output; // -o FILE, empty: standard output
  bool show = false;  // --show: the records labelled instead of the CIF
  std::string file;   // the target file
};

// The usage line and the --help text, each ending in a line end.
extern const char usage_line[];
extern const char help_text[];

// Reads argv[1] to argv[argc - 1]. Options may come anywhere before "--"; a long option takes its
// value as "--output FILE" or "--output=FILE", a short one as "-o FILE" or "-oFILE". The first
// --help or --version ends the reading with that action; the first fault ends it with
// usage_error and its reason; exactly one file argument is wanted.
CommandLine read_command_line(int argc, const char *const *argv);

} // namespace tov2cif
