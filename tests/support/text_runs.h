// Whole runs for comparing the run in memory with the run in a folder: their outcomes, the inputs
// of every case folder and of the generator, and the two runs themselves.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace rux::test {

// What a whole run gives: its status, the target's bytes (what the run left of it; "" when it made
// none), and its console and error texts.
struct TextOutcome {
  int status = -1;
  std::string target;
  std::string console;
  std::string errors;
  bool operator==(const TextOutcome &) const = default;
};
std::ostream &operator<<(std::ostream &out, const TextOutcome &o);

// A structure file and the reply that names it (without its line end).
struct TextInput {
  std::string label;
  std::string structure;
  std::string name;
};

// The case folders of tests/cases whose one structure file is the one their reply names (every
// case but those that name a file that is not there).
std::vector<TextInput> case_inputs();
// Structure files of the generator (bench/tools) of several shapes: sizes across the buffers'
// ends, every lattice letter and centre mark, more atoms than the header counts, line ends CR LF
// and LF, the lines grouped. `largest` bounds the atoms.
std::vector<TextInput> generated_inputs(int largest);

// The run in memory: rux::convert_text.
TextOutcome memory_run(const TextInput &input);
// The run in a folder of its own beside the current directory's (rux::convert_in_directory, its
// console and errors caught in files): the structure file laid down under the name the reply
// names, and the target taken as the one file the run adds. Callable from several threads.
TextOutcome folder_run(const TextInput &input);
// The same in the folder `folder`, shared with other runs: the target is `target_name` there.
TextOutcome folder_run_in(const std::string &folder, const TextInput &input,
                          const std::string &target_name);

// The name the run in memory gives the structure file for `name`: NAME.RUX, or NAME with a ".".
std::string structure_name(const std::string &name);

} // namespace rux::test
