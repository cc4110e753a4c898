// cif2rux's options, read in the habits that program_support/options.h keeps, and the output
// folder's check.
#include "cif2rux/command_line.h"

#include "platform/platform.h"
#include "program_support/options.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace cif2rux {

// Turns the argument list into a CommandLine and tests whether the output folder can be written.
// read_command_line hands the option table to read_options, which calls back into take for an
// option and into a small lambda for a file name; both fill the same CommandLine. The outcome
// travels in its action field: run, help, version, or usage_error with the reason in fault. Checks
// that involve several arguments wait until all have been read. The folder check is separate and
// reports its result as text, empty when there is no fault.
const char usage_line[] =
    "usage: cif2rux [-f | -n] [-t] [-q] [-j N] [-o DIR] [--origin-choice 1|2] FILE|DIR...\n";

// The synopsis repeats usage_line, and the limits 64 and 8 are written out here while the code
// uses most_jobs and default_jobs_cap, so each pair has to change together.
const char help_text[] =
    "usage: cif2rux [-f | -n] [-t] [-q] [-j N] [-o DIR] [--origin-choice 1|2] FILE|DIR...\n"
    "Writes one structure file DIR/NAME.RUX for every data block of every CIF FILE that\n"
    "holds a cell and atom sites (\"-\" reads standard input, FILE.gz is read through gzip).\n"
    "A folder is searched, subfolders included, for files ending in .cif or .cif.gz.\n"
    "\n"
    "  -o, --output DIR         write into DIR (default: the current directory)\n"
    "  -f, --force              replace existing structure files\n"
    "  -n, --no-clobber         keep existing structure files that hold what this run\n"
    "                           would write; with -t make their missing target files\n"
    "                           (neither -f nor -n: keep them and refuse the block)\n"
    "  -t, --tov                convert each structure file to its target file DIR/NAME.TOV\n"
    "  -q, --quiet              leave out the warnings and the summary\n"
    "  -j, --jobs N             judge and convert on N threads, 1 to 64 (default: the\n"
    "                           processors, at most 8); the output is the same for any N\n"
    "      --origin-choice 1|2  the origin for a symbol that has two and nothing else says which\n"
    "  -h, --help               show this text\n"
    "  -V, --version            show the version\n"
    "\n"
    "At the end a summary line on standard error counts the files read and passed over,\n"
    "the files unreadable, the files written and kept, the blocks refused and the warnings.\n"
    "Exit status: 0 every block written (or kept with -n), 1 a block refused or a file that\n"
    "cannot be read or is not CIF, 2 usage or an output folder that cannot be written;\n"
    "130, 143, 129, 131 after SIGINT, SIGTERM, SIGHUP, SIGQUIT, which leave no partly\n"
    "written file; 141 (SIGPIPE) when the reader of the output has gone.\n";

namespace {

// The options, one row each: short letter (0: none), long name, and what it sets.
enum class Sets { output, force, no_clobber, tov, quiet, jobs, origin_choice, help, version };
struct OptionRow {
  char letter;
  const char *name;
  Sets sets;
  const char *value; // what the value is called in a fault, nullptr: no value taken
};
// A new option needs a row here, a Sets value and a case in take. The last column must be filled
// for an option whose case reads its value, since take dereferences it without a null test.
const OptionRow option_rows[] = {
    {'o', "output", Sets::output, "a directory"},
    {'f', "force", Sets::force, nullptr},
    {'n', "no-clobber", Sets::no_clobber, nullptr},
    {'t', "tov", Sets::tov, nullptr},
    {'q', "quiet", Sets::quiet, nullptr},
    {'j', "jobs", Sets::jobs, "a number of jobs"},
    {0, "origin-choice", Sets::origin_choice, "1 or 2"},
    {'h', "help", Sets::help, nullptr},
    {'V', "version", Sets::version, nullptr},
};

// Takes one option, given as `as` ("-o", "--output"), with its value (nullptr for none); false
// when the reading ends here.
bool take(CommandLine &line, const OptionRow &row, const std::string &as, const char *value) {
  auto fail = [&](std::string reason) {
    line.action = CommandLine::Action::usage_error;
    line.fault = std::move(reason);
    return false;
  };
  switch (row.sets) {
  case Sets::output:
    if (*value == '\0') return fail(as + " needs a directory");
    // Trailing slashes go, but one character always stays so that the root survives: "out//"
    // becomes "out" and "/" stays "/".
    line.directory = value;
    while (line.directory.size() > 1 && line.directory.back() == '/') line.directory.pop_back();
    return true;
  case Sets::force:
    line.replace = true;
    return true;
  case Sets::no_clobber:
    line.no_clobber = true;
    return true;
  case Sets::tov:
    line.tov = true;
    return true;
  case Sets::quiet:
    line.quiet = true;
    return true;
  case Sets::jobs: {
    int n = 0;
    // Any non-digit sets n past the limit, which ends the loop and fails the range check below.
    // Stopping there also keeps long digit strings from overflowing. With a limit of 64, "12x"
    // goes 1, 12, 65 and is refused, "100" stops at 100, and an empty value leaves 0, refused too.
    for (const char *c = value; *c != '\0' && n <= most_jobs; ++c)
      n = *c >= '0' && *c <= '9' ? n * 10 + (*c - '0') : most_jobs + 1;
    if (n < 1 || n > most_jobs)
      return fail(as + " takes a number from 1 to " + std::to_string(most_jobs) + ", not \"" +
                  value + "\"");
    line.jobs = n;
    return true;
  }
  case Sets::origin_choice:
    if (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0)
      return fail(as + " takes 1 or 2, not \"" + value + "\"");
    // The comparison above leaves just "1" or "2", so one digit is the whole number.
    line.origin_choice = value[0] - '0';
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
  const std::string fault = rux::program_support::read_options(
      argc, argv, option_rows,
      [&](const OptionRow &row, const std::string &as, const char *value) {
        return take(line, row, as, value);
      },
      [&](const char *file) {
        line.files.push_back(file);
        return true;
      });
  if (!fault.empty()) return fail(fault);
  // Help and version leave before the checks below, so -h works without a FILE.
  if (line.action != CommandLine::Action::run) return line;
  // Tested after the reading, so the order of the two options does not matter.
  if (line.replace && line.no_clobber) return fail("-f and -n exclude each other");
  if (line.files.empty()) return fail("no FILE given");
  return line;
}

int default_jobs() { return std::min(rux::platform::processors_online(), default_jobs_cap); }

std::string output_folder_fault(const std::string &directory) {
  namespace pf = rux::platform;
  // Reads the system's last error, so it must be called before another platform call can replace
  // it.
  auto reason = [] { return std::string(pf::error_text(pf::last_system_error())); };
  pf::FileInfo info;
  if (const pf::IoError e = pf::path_info_at(pf::current_directory, directory.c_str(), info);
      e != pf::IoError::none)
    return e == pf::IoError::not_found ? "does not exist (create the folder first)" : reason();
  if (!info.directory) return "is not a directory";
  // A nameless file made and dropped at once asks the file system itself, whoever runs this;
  // where it cannot make one, the permissions are asked instead.
  const pf::OpenResult nameless =
      pf::create_nameless_file_at(pf::current_directory, directory.c_str());
  if (nameless.error == pf::IoError::none) {
    (void)pf::close_file(nameless.handle);
    return "";
  }
  // A denial is final; other errors go on to the named probe.
  if (nameless.error == pf::IoError::access_denied) return "cannot be written: " + reason();
  // A file system without nameless files: a named one, made and removed at once (the
  // permissions alone would pass a folder such as /proc for root).
  const std::string probe = directory + "/.cif2rux-probe-" + std::to_string(pf::process_id());
  const pf::OpenResult named = pf::open_file(probe.c_str(), pf::OpenMode::write, true, true);
  // A name already present counts as no fault, and returning here leaves that file alone, as this
  // call did not make it.
  if (named.error != pf::IoError::none)
    return named.error == pf::IoError::exists ? "" : "cannot be written: " + reason();
  (void)pf::close_file(named.handle);
  (void)pf::delete_file_at(pf::current_directory, probe.c_str());
  return "";
}

} // namespace cif2rux
