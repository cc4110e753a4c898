// cif2rux's command line read into its record: every option form, bundles, "--", "-", and the
// faults that end the reading; the output folder's three faults.
#include "cif2rux/command_line.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace cif2rux {
namespace {

using Action = CommandLine::Action;

// Puts a program name in front, since the reading takes its arguments as main does, with argv[0]
// not an option. The pointers in argv lead into args, which is this function's own copy, and both
// go when it returns, so the record must not keep any of them. No null follows the last entry: the
// reading has to stop at the count.
CommandLine read(std::vector<std::string> args) {
  std::vector<const char *> argv{"cif2rux"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  return read_command_line(static_cast<int>(argv.size()), argv.data());
}

// The settings of a reading that runs, as one string, so that a row states them all.
std::string settings(const CommandLine &c) {
  // The folder is shown even when no -o was given: the row for a lone a.cif expects "o=.", the
  // current folder as the default. The flags follow in the fixed order f, n, t, q, whatever their
  // order among the arguments, so -qtn gives "o=. n t q".
  std::string s = "o=" + c.directory;
  if (c.replace) s += " f";
  if (c.no_clobber) s += " n";
  if (c.tov) s += " t";
  if (c.quiet) s += " q";
  // Zero stands for an option not given, here and for the jobs below, so a row that expects no "
  // origin=" or " j=" also checks that the field kept its zero.
  if (c.origin_choice != 0) s += " origin=" + std::to_string(c.origin_choice);
  if (c.jobs != 0) s += " j=" + std::to_string(c.jobs);
  // The brackets keep an empty name visible and neighbouring names apart: the argument "" gives
  // "o=. []", and files stay in the order given.
  for (const std::string &f : c.files) s += " [" + f + "]";
  return s;
}

// Arguments that must be read without a fault, and the exact string that settings() must give for
// them. A setting switched on by mistake fails the row as surely as one that is missing.
struct RunRow {
  std::vector<std::string> args;
  const char *settings;
};

// Rows that fix how values are split off. In -tfoout the letters t and f are flags, then o takes
// the rest, "out", as its folder; in -fo nothing is left, so the next argument is taken. A long
// option is cut at its first equals sign, so --output=a=b gives "a=b". Slashes at the end of a
// folder go, except that "/" stays itself, and the last -o wins. After the first "--" each
// argument is a file, even a second "--".
const RunRow run_rows[] = {
    {{"a.cif"}, "o=. [a.cif]"},
    {{"-o", "out", "a.cif"}, "o=out [a.cif]"},
    {{"-oout", "a.cif"}, "o=out [a.cif]"},
    {{"--output", "out", "a.cif"}, "o=out [a.cif]"},
    {{"--output=out", "a.cif"}, "o=out [a.cif]"},
    {{"--output=a=b", "a.cif"}, "o=a=b [a.cif]"},
    {{"-o", "out//", "a.cif"}, "o=out [a.cif]"},
    {{"-o", "/", "a.cif"}, "o=/ [a.cif]"},
    {{"-o", "-f", "a.cif"}, "o=-f [a.cif]"}, // a value is taken whatever it looks like
    {{"-o", "x", "-o", "y", "a.cif"}, "o=y [a.cif]"},
    {{"a.cif", "-f", "b.cif"}, "o=. f [a.cif] [b.cif]"},
    {{"--force", "a.cif"}, "o=. f [a.cif]"},
    {{"-n", "a.cif"}, "o=. n [a.cif]"},
    {{"--no-clobber", "a.cif"}, "o=. n [a.cif]"},
    {{"-t", "--tov", "a.cif"}, "o=. t [a.cif]"},
    {{"-q", "a.cif"}, "o=. q [a.cif]"},
    {{"--quiet", "a.cif"}, "o=. q [a.cif]"},
    {{"-ft", "a.cif"}, "o=. f t [a.cif]"},
    {{"-qtn", "a.cif"}, "o=. n t q [a.cif]"},
    {{"-fo", "out", "a.cif"}, "o=out f [a.cif]"},
    {{"-foout", "a.cif"}, "o=out f [a.cif]"},
    {{"-tfoout", "a.cif"}, "o=out f t [a.cif]"},
    {{"-ofq", "a.cif"}, "o=fq [a.cif]"}, // the rest of a bundle is the folder
    {{"--origin-choice", "1", "a.cif"}, "o=. origin=1 [a.cif]"},
    {{"--origin-choice=2", "a.cif"}, "o=. origin=2 [a.cif]"},
    {{"--", "-f", "--help", "-"}, "o=. [-f] [--help] [-]"},
    {{"-f", "--", "--"}, "o=. f [--]"},
    {{"-"}, "o=. [-]"},
    {{"-", "-"}, "o=. [-] [-]"},
    {{""}, "o=. []"},
    {{"dir/", "x.cif.gz"}, "o=. [dir/] [x.cif.gz]"},
    {{"-j", "1", "a.cif"}, "o=. j=1 [a.cif]"},
    {{"-j64", "a.cif"}, "o=. j=64 [a.cif]"},
    {{"--jobs", "8", "a.cif"}, "o=. j=8 [a.cif]"},
    {{"--jobs=08", "a.cif"}, "o=. j=8 [a.cif]"},
    {{"-tj", "3", "a.cif"}, "o=. t j=3 [a.cif]"},
};

// The action is checked before the settings, with the fault in its message, so a row refused by
// mistake shows the reason. A failed row does not stop the ones after it.
TEST(CommandLine, ReadsEveryFormOfTheOptions) {
  for (const RunRow &row : run_rows) {
    const CommandLine c = read(row.args);
    std::string shown;
    for (const std::string &a : row.args) shown += " '" + a + "'";
    // Quoted one by one, so that an empty argument or one with a space can be told apart in a
    // failure message.
    EXPECT_EQ(c.action, Action::run) << shown << ": " << c.fault;
    EXPECT_EQ(settings(c), row.settings) << shown;
  }
}

// Arguments that must not lead to a run: the action expected instead, and the whole fault text,
// which is empty for help and version.
struct StopRow {
  std::vector<std::string> args;
  Action action;
  const char *fault;
};

// Arguments are read from left to right and the first that ends the reading decides, so -x before
// --version is a fault and after it is not noticed. A fault names the option as it was typed, -o
// or --output, and from a bundle just the letter: -fx gives "unknown option -x". An empty folder
// counts as none given, while an empty number is quoted as a wrong value. The number of twenty
// nines is too large for 64 bits and must give the same fault as 65, not wrap round into the
// range.
const StopRow stop_rows[] = {
    {{"--help"}, Action::help, ""},
    {{"-h"}, Action::help, ""},
    {{"a.cif", "-fh"}, Action::help, ""},
    {{"-V"}, Action::version, ""},
    {{"--version", "-x"}, Action::version, ""}, // the first that ends the reading wins
    {{"-x", "--version"}, Action::usage_error, "unknown option -x"},
    {{}, Action::usage_error, "no FILE given"},
    {{"-f"}, Action::usage_error, "no FILE given"},
    {{"--"}, Action::usage_error, "no FILE given"},
    {{"-x", "a.cif"}, Action::usage_error, "unknown option -x"},
    {{"-fx", "a.cif"}, Action::usage_error, "unknown option -x"},
    {{"--forc", "a.cif"}, Action::usage_error, "unknown option --forc"},
    {{"--frobnicate=1", "a.cif"}, Action::usage_error, "unknown option --frobnicate"},
    {{"---", "a.cif"}, Action::usage_error, "unknown option ---"},
    {{"a.cif", "-o"}, Action::usage_error, "-o needs a directory"},
    {{"a.cif", "-fo"}, Action::usage_error, "-o needs a directory"},
    {{"a.cif", "--output"}, Action::usage_error, "--output needs a directory"},
    {{"--output=", "a.cif"}, Action::usage_error, "--output needs a directory"},
    {{"-o", "", "a.cif"}, Action::usage_error, "-o needs a directory"},
    {{"--force=yes", "a.cif"}, Action::usage_error, "--force takes no value"},
    {{"-f", "-n", "a.cif"}, Action::usage_error, "-f and -n exclude each other"},
    {{"--no-clobber", "-f", "a.cif"}, Action::usage_error, "-f and -n exclude each other"},
    {{"--origin-choice", "3", "a.cif"},
     Action::usage_error,
     "--origin-choice takes 1 or 2, not \"3\""},
    {{"--origin-choice=", "a.cif"}, Action::usage_error, "--origin-choice takes 1 or 2, not \"\""},
    {{"--origin-choice=12", "a.cif"},
     Action::usage_error,
     "--origin-choice takes 1 or 2, not \"12\""},
    {{"a.cif", "--origin-choice"}, Action::usage_error, "--origin-choice needs 1 or 2"},
    // The number of jobs: 1 to 64, digits only.
    {{"-j", "0", "a.cif"}, Action::usage_error, "-j takes a number from 1 to 64, not \"0\""},
    {{"-j", "65", "a.cif"}, Action::usage_error, "-j takes a number from 1 to 64, not \"65\""},
    {{"-j", "-1", "a.cif"}, Action::usage_error, "-j takes a number from 1 to 64, not \"-1\""},
    {{"-j", "x", "a.cif"}, Action::usage_error, "-j takes a number from 1 to 64, not \"x\""},
    {{"-j", "4x", "a.cif"}, Action::usage_error, "-j takes a number from 1 to 64, not \"4x\""},
    {{"-j", "+4", "a.cif"}, Action::usage_error, "-j takes a number from 1 to 64, not \"+4\""},
    {{"--jobs=", "a.cif"}, Action::usage_error, "--jobs takes a number from 1 to 64, not \"\""},
    {{"--jobs=99999999999999999999", "a.cif"},
     Action::usage_error,
     "--jobs takes a number from 1 to 64, not \"99999999999999999999\""},
    {{"a.cif", "-j"}, Action::usage_error, "-j needs a number of jobs"},
};

// Both fields are compared in each row, so help or version with a stray fault text fails too.
TEST(CommandLine, StopsAtHelpVersionAndFaults) {
  for (const StopRow &row : stop_rows) {
    const CommandLine c = read(row.args);
    std::string shown;
    for (const std::string &a : row.args) shown += " '" + a + "'";
    EXPECT_EQ(c.action, row.action) << shown;
    EXPECT_EQ(c.fault, row.fault) << shown;
  }
}

TEST(CommandLine, TheUsageLineAndHelpNameEveryOption) {
  const std::string help = help_text;
  // The first line is taken with its newline, so usage_line must end in one as well. If the help
  // had no newline at all, npos + 1 would wrap to 0 and an empty string would be compared.
  EXPECT_EQ(help.substr(0, help.find('\n') + 1), usage_line);
  // Each entry is looked for as one piece, short form, long form and value together, so a change
  // to the spacing or the order within the help has to be made here too.
  for (const char *option : {"-o, --output DIR", "-f, --force", "-n, --no-clobber", "-t, --tov",
                             "-q, --quiet", "--origin-choice 1|2", "-h, --help", "-V, --version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

using Scratch = rux::test::ScratchFolder;

TEST(OutputFolder, SaysWhyItCannotBeWritten) {
  Scratch s;
  fs::create_directory(s.path() / "out");
  // The stream is a temporary, closed at the end of this statement, so the file is in place before
  // the checks below.
  std::ofstream(s.path() / "file") << "x";
  // An empty string means that the folder can be used.
  EXPECT_EQ(output_folder_fault((s.path() / "out").string()), "");
  EXPECT_EQ(output_folder_fault((s.path() / "missing").string()),
            "does not exist (create the folder first)");
  // Here the path runs through a regular file, which the system reports differently from a missing
  // name; the answer expected is nevertheless the one for a missing folder.
  EXPECT_EQ(output_folder_fault((s.path() / "file" / "below").string()),
            "does not exist (create the folder first)");
  EXPECT_EQ(output_folder_fault((s.path() / "file").string()), "is not a directory");
  EXPECT_TRUE(fs::is_empty(s.path() / "out")); // the check leaves nothing
}

// Needs a folder that really refuses new files, which mode bits alone do not ensure for a
// privileged user; hence the helper that reports whether it succeeded.
TEST(OutputFolder, SaysWhenItCannotBeWritten) {
  Scratch s;
  const fs::path dir = s.path() / "locked";
  fs::create_directory(dir);
  if (!rux::test::make_unwritable(dir.string())) {
    // Undone even after a failed attempt, which may have changed something, and before the skip,
    // because GTEST_SKIP returns from the test at once.
    rux::test::make_writable(dir.string());
    GTEST_SKIP() << "no way to make a folder unwritable here";
  }
  // The answer is kept and the folder unlocked before anything is checked, so that the folder is
  // writable again by the time s goes out of scope, whatever the outcome.
  const std::string fault = output_folder_fault(dir.string());
  rux::test::make_writable(dir.string());
  // With the system's reason: permission denied, or the folder's own flags.
  EXPECT_TRUE(fault == "cannot be written: Permission denied" ||
              fault == "cannot be written: Operation not permitted")
      << fault;
}

} // namespace
} // namespace cif2rux
