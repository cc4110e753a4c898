// The filling of the importer's messages chosen at run time, and the one way a block is refused.
#include "cif_import/messages.h"

#include <cstddef>

namespace cif2rux {

std::string message_text(Message m, std::initializer_list<std::string_view> args) {
  return rux::program_support::fill(rux::program_support::template_of(message_rows, m), args);
}

std::string counted_words(size_t n, std::string_view one, std::string_view more) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : more);
}

std::string first_names(const std::vector<std::string> &names) {
  constexpr size_t shown = 3;
  std::string said;
  for (size_t i = 0; i < names.size() && i < shown; ++i) said += (i ? ", " : "") + names[i];
  if (names.size() > shown) said += ", ...";
  return said;
}

Note note(int line, Message m, std::initializer_list<std::string_view> args) {
  return {line, message_text(m, args)};
}

void refuse(int line, Message m, std::initializer_list<std::string_view> args) {
  throw Refusal{note(line, m, args)};
}

} // namespace cif2rux
