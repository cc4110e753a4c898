// The filling of tov2cif's messages chosen at run time, and the one way a target is refused.
#include "cif_writing/messages.h"

namespace tov2cif {

std::string message_text(Message m, std::initializer_list<std::string_view> args) {
  return rux::program_support::fill(rux::program_support::template_of(message_rows, m), args);
}

Note note(int line, Message m, std::initializer_list<std::string_view> args) {
  return {line, message_text(m, args)};
}

void refuse(int line, Message m, std::initializer_list<std::string_view> args) {
  throw Refusal{note(line, m, args)};
}

} // namespace tov2cif
