// The command line read in the usual habits, the same for every program: short options bundled
// ("-ft", "-foDIR", "-fo DIR"), long ones with "=" or a separate value ("--output=DIR",
// "--output DIR"), "--" ending the options, "-" an argument (standard input). What the options
// mean stays the program's own.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace rux::program_support {

// Reads argv[1] to argv[argc - 1] against `rows`, a program's table of options: each row has
// `letter` (its short form, 0 for none), `name` (its long form) and `value` (what its value is
// called in a fault, "a directory", or nullptr for an option that takes none). Each option met
// goes to `take(row, as, value)`, `as` as it was written ("-o", "--output"), `value` nullptr for
// none; each other argument to `argument(text)`. Either returning false ends the reading, and
// so does the first fault. Returns "" or the fault: "unknown option X", "X takes no value" or
// "X needs " and the value's name.
template <class Row, size_t N, class Take, class Argument>
std::string read_options(int argc, const char *const *argv, const Row (&rows)[N], Take &&take,
                         Argument &&argument) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (options_end || a[0] != '-' || a[1] == '\0') {
      if (!argument(a)) return "";
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      options_end = true;
      continue;
    }
    if (a[1] == '-') {
      const std::string_view whole(a + 2);
      const size_t equals = whole.find('=');
      const std::string_view name = whole.substr(0, equals);
      const std::string as = "--" + std::string(name);
      const Row *row = nullptr;
      for (const Row &r : rows)
        if (name == r.name) row = &r;
      if (row == nullptr) return "unknown option " + as;
      const char *value = nullptr;
      if (equals != std::string_view::npos) {
        if (row->value == nullptr) return as + " takes no value";
        value = a + 2 + equals + 1;
      } else if (row->value != nullptr) {
        if (i + 1 == argc) return as + " needs " + row->value;
        value = argv[++i];
      }
      if (!take(*row, as, value)) return "";
      continue;
    }
    for (const char *c = a + 1; *c != '\0'; ++c) {
      const std::string as = std::string("-") + *c;
      const Row *row = nullptr;
      for (const Row &r : rows)
        if (r.letter != 0 && r.letter == *c) row = &r;
      if (row == nullptr) return "unknown option " + as;
      const char *value = nullptr;
      if (row->value != nullptr) {
        // The rest of the bundle is the value, or else the next argument.
        if (c[1] != '\0')
          value = c + 1;
        else if (i + 1 < argc)
          value = argv[++i];
        else
          return as + " needs " + row->value;
      }
      if (!take(*row, as, value)) return "";
      if (value != nullptr) break;
    }
  }
  return "";
}

} // namespace rux::program_support
