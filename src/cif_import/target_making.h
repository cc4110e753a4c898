// The target file of a structure file (cif2rux -t, the page): the conversion's whole run on its
// text in memory, as rux2tov makes it, and what a run that does not end with status 0 said, for
// the block's one message.
#pragma once

#include <string>

namespace cif2rux {

// How the conversion of one structure file ended: its exit status, the target's bytes (complete,
// or as far as a failed run got), and what it said (its stop text or error report on one line;
// nothing for the plain stop).
struct TargetRun {
  int status = 0;
  std::string target;
  std::string said;
};

// Converts `structure_text`, the structure file `name`.RUX, as `printf 'NAME\n' | rux2tov` would
// in a folder of its own. Reads and writes no file; callable from several threads at once.
TargetRun make_target(const std::string &structure_text, const std::string &name);

// The refusal of the block whose target `run` did not make whole (a status other than 0), the
// target shown as `target_path`: "PATH: the conversion ended with status N[: what it said]".
std::string conversion_failure(const TargetRun &run, const std::string &target_path);

} // namespace cif2rux
