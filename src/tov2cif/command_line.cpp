// tov2cif's options, read in the habits that program_support/options.h keeps (cif2rux's too).
#include "tov2cif/command_line.h"

#include "program_support/options.h"

namespace tov2cif {

// The same words open help_text, so a change to the options has to be made in both.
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

// Names the part of CommandLine that an option changes. A new option needs a value here, a row in
// option_rows and a case in take.
enum class Sets { output, show, help, version };
struct OptionRow {
  char letter;
  const char *name;
  Sets sets;
  const char *value; // what the value is called in a fault, nullptr: no value taken
};
const OptionRow option_rows[] = {
    {'o', "output", Sets::output, "a file"},
    {'s', "show", Sets::show, nullptr},
    {'h', "help", Sets::help, nullptr},
    {'V', "version", Sets::version, nullptr},
};

// Takes one option with its value (nullptr for none); false when the reading ends here.
bool take(CommandLine &line, const OptionRow &row, const std::string &as, const char *value) {
  switch (row.sets) {
  case Sets::output:
    // Reading *value relies on the row's value text being set, so that a value is handed over. An
    // empty name is refused because an empty output stands for standard output.
    if (*value == '\0') {
      line.action = CommandLine::Action::usage_error;
      line.fault = as + " needs a file";
      return false;
    }
    // A repeated -o overwrites the earlier name, so the last one counts.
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
  // Overwrites whatever action was set so far and returns a copy of line, so a caller can return
  // its result directly.
  auto fail = [&](std::string reason) {
    line.action = CommandLine::Action::usage_error;
    line.fault = std::move(reason);
    return line;
  };
  int files = 0;
  // Kept outside the callback, which can only answer true or false.
  std::string second; // the fault of a second file argument
  const std::string fault = rux::program_support::read_options(
      argc, argv, option_rows,
      [&](const OptionRow &row, const std::string &as, const char *value) {
        return take(line, row, as, value);
      },
      [&](const char *file) {
        // Counts before testing: for "a.TOV b.TOV" the first call makes 1 and stores a.TOV, the
        // second makes 2 and stops, with line.file still holding a.TOV for the message.
        if (++files > 1) {
          second = "more than one TARGET given (\"" + line.file + "\", \"" + file + "\")";
          return false;
        }
        line.file = file;
        return true;
      });
  if (!fault.empty()) return fail(fault);
  if (!second.empty()) return fail(second);
  // Returns help, version or the fault that take has already stored. It has to come before the
  // count of files, or "tov2cif --help" would be refused for having no TARGET.
  if (line.action != CommandLine::Action::run) return line;
  if (files == 0) return fail("no TARGET given");
  return line;
}

} // namespace tov2cif
