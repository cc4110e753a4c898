// Reads tov2cif's options in the habits of cif2rux's: "=" or a separate value, "--" ending the
// options.
#include "tov2cif/command_line.h"

#include <cstring>
#include <string_view>

namespace tov2cif {

const char usage_line[] = "usage: tov2cif [--show] [-o FILE] TARGET\n";

const char help_text[] =
    "usage: tov2cif [--show] [-o FILE] TARGET\n"
    "Writes the target file TARGET (.TOV, as rux2tov and cif2rux -t make it) as a CIF: the\n"
    "title, the cell, the whole operation list (the symmetry records widened by the centring\n"
    "vectors and, where centric, the inversion) and the atoms with their deviations as\n"
    "standard uncertainties.\n"
    "\n"
    "  -o, --output FILE  write into FILE (default: standard output)\n"
    "  -s, --show         list every record of TARGET with its fields' names instead\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version\n"
    "\n"
    "Exit status: 0 written (warnings say what could not be kept), 1 TARGET cannot be read,\n"
    "is no target file or holds a value a CIF cannot take, 2 usage or an output that cannot\n"
    "be written.\n";

namespace {

enum class Sets { output, show, help, version };
struct OptionRow {
  char letter;
  const char *name;
  Sets sets;
  bool takes_value;
};
const OptionRow option_rows[] = {
    {'o', "output", Sets::output, true},
    {'s', "show", Sets::show, false},
    {'h', "help", Sets::help, false},
    {'V', "version", Sets::version, false},
};

// Takes one option with its value (nullptr for none); false when the reading ends here.
bool take(CommandLine &line, const OptionRow &row, const std::string &as, const char *value) {
  switch (row.sets) {
  case Sets::output:
    if (*value == '\0') {
      line.action = CommandLine::Action::usage_error;
      line.fault = as + " needs a file";
      return false;
    }
    line.output = value;
    return true;
  case Sets::show:
    line.show = true;
    return true;
  case Sets::help:
    line.action = CommandLine::Action::help;
    return false;
  case Sets::version:
    line.action = CommandLine::Action::version;
    return false;
  }
  return true;
}

} // namespace

CommandLine read_command_line(int argc, const char *const *argv) {
  CommandLine line;
  auto fail = [&](std::string reason) {
    line.action = CommandLine::Action::usage_error;
    line.fault = std::move(reason);
    return line;
  };
  bool options_end = false;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (options_end || a[0] != '-' || a[1] == '\0') {
      if (++files > 1)
        return fail("more than one TARGET given (\"" + line.file + "\", \"" + a + "\")");
      line.file = a;
      continue;
    }
    if (std::strcmp(a, "--") == 0) {
      options_end = true;
      continue;
    }
    if (a[1] == '-') {
      const std::string_view whole(a + 2);
      const size_t equals = whole.find('=');
      const std::string as = "--" + std::string(whole.substr(0, equals));
      const OptionRow *row = nullptr;
      for (const OptionRow &r : option_rows)
        if (whole.substr(0, equals) == r.name) row = &r;
      if (row == nullptr) return fail("unknown option " + as);
      const char *value = nullptr;
      if (equals != std::string_view::npos) {
        if (!row->takes_value) return fail(as + " takes no value");
        value = a + 2 + equals + 1;
      } else if (row->takes_value) {
        if (i + 1 == argc) return fail(as + " needs a file");
        value = argv[++i];
      }
      if (!take(line, *row, as, value)) return line;
      continue;
    }
    // Short options bundle ("-so FILE", "-soFILE"): a value is the rest or the next argument.
    for (const char *c = a + 1; *c != '\0'; ++c) {
      const std::string as = std::string("-") + *c;
      const OptionRow *row = nullptr;
      for (const OptionRow &r : option_rows)
        if (*c == r.letter) row = &r;
      if (row == nullptr) return fail("unknown option " + as);
      const char *value = nullptr;
      if (row->takes_value) {
        if (c[1] != '\0')
          value = c + 1;
        else if (i + 1 < argc)
          value = argv[++i];
        else
          return fail(as + " needs a file");
      }
      if (!take(line, *row, as, value)) return line;
      if (value != nullptr) break;
    }
  }
  if (files == 0) return fail("no TARGET given");
  return line;
}

} // namespace tov2cif
