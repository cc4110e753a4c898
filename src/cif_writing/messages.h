// tov2cif's messages: every refusal and warning text in one table, and the one way a target is
// refused.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tov2cif {

// One line of standard error about the target: the line of its record (0: the file as a whole)
// and what is said.
struct Note {
  int line = 0;
  std::string text;
};

enum class Message {
  // Refusals: the target cannot be written as a CIF.
  cannot_read,
  no_lattice_letter,
  operation_absent,
  rotation_range,
  translation_off_grid,
  atom_without_name,
  // Warnings: written, with what could not be kept said.
  cell_absent,
  coordinate_absent,
  deviation_absent,
  no_symmetry_records,
  operation_twice,
  title_characters,
  name_characters,
  title_starts_text_field,
  // The output.
  cannot_write,
};

// The text of `m` with its "{}" filled by `args` in order.
std::string message_text(Message m, std::initializer_list<std::string_view> args = {});

// A note of `m` at `line`.
Note note(int line, Message m, std::initializer_list<std::string_view> args = {});

// Thrown by refuse; the run catches it, says it and ends with status 1.
struct Refusal {
  Note note;
};

// Ends the writing of the CIF with the reason `m` at `line` of the target.
[[noreturn]] void refuse(int line, Message m, std::initializer_list<std::string_view> args = {});

} // namespace tov2cif
