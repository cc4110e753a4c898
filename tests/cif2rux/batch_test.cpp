// cif2rux as a batch through the real binary: signals at a point where it waits, a second run
// with -n, the output folder's faults before any CIF is read, and the option forms.
#include "support/files.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace cif2rux::test {
namespace {

const fs::path cases_root = fs::path(RUX_SOURCE_DIR) / "tests" / "cif2rux" / "cases";
const std::string good_cif =
    rux::test::read_file((cases_root / "existing-file/in/good.cif").string());
const std::string good_line =
    ": 1 site, centre mark N, lattice letter P, 1 symmetry line (good.cif, block good)";

using Scratch = rux::test::ScratchFolder;

// Every entry under `dir`, hidden ones and FIFOs included, as relative paths.
std::set<std::string> entries(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  return names;
}

rux::test::RunOutcome cif2rux(const Scratch &s, std::vector<std::string> arguments,
                              const std::string &input = "") {
  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.directory = s.path().string();
  run.arguments = std::move(arguments);
  run.input = input;
  return rux::test::run_binary(run);
}

// The process's state letter in /proc: 'S' while it sleeps in a call that blocks.
char state_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// A FIFO of one page as a target file, opened by the test and never read: the conversion that
// writes it waits once the page is full. The reader's handle, or -1.
int unread_target(const std::string &path) {
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader >= 0 && fcntl(reader, F_SETPIPE_SZ, 4096) < 0) {
    close(reader);
    return -1;
  }
  return reader;
}

// cif2rux in `s` with `arguments`, sent `sig` once `ready()` holds while it sleeps in a call that
// blocks (the test holds the point it waits at).
rux::test::RunOutcome signalled(const Scratch &s, std::vector<std::string> arguments, int sig,
                                const std::function<bool()> &ready) {
  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.directory = s.path().string();
  run.arguments = std::move(arguments);
  int pid = 0;
  run.before_start = [&](int id) { pid = id; };
  run.wait_until = [&](const std::string &) { return ready() && state_of(pid) == 'S'; };
  run.signal = sig;
  return rux::test::run_binary(run);
}

const int stopping_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A FIFO named as the second CIF: cif2rux writes the first file, says so, and waits to read the
// FIFO; the signal then ends it with nothing half-written and the log matching the disk.
TEST(Batch, ASignalWhileWaitingLeavesTheLogMatchingTheDisk) {
  for (const bool tov : {false, true})
    for (const int sig : stopping_signals) {
      Scratch s;
      rux::test::write_file(s.at("good.cif"), good_cif);
      ASSERT_EQ(mkfifo(s.at("wait.cif").c_str(), 0600), 0);
      rux::test::BinaryRun run;
      run.program = CIF2RUX_BINARY;
      run.directory = s.path().string();
      run.arguments = {"good.cif", "wait.cif"};
      if (tov) run.arguments.insert(run.arguments.begin(), "-t");
      // Struck once the first line is out and the run waits on the FIFO.
      int pid = 0;
      run.before_start = [&](int id) { pid = id; };
      run.wait_until = [&](const std::string &out) {
        return out.find('\n') != std::string::npos && state_of(pid) == 'S';
      };
      run.signal = sig;
      const rux::test::RunOutcome r = rux::test::run_binary(run);
      const std::string shown = std::string(strsignal(sig)) + (tov ? " with -t" : "");
      EXPECT_TRUE(r.waited) << shown;
      EXPECT_EQ(r.signal, sig) << shown;
      EXPECT_EQ(r.out, "good.RUX" + good_line + (tov ? " -> good.TOV" : "") + "\n") << shown;
      // No summary, as the run did not end by itself, but how far it got.
      EXPECT_EQ(r.err, "cif2rux: interrupted at file 2 of 2 (wait.cif): the lines above say what "
                       "is in place; the same command with -n finishes the run\n")
          << shown;
      std::set<std::string> left = {"good.cif", "wait.cif", "good.RUX"};
      if (tov) left.insert("good.TOV");
      EXPECT_EQ(entries(s.path()), left) << shown;
    }
}

// The good CIF with `sites` sites.
std::string cif_of_sites(int sites) {
  std::string cif = good_cif.substr(0, good_cif.find("M1 "));
  for (int n = 1; n <= sites; ++n) cif += "M" + std::to_string(n) + " 0.1 0.2 0.3\n";
  return cif;
}

// The target file is a FIFO of one page that the test opens and never reads: the conversion
// waits to write the rest of it. The signal then removes the target being made, the run's
// scratch files and the structure file, which the log has not said yet.
TEST(Batch, ASignalWhileMakingATargetLeavesNeitherFile) {
  for (const int sig : stopping_signals) {
    Scratch s;
    rux::test::write_file(s.at("many.cif"), cif_of_sites(100));
    fs::create_directory(s.path() / "out");
    const int reader = unread_target(s.at("out/many.TOV"));
    ASSERT_GE(reader, 0);
    const rux::test::RunOutcome r = signalled(s, {"-t", "-o", "out", "many.cif"}, sig, [&] {
      return fs::exists(s.path() / "out/many.RUX");
    });
    close(reader);
    EXPECT_TRUE(r.waited) << strsignal(sig);
    EXPECT_EQ(r.signal, sig) << strsignal(sig);
    EXPECT_EQ(r.out, "") << strsignal(sig);
    EXPECT_EQ(entries(s.path()), (std::set<std::string>{"many.cif", "out"})) << strsignal(sig);
  }
}

// As above, with a second CIF whose target a second worker makes meanwhile, in its own folder,
// and moves beside its structure file: the line of neither block is said (the first waits), so
// the signal removes all four files, and the workers' folders.
TEST(Batch, ASignalLeavesNoFileTheLogHasNotSaid) {
  if (sysconf(_SC_NPROCESSORS_ONLN) < 3) GTEST_SKIP() << "one worker or none here";
  Scratch s;
  rux::test::write_file(s.at("many.cif"), cif_of_sites(100));
  rux::test::write_file(s.at("good.cif"), good_cif);
  fs::create_directory(s.path() / "out");
  const int reader = unread_target(s.at("out/many.TOV"));
  ASSERT_GE(reader, 0);
  const rux::test::RunOutcome r = signalled(s, {"-t", "-o", "out", "many.cif", "good.cif"}, SIGTERM,
                                            [&] { return fs::exists(s.path() / "out/good.TOV"); });
  close(reader);
  EXPECT_TRUE(r.waited);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(entries(s.path()), (std::set<std::string>{"good.cif", "many.cif", "out"}));
}

// As above, with so many blocks behind the waiting one that the run reaches its most blocks in
// flight and waits for the oldest before placing another: every file placed is still one the
// signal removes, the last one included.
TEST(Batch, ASignalWithTheMostBlocksInFlightLeavesNoFileTheLogHasNotSaid) {
  Scratch s;
  rux::test::write_file(s.at("many.cif"), cif_of_sites(100));
  std::vector<std::string> arguments{"-t", "-o", "out", "many.cif"};
  for (int n = 1; n <= 80; ++n) {
    const std::string name = "good" + std::to_string(n) + ".cif";
    rux::test::write_file(s.at(name), good_cif);
    arguments.push_back(name);
  }
  fs::create_directory(s.path() / "out");
  const int reader = unread_target(s.at("out/many.TOV"));
  ASSERT_GE(reader, 0);
  // The run waits once the blocks in flight fill up: many and at least a few dozen behind it.
  const rux::test::RunOutcome r = signalled(s, arguments, SIGINT, [&] {
    int placed = 0;
    for (const auto &e : fs::directory_iterator(s.path() / "out"))
      placed += e.path().extension() == ".RUX";
    return placed >= 40;
  });
  close(reader);
  EXPECT_TRUE(r.waited);
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(entries(s.path() / "out"), std::set<std::string>{});
}

// A folder where the target file goes: the conversion fails, the block is refused with its
// error report, and the structure file stays, said on standard output.
TEST(Batch, AFailedConversionRefusesTheBlockAndKeepsItsStructureFile) {
  Scratch s;
  rux::test::write_file(s.at("good.cif"), good_cif);
  rux::test::write_file(s.at("quartz.cif"),
                        rux::test::read_file((cases_root / "quartz/in/quartz.cif").string()));
  fs::create_directory(s.path() / "good.TOV");
  const rux::test::RunOutcome r = cif2rux(s, {"-t", "good.cif", "quartz.cif"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "good.RUX" + good_line +
                       "\nquartz.RUX: 2 sites, centre mark N, lattice letter P, 6 symmetry lines "
                       "(quartz.cif, block quartz) -> quartz.TOV\n");
  // The conversion's error report on one line; its code and text are the conversion's own.
  const std::string said = "good.cif: block good: good.TOV: the conversion ended with status 1: "
                           "run-time error F6";
  EXPECT_EQ(r.err.substr(0, said.size()), said);
  const std::string report = r.err.substr(0, r.err.find('\n'));
  EXPECT_NE(report.find(": OPEN(good.TOV) - "), std::string::npos) << report;
  EXPECT_EQ(r.err.substr(report.size() + 1),
            "cif2rux: 2 files read, 0 passed over (no structure); 0 files unreadable (0 cannot be "
            "read, 0 not CIF); 2 structure files and 1 target file written, 0 kept; 1 block "
            "refused; 0 warnings\n");
  EXPECT_EQ(entries(s.path()), (std::set<std::string>{"good.cif", "good.RUX", "good.TOV",
                                                      "quartz.cif", "quartz.RUX", "quartz.TOV"}));
}

// -t's workers are a speed path: the conversions made in cif2rux's own process must give the same
// files, lines and status. Every fixture CIF, refused blocks and failed conversions among them.
TEST(Batch, TheWorkersMakeWhatTheProcessItselfMakes) {
  std::vector<std::string> cifs;
  for (const auto &e : fs::recursive_directory_iterator(cases_root))
    if (e.is_regular_file() && e.path().extension() == ".cif" &&
        e.path().parent_path().filename() == "in")
      cifs.push_back(e.path().string());
  std::sort(cifs.begin(), cifs.end());
  ASSERT_GT(cifs.size(), 20u);
  struct Way {
    const char *workers;
    rux::test::RunOutcome outcome;
    std::map<std::string, std::string> files;
  };
  Way ways[] = {{"0", {}, {}}, {"3", {}, {}}};
  for (Way &way : ways) {
    Scratch s;
    fs::create_directory(s.path() / "out");
    std::vector<std::string> arguments{"-t", "-o", "out"};
    arguments.insert(arguments.end(), cifs.begin(), cifs.end());
    setenv("CIF2RUX_WORKERS", way.workers, 1);
    way.outcome = cif2rux(s, arguments);
    unsetenv("CIF2RUX_WORKERS");
    for (const std::string &name : entries(s.path() / "out"))
      way.files[name] = rux::test::read_file(s.at("out/" + name));
  }
  EXPECT_EQ(ways[0].outcome.exit_status, ways[1].outcome.exit_status);
  EXPECT_EQ(ways[0].outcome.out, ways[1].outcome.out);
  EXPECT_EQ(ways[0].outcome.err, ways[1].outcome.err);
  EXPECT_EQ(ways[0].files, ways[1].files);
  EXPECT_NE(ways[0].outcome.out.find(".TOV\n"), std::string::npos);
}

// -n keeps what this run would write, without a word; a file that differs (the user's own, or
// one from another CIF of the same name) is kept and said, and refuses the block.
TEST(Batch, NoClobberKeepsOnlyWhatTheRunWouldWrite) {
  Scratch s;
  rux::test::write_file(s.at("good.cif"), good_cif);
  const rux::test::RunOutcome first = cif2rux(s, {"-nq", "good.cif"});
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_EQ(first.out, "good.RUX" + good_line + "\n");
  const std::string written = rux::test::read_file(s.at("good.RUX"));
  for (const char *quiet : {"-q", "--no-clobber"}) {
    const rux::test::RunOutcome again = cif2rux(s, {"-n", quiet, "good.cif"});
    EXPECT_EQ(again.exit_status, 0) << quiet;
    EXPECT_EQ(again.out, "") << quiet;
    EXPECT_EQ(again.err, std::string(quiet) == "-q"
                             ? ""
                             : "cif2rux: 1 file read, 0 passed over (no structure); 0 files "
                               "unreadable (0 cannot be read, 0 not CIF); 0 structure files "
                               "written, 1 kept; 0 blocks refused; 0 warnings\n")
        << quiet;
  }
  EXPECT_EQ(rux::test::read_file(s.at("good.RUX")), written);
  rux::test::write_file(s.at("good.RUX"), "the user's own\n");
  const rux::test::RunOutcome changed = cif2rux(s, {"-nq", "good.cif"});
  EXPECT_EQ(changed.exit_status, 1);
  EXPECT_EQ(changed.out, "");
  EXPECT_EQ(changed.err, "good.cif: block good: good.RUX is kept, but differs from what good.cif "
                         "block good gives; -f replaces it\n");
  EXPECT_EQ(rux::test::read_file(s.at("good.RUX")), "the user's own\n");
  EXPECT_EQ(entries(s.path()), (std::set<std::string>{"good.cif", "good.RUX"}));
}

// -n -t over structure files already there: a missing target is made (its line said, the
// structure file counted as kept), a current one kept without a word, and one that is not what
// its structure file gives is kept, said, and refuses the block.
TEST(Batch, NoClobberWithTargetsFinishesThePairs) {
  Scratch s;
  rux::test::write_file(s.at("good.cif"), good_cif);
  ASSERT_EQ(cif2rux(s, {"-q", "good.cif"}).exit_status, 0);
  const rux::test::RunOutcome made = cif2rux(s, {"-nt", "good.cif"});
  EXPECT_EQ(made.exit_status, 0) << made.err;
  EXPECT_EQ(made.out, "good.RUX" + good_line + " -> good.TOV\n");
  EXPECT_EQ(made.err, "cif2rux: 1 file read, 0 passed over (no structure); 0 files unreadable (0 "
                      "cannot be read, 0 not CIF); 0 structure files and 1 target file written, 1 "
                      "kept; 0 blocks refused; 0 warnings\n");
  const std::string target = rux::test::read_file(s.at("good.TOV"));
  EXPECT_FALSE(target.empty());
  const rux::test::RunOutcome current = cif2rux(s, {"-ntq", "good.cif"});
  EXPECT_EQ(current.exit_status, 0) << current.err;
  EXPECT_EQ(current.out + current.err, "");
  rux::test::write_file(s.at("good.TOV"), "left by another run\n");
  const rux::test::RunOutcome stale = cif2rux(s, {"-ntq", "good.cif"});
  EXPECT_EQ(stale.exit_status, 1);
  EXPECT_EQ(stale.out, "");
  EXPECT_EQ(stale.err, "good.cif: block good: good.TOV is kept, but differs from what good.RUX "
                       "gives; -f replaces it\n");
  EXPECT_EQ(rux::test::read_file(s.at("good.TOV")), "left by another run\n");
  const rux::test::RunOutcome replaced = cif2rux(s, {"-ftq", "good.cif"});
  EXPECT_EQ(replaced.exit_status, 0);
  EXPECT_EQ(rux::test::read_file(s.at("good.TOV")), target);
  EXPECT_EQ(entries(s.path()), (std::set<std::string>{"good.cif", "good.RUX", "good.TOV"}));
}

// The CIF is a FIFO nobody writes: a run that read it before the check would hang.
TEST(Batch, TheOutputFolderIsCheckedBeforeAnyCifIsRead) {
  Scratch s;
  ASSERT_EQ(mkfifo(s.at("never.cif").c_str(), 0600), 0);
  rux::test::write_file(s.at("a-file"), "x");
  fs::create_directory(s.path() / "locked");
  const bool locked = rux::test::make_unwritable(s.at("locked"));
  struct Row {
    const char *folder, *reason;
  };
  const Row rows[] = {
      {"missing", "does not exist (create the folder first)"},
      {"missing/below", "does not exist (create the folder first)"},
      {"a-file", "is not a directory"},
      {"a-file/", "is not a directory"},
      {"locked", "cannot be written: "}, // and the system's reason
  };
  for (const Row &row : rows) {
    if (!locked && std::string(row.folder) == "locked") continue;
    for (const bool tov : {false, true}) {
      std::vector<std::string> args = {"-o", row.folder, "never.cif"};
      if (tov) args.insert(args.begin(), "-t");
      const rux::test::RunOutcome r = cif2rux(s, args);
      EXPECT_EQ(r.exit_status, 2) << row.folder;
      EXPECT_EQ(r.out, "") << row.folder;
      std::string folder = row.folder;
      if (folder.back() == '/') folder.pop_back();
      const std::string said = "cif2rux: " + folder + ": " + row.reason;
      if (said.back() == ' ')
        EXPECT_EQ(r.err.substr(0, said.size()), said) << r.err;
      else
        EXPECT_EQ(r.err, said + "\n") << row.folder;
    }
  }
  rux::test::make_writable(s.at("locked"));
  EXPECT_TRUE(fs::is_empty(s.path() / "locked"));
  if (!locked) GTEST_SKIP() << "no way to make a folder unwritable here";
}

// The same run asked for in the ways the options can be written.
TEST(Batch, OptionForms) {
  struct Row {
    std::vector<std::string> args;
    const char *out; // the lines of standard output, "good.RUX" standing for the block's line
    int status;
  };
  const Row rows[] = {
      {{"-o", "out", "good.cif"}, "out/good.RUX", 0},
      {{"-oout", "good.cif"}, "out/good.RUX", 0},
      {{"--output", "out", "good.cif"}, "out/good.RUX", 0},
      {{"--output=out/", "good.cif"}, "out/good.RUX", 0},
      {{"good.cif", "-o", "out"}, "out/good.RUX", 0},
      {{"-fo", "out", "good.cif"}, "out/good.RUX", 0},
      {{"-foout", "good.cif"}, "out/good.RUX", 0},
      {{"--force", "--output", "out", "good.cif"}, "out/good.RUX", 0},
      {{"-ft", "good.cif"}, "good.RUX -> good.TOV", 0},
      {{"-tqo", "out", "good.cif"}, "out/good.RUX -> out/good.TOV", 0},
      {{"--tov", "--quiet", "good.cif"}, "good.RUX -> good.TOV", 0},
      {{"--", "-o"}, "-o.RUX", 0}, // a CIF named -o
      {{"-"}, "good.RUX", 0},      // standard input: the block's name
  };
  for (const Row &row : rows) {
    Scratch s;
    rux::test::write_file(s.at("good.cif"), good_cif);
    rux::test::write_file(s.at("-o"), good_cif);
    fs::create_directory(s.path() / "out");
    const rux::test::RunOutcome r = cif2rux(s, row.args, good_cif);
    std::string shown;
    for (const std::string &a : row.args) shown += " " + a;
    std::string expected = row.out;
    const size_t rux = expected.find(".RUX");
    const std::string source = row.args.back() == "-"    ? "-"
                               : row.args.back() == "-o" ? "-o"
                                                         : "good.cif";
    std::string line = good_line;
    line.replace(line.find("good.cif"), 8, source);
    expected.insert(rux + 4, line);
    EXPECT_EQ(r.out, expected + "\n") << shown;
    EXPECT_EQ(r.exit_status, row.status) << shown;
    const bool quiet = shown.find('q') != std::string::npos;
    EXPECT_EQ(r.err.empty(), quiet) << shown << ": " << r.err;
  }
}

} // namespace
} // namespace cif2rux::test
