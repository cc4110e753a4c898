// tov2cif's message texts, one row each, in the order of the Message enumeration.
#include "cif_writing/messages.h"

namespace tov2cif {

namespace {

struct MessageRow {
  Message id;
  const char *text;
};

const MessageRow message_rows[] = {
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

} // namespace

std::string message_text(Message m, std::initializer_list<std::string_view> args) {
  const char *text = "";
  for (const MessageRow &row : message_rows)
    if (row.id == m) text = row.text;
  std::string out;
  const std::string_view *arg = args.begin();
  for (const char *c = text; *c != '\0'; ++c) {
    if (c[0] == '{' && c[1] == '}' && arg != args.end()) {
      out += *arg++;
      ++c;
    } else {
      out += *c;
    }
  }
  return out;
}

Note note(int line, Message m, std::initializer_list<std::string_view> args) {
  return {line, message_text(m, args)};
}

void refuse(int line, Message m, std::initializer_list<std::string_view> args) {
  throw Refusal{note(line, m, args)};
}

} // namespace tov2cif
