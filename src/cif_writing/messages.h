// tov2cif's messages: every refusal and warning text in one table, and the one way a target is
// refused.
#pragma once

#include "program_support/message_template.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tov2cif {

// One line of standard error about the target: the line of the input when known (0 otherwise) and
// what is said.
using rux::program_support::Note;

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

// The template of each message, one row each in the order of the enumeration.
inline constexpr rux::program_support::MessageRow<Message> message_rows[] = {
    {Message::cannot_read, "cannot read: {}"},
    {Message::no_lattice_letter,
     "the centring vectors are those of no lattice letter (P, A, B, C, I, F, R)"},
    {Message::operation_absent, "symmetry record {}: {} is asterisks"},
    {Message::rotation_range,
     "symmetry record {}: {} is {}, where a rotation element is an integer from -9 to 9"},
    {Message::translation_off_grid,
     "symmetry record {}: {} is {}, which is no multiple of 1/24 (to six decimals)"},
    {Message::atom_without_name, "atom record {} has no name"},
    {Message::cell_absent, "warning: the cell's {} is asterisks: written as ?"},
    {Message::coordinate_absent, "warning: atom {}: {} is asterisks: written as ?"},
    {Message::deviation_absent,
     "warning: atom {}: the deviation of {} is asterisks: {} written without its uncertainty"},
    {Message::no_symmetry_records,
     "warning: no symmetry records: the operation list holds x,y,z and what the centring and "
     "centre give"},
    {Message::operation_twice,
     "warning: operation {} comes from the symmetry records more than once: written once"},
    {Message::title_characters,
     "warning: the title's characters outside printable ASCII are written as ?"},
    {Message::name_characters,
     "warning: atom {}: the characters of its name outside printable ASCII are written as ?"},
    {Message::title_starts_text_field,
     "warning: the title starts with ';' and holds both quotes before blanks: written after a "
     "blank"},
    {Message::cannot_write, "cannot write: {}"},
};
static_assert(rux::program_support::rows_in_order(message_rows), "rows in the enumeration's order");

// The text of `m` with its "{}" filled by `args` in order, for a message chosen at run time.
std::string message_text(Message m, std::initializer_list<std::string_view> args = {});

// The same for a message named when compiled, with as many values as its template has places
// (checked then).
template <Message m, class... Values> std::string message_text(const Values &...values) {
  return rux::program_support::checked_text<message_rows, m>(values...);
}

// A note of `m` at `line`.
Note note(int line, Message m, std::initializer_list<std::string_view> args = {});
template <Message m, class... Values> Note note(int line, const Values &...values) {
  return {line, message_text<m>(values...)};
}

// Thrown by refuse; the run catches it, says it and ends with status 1.
using rux::program_support::Refusal;

// Ends the writing of the CIF with the reason `m` at `line` of the target.
[[noreturn]] void refuse(int line, Message m, std::initializer_list<std::string_view> args = {});
template <Message m, class... Values> [[noreturn]] void refuse(int line, const Values &...values) {
  throw Refusal{note<m>(line, values...)};
}

} // namespace tov2cif
