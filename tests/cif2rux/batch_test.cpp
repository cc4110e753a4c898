// cif2rux as a batch through the real binary: signals at a point where it waits, on one thread
// and on several (the suite BatchOnThreads, which the thread sanitizer's build runs), an output
// closed by its reader, the files that replaced the user's kept whatever ends the run, the same
// bytes for any number of jobs, a second run with -n, the output folder's faults before any CIF
// is read, threads that cannot be started, the progress line on a terminal, and the option
// forms.
#include "batch_ground.h"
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
#include <regex>
#include <set>
#include <sstream>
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

// Whether process `pid` runs cif2rux and has `path` open (the run has come to it).
bool has_open(int pid, const std::string &path) {
  std::error_code error;
  if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != fs::path(CIF2RUX_BINARY))
    return false;
  for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (fs::read_symlink(e.path(), error) == path) return true;
  return false;
}

// cif2rux in `s` with `arguments`, sent `sig` once `ready()` holds while every thread of it
// sleeps in a call that blocks (the test holds the point it waits at): the run has gone as far
// as it can.
rux::test::RunOutcome signalled(const Scratch &s, std::vector<std::string> arguments, int sig,
                                const std::function<bool()> &ready,
                                const std::string &program = CIF2RUX_BINARY) {
  rux::test::BinaryRun run;
  run.program = program;
  run.directory = s.path().string();
  run.arguments = std::move(arguments);
  int pid = 0, steady = 0;
  run.before_start = [&](int id) { pid = id; };
  run.wait_until = [&](const std::string &) {
    if (ready()) return run_waits(pid, steady);
    steady = 0;
    return false;
  };
  run.signal = sig;
  return rux::test::run_binary(run);
}

const int stopping_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A FIFO named as the second CIF: cif2rux writes the first file, says so, and waits to read the
// FIFO; the signal then ends it with nothing half-written and the log matching the disk.
// Not among the suites the thread sanitizer runs (label threads): that build holds a signal that
// comes during a blocking open of a FIFO until the open returns, which it never does here.
TEST(Batch, ASignalWhileWaitingLeavesTheLogMatchingTheDisk) {
  for (const char *jobs : {"1", "8"})
    for (const bool tov : {false, true})
      for (const int sig : stopping_signals) {
        Scratch s;
        rux::test::write_file(s.at("good.cif"), good_cif);
        ASSERT_EQ(mkfifo(s.at("wait.cif").c_str(), 0600), 0);
        rux::test::BinaryRun run;
        run.program = CIF2RUX_BINARY;
        run.directory = s.path().string();
        run.arguments = {"-j", jobs, "good.cif", "wait.cif"};
        if (tov) run.arguments.insert(run.arguments.begin(), "-t");
        // Struck once the first line is out and the run waits on the FIFO.
        int pid = 0;
        run.before_start = [&](int id) { pid = id; };
        run.wait_until = [&](const std::string &out) {
          return out.find('\n') != std::string::npos && state_of(pid) == 'S';
        };
        run.signal = sig;
        const rux::test::RunOutcome r = rux::test::run_binary(run);
        const std::string shown =
            std::string(strsignal(sig)) + (tov ? " with -t" : "") + " -j " + jobs;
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

// A FIFO at `path` that the test holds open for writing and never writes: a run that reads it
// waits there. The test's handle, or -1.
int unwritten_file(const std::string &path) {
  if (mkfifo(path.c_str(), 0600) != 0) return -1;
  return open(path.c_str(), O_RDWR | O_NONBLOCK);
}

// The structure file of many.cif made in `out` by a first run, and its target a FIFO that the
// test never writes: with -n -t the run keeps the structure file and reads the target to compare
// it, and waits there, the block's line not said. The test's handle on the FIFO, or -1.
int kept_block_that_waits(const Scratch &s, const std::string &out) {
  rux::test::write_file(s.at("many.cif"), cif_of_sites(100));
  fs::create_directory(s.path() / out);
  if (cif2rux(s, {"-q", "-o", out, "many.cif"}).exit_status != 0) return -1;
  return unwritten_file(s.at(out + "/many.TOV"));
}

// The number of target files in `dir` (those of good*.cif: many.TOV is the FIFO).
int targets_in(const fs::path &dir) {
  int n = 0;
  for (const auto &e : fs::directory_iterator(dir))
    n += e.path().extension() == ".TOV" && e.path().filename() != "many.TOV";
  return n;
}

// A block waits while its kept target is compared (see kept_block_that_waits); on one thread
// nothing comes after it, on eight the blocks behind it are made and placed meanwhile, their
// lines waiting for its line. The signal leaves what was there before the run and nothing else.
TEST(BatchOnThreads, ASignalWhileMakingATargetLeavesNeitherFile) {
  for (const char *jobs : {"1", "8"})
    for (const int sig : stopping_signals) {
      const std::string shown = std::string(strsignal(sig)) + " -j " + jobs;
      Scratch s;
      const int writer = kept_block_that_waits(s, "out");
      ASSERT_GE(writer, 0);
      std::vector<std::string> arguments{"-nt", "-j", jobs, "-o", "out", "many.cif"};
      for (int n = 1; n <= 3; ++n) {
        const std::string name = "good" + std::to_string(n) + ".cif";
        rux::test::write_file(s.at(name), good_cif);
        arguments.push_back(name);
      }
      const bool alone = std::string(jobs) == "1";
      const rux::test::RunOutcome r =
          signalled(s, arguments, sig, [&] { return alone || targets_in(s.path() / "out") == 3; });
      close(writer);
      EXPECT_TRUE(r.waited) << shown;
      EXPECT_EQ(r.signal, sig) << shown;
      EXPECT_EQ(r.out, "") << shown;
      if (alone) {
        EXPECT_EQ(r.err, "cif2rux: interrupted at file 1 of 4 (many.cif): the lines above say "
                         "what is in place; the same command with -n finishes the run\n")
            << shown;
      }
      EXPECT_EQ(entries(s.path() / "out"), (std::set<std::string>{"many.RUX", "many.TOV"}))
          << shown;
    }
}

// Blocks said before the waiting one keep their files; the blocks behind it, made by the other
// threads, lose theirs.
TEST(BatchOnThreads, ASignalLeavesNoFileTheLogHasNotSaid) {
  Scratch s;
  const int writer = kept_block_that_waits(s, "out");
  ASSERT_GE(writer, 0);
  rux::test::write_file(s.at("first.cif"), good_cif);
  rux::test::write_file(s.at("good.cif"), good_cif);
  const rux::test::RunOutcome r =
      signalled(s, {"-nt", "-j", "8", "-o", "out", "first.cif", "many.cif", "good.cif"}, SIGTERM,
                [&] { return fs::exists(s.path() / "out/good.TOV"); });
  close(writer);
  EXPECT_TRUE(r.waited);
  EXPECT_EQ(r.signal, SIGTERM);
  std::string first_line = "out/first.RUX" + good_line + " -> out/first.TOV\n";
  first_line.replace(first_line.find("good.cif"), 8, "first.cif");
  EXPECT_EQ(r.out, first_line);
  // At the file whose line comes next.
  EXPECT_EQ(r.err, "cif2rux: interrupted at file 2 of 3 (many.cif): the lines above say what is "
                   "in place; the same command with -n finishes the run\n");
  EXPECT_EQ(entries(s.path() / "out"),
            (std::set<std::string>{"first.RUX", "first.TOV", "many.RUX", "many.TOV"}));
}

// As above, with so many blocks behind the waiting one that the run reaches its most blocks in
// flight and waits for the oldest before handing out another: every file placed is still one the
// signal removes, the last one included. The blocks behind are 80 files of one block, or one
// file of 80 blocks (which its own thread makes no faster than the others).
TEST(BatchOnThreads, ASignalWithTheMostBlocksInFlightLeavesNoFileTheLogHasNotSaid) {
  for (const bool one_file : {false, true}) {
    Scratch s;
    const int writer = kept_block_that_waits(s, "out");
    ASSERT_GE(writer, 0);
    std::vector<std::string> arguments{"-nt", "-j", "8", "-o", "out", "many.cif"};
    std::string blocks;
    for (int n = 1; n <= 80; ++n) {
      const std::string name = "good" + std::to_string(n);
      if (one_file) {
        blocks += "data_" + name + good_cif.substr(good_cif.find('\n'));
        continue;
      }
      rux::test::write_file(s.at(name + ".cif"), good_cif);
      arguments.push_back(name + ".cif");
    }
    if (one_file) {
      rux::test::write_file(s.at("blocks.cif"), blocks);
      arguments.push_back("blocks.cif");
    }
    // The run waits once the blocks in flight fill up: many and a few dozen behind it.
    const rux::test::RunOutcome r =
        signalled(s, arguments, SIGINT, [&] { return targets_in(s.path() / "out") >= 19; });
    close(writer);
    EXPECT_TRUE(r.waited) << one_file;
    EXPECT_EQ(r.signal, SIGINT) << one_file;
    EXPECT_EQ(r.out, "") << one_file;
    EXPECT_EQ(entries(s.path() / "out"), (std::set<std::string>{"many.RUX", "many.TOV"}))
        << one_file;
  }
}

// A folder where the target file goes: the target cannot be put in place, the block is refused
// with the folder named, and the structure file stays, said on standard output.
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
  EXPECT_EQ(r.err, "good.cif: block good: good.TOV is a folder and is kept: the target file "
                   "cannot take its name\n"
                   "cif2rux: 2 files read, 0 passed over (no structure); 0 files unreadable (0 "
                   "cannot be read, 0 not CIF); 2 structure files and 1 target file written, 1 "
                   "kept; 1 block refused; 0 warnings\n");
  EXPECT_EQ(entries(s.path()), (std::set<std::string>{"good.cif", "good.RUX", "good.TOV",
                                                      "quartz.cif", "quartz.RUX", "quartz.TOV"}));
}

// What has a target's name (a FIFO, a symbolic link) is kept, never written through or waited
// on, and the block refused; -f replaces it as a structure file is replaced, by a rename.
TEST(Batch, WhatHasATargetsNameIsKeptUnlessForced) {
  for (const bool force : {false, true}) {
    Scratch s;
    rux::test::write_file(s.at("good.cif"), good_cif);
    rux::test::write_file(s.at("other.cif"), good_cif);
    ASSERT_EQ(mkfifo(s.at("good.TOV").c_str(), 0600), 0);
    rux::test::write_file(s.at("elsewhere"), "the link's own file\n");
    fs::create_symlink("elsewhere", s.path() / "other.TOV");
    const rux::test::RunOutcome r = cif2rux(s, {force ? "-ftq" : "-tq", "good.cif", "other.cif"});
    if (force) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      for (const char *target : {"good.TOV", "other.TOV"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.path() / target))) << target;
        EXPECT_EQ(rux::test::read_file(s.at(target)).substr(0, 4), "good") << target;
      }
    } else {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.out, "good.RUX" + good_line + "\nother.RUX" +
                           ": 1 site, centre mark N, lattice letter P, 1 symmetry line (other.cif, "
                           "block good)\n");
      EXPECT_EQ(r.err, "good.cif: block good: good.TOV exists and is kept (-n keeps it where it "
                       "is current, -f replaces it)\nother.cif: block good: other.TOV exists and "
                       "is kept (-n keeps it where it is current, -f replaces it)\n");
      EXPECT_TRUE(fs::is_fifo(fs::symlink_status(s.path() / "good.TOV")));
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(s.path() / "other.TOV")));
    }
    EXPECT_EQ(rux::test::read_file(s.at("elsewhere")), "the link's own file\n");
  }
}

// The same files, lines and status for any number of jobs: the threads are a speed path of the
// run on one thread. Every fixture CIF twice (the second time each name with "_2"), with -t,
// and again with -n over what the first run left.
TEST(BatchOnThreads, TheThreadsMakeWhatOneThreadMakes) {
  std::vector<std::string> cifs = fixture_cifs();
  ASSERT_GT(cifs.size(), 20u);
  const std::vector<std::string> once = cifs;
  cifs.insert(cifs.end(), once.begin(), once.end());
  struct Way {
    const char *jobs;
    rux::test::RunOutcome outcome, again;
    std::map<std::string, std::string> files;
  };
  Way ways[] = {{"1", {}, {}, {}}, {"2", {}, {}, {}}, {"8", {}, {}, {}}};
  for (Way &way : ways) {
    Scratch s;
    fs::create_directory(s.path() / "out");
    std::vector<std::string> arguments{"-t", "-j", way.jobs, "-o", "out"};
    arguments.insert(arguments.end(), cifs.begin(), cifs.end());
    way.outcome = cif2rux(s, arguments);
    arguments[0] = "-nt";
    way.again = cif2rux(s, arguments);
    for (const std::string &name : entries(s.path() / "out"))
      way.files[name] = rux::test::read_file(s.at("out/" + name));
  }
  for (const Way &way : ways) {
    EXPECT_EQ(way.outcome.exit_status, ways[0].outcome.exit_status) << way.jobs;
    EXPECT_EQ(way.outcome.out, ways[0].outcome.out) << way.jobs;
    EXPECT_EQ(way.outcome.err, ways[0].outcome.err) << way.jobs;
    EXPECT_EQ(way.again.exit_status, ways[0].again.exit_status) << way.jobs;
    EXPECT_EQ(way.again.out, ways[0].again.out) << way.jobs;
    EXPECT_EQ(way.again.err, ways[0].again.err) << way.jobs;
    EXPECT_EQ(way.files, ways[0].files) << way.jobs;
  }
  EXPECT_NE(ways[0].outcome.out.find("_2.TOV\n"), std::string::npos);
  EXPECT_NE(ways[0].outcome.err.find("warning: "), std::string::npos);
}

// Both outputs into one file (>out 2>&1): each block's warnings, then its line, then its
// refusal, in the blocks' order, whatever the number of jobs.
TEST(BatchOnThreads, OneFileForBothOutputsKeepsTheOrder) {
  const std::vector<std::string> cifs = fixture_cifs();
  std::string merged[2];
  int i = 0;
  for (const char *jobs : {"1", "8"}) {
    Scratch s;
    fs::create_directory(s.path() / "out");
    fs::create_directory(s.path() / "out/quartz.TOV"); // one target that cannot be placed
    rux::test::write_file(s.at("out/quartz.TOV/x"), "");
    rux::test::BinaryRun run;
    run.program = "/bin/sh";
    run.directory = s.path().string();
    run.arguments = {"-c", "exec \"$0\" \"$@\" >both 2>&1", CIF2RUX_BINARY, "-t", "-j", jobs, "-o",
                     "out"};
    run.arguments.insert(run.arguments.end(), cifs.begin(), cifs.end());
    const rux::test::RunOutcome r = rux::test::run_binary(run);
    EXPECT_EQ(r.exit_status, 1) << jobs;
    merged[i++] = rux::test::read_file(s.at("both"));
  }
  EXPECT_EQ(merged[1], merged[0]);
  // The line of the first quartz.cif's block, then its refusal.
  const size_t line = merged[0].find("out/quartz.RUX: 2 sites");
  ASSERT_NE(line, std::string::npos);
  const size_t next = merged[0].find('\n', line) + 1;
  const std::string refusal = merged[0].substr(next, merged[0].find('\n', next) - next);
  EXPECT_NE(refusal.find("quartz.cif: block quartz: out/quartz.TOV is a folder and is kept"),
            std::string::npos)
      << refusal;
}

// Standard input between two files, with more blocks than the run makes ahead of the lines said:
// it is read once, its blocks said in their place, and the file behind it still made, whatever
// the number of jobs.
TEST(BatchOnThreads, StandardInputOfManyBlocksAmongFiles) {
  std::string blocks, lines = "first.RUX" + good_line + "\n";
  lines.replace(lines.find("good.cif"), 8, "first.cif");
  for (int n = 1; n <= 30; ++n) {
    const std::string name = "s" + std::to_string(n);
    blocks += "data_" + name + good_cif.substr(good_cif.find('\n'));
    lines += name + ".RUX: 1 site, centre mark N, lattice letter P, 1 symmetry line (-, block " +
             name + ")\n";
  }
  lines += "good.RUX" + good_line + "\n";
  for (const char *jobs : {"1", "8"}) {
    Scratch s;
    rux::test::write_file(s.at("first.cif"), good_cif);
    rux::test::write_file(s.at("good.cif"), good_cif);
    const rux::test::RunOutcome r = cif2rux(s, {"-j", jobs, "first.cif", "-", "good.cif"}, blocks);
    EXPECT_EQ(r.exit_status, 0) << jobs;
    EXPECT_EQ(r.out, lines) << jobs;
    EXPECT_EQ(r.err, "cif2rux: 3 files read, 0 passed over (no structure); 0 files unreadable (0 "
                     "cannot be read, 0 not CIF); 32 structure files written, 0 kept; 0 blocks "
                     "refused; 0 warnings\n")
        << jobs;
    EXPECT_EQ(entries(s.path()).size(), 34u) << jobs;
  }
}

// Standard output closed early by its reader (cif2rux ... | head -n 1): the run ends as on a
// signal, by SIGPIPE (a shell's 141), leaving the files of the lines it wrote and no other.
TEST(BatchOnThreads, AnOutputClosedByItsReaderEndsTheRun) {
  std::string cif;
  for (int n = 1; n <= 3000; ++n) {
    std::string block = good_cif;
    block.replace(0, 9, "data_b" + std::to_string(n));
    cif += block;
  }
  for (const char *jobs : {"1", "8"}) {
    Scratch s;
    rux::test::write_file(s.at("many.cif"), cif);
    fs::create_directory(s.path() / "out");
    rux::test::BinaryRun run;
    run.program = "/bin/bash";
    run.directory = s.path().string();
    run.arguments = {
        "-c",           "\"$0\" \"$@\" | head -n 1 >first; echo \"${PIPESTATUS[0]}\" >status",
        CIF2RUX_BINARY, "-t",
        "-j",           jobs,
        "-o",           "out",
        "many.cif"};
    const rux::test::RunOutcome r = rux::test::run_binary(run);
    EXPECT_EQ(r.exit_status, 0) << jobs;
    EXPECT_EQ(rux::test::read_file(s.at("status")), "141\n") << jobs;
    EXPECT_EQ(rux::test::read_file(s.at("first")),
              "out/many_b1.RUX: 1 site, centre mark N, lattice letter P, 1 symmetry line "
              "(many.cif, block b1) -> out/many_b1.TOV\n")
        << jobs;
    EXPECT_EQ(r.err, "cif2rux: interrupted at file 1 of 1 (many.cif): the lines above say what "
                     "is in place; the same command with -n finishes the run\n")
        << jobs;
    // The files left are the pairs of the first blocks, in their order: those said.
    const std::set<std::string> left = entries(s.path() / "out");
    const size_t pairs = left.size() / 2;
    EXPECT_GT(pairs, 0u) << jobs;
    EXPECT_LT(pairs, 3000u) << jobs;
    std::set<std::string> said;
    for (size_t n = 1; n <= pairs; ++n)
      for (const char *end : {".RUX", ".TOV"}) said.insert("many_b" + std::to_string(n) + end);
    EXPECT_EQ(left, said) << jobs;
  }
}

// Standard error closed by its reader before the run: the first line it takes is a folder's
// note, and the run ends there as at any other line, by SIGPIPE, before it reads the CIF after
// the note (a FIFO that the test holds open and never writes: a run gone on would open it and
// wait there, and the test would end it with SIGTERM).
TEST(BatchOnThreads, AClosedStandardErrorAtAFoldersNoteEndsTheRun) {
  for (const char *jobs : {"1", "8"}) {
    Scratch s;
    fs::create_directory(s.path() / "empty");
    ASSERT_EQ(mkfifo(s.at("wait.cif").c_str(), 0600), 0);
    const int held = open(s.at("wait.cif").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]); // no reader: a write gets EPIPE
    rux::test::BinaryRun run;
    run.program = "/bin/sh";
    run.directory = s.path().string();
    // The test's own standard error stays open in the run (3): the test watches it while the
    // run lives.
    run.arguments = {"-c",           "exec \"$0\" \"$@\" 3>&2 >lines 2>&" + std::to_string(ends[1]),
                     CIF2RUX_BINARY, "-j",
                     jobs,           "empty",
                     "wait.cif"};
    int pid = 0;
    run.before_start = [&](int id) { pid = id; };
    run.wait_until = [&](const std::string &) { return has_open(pid, s.at("wait.cif")); };
    run.signal = SIGTERM;
    const rux::test::RunOutcome r = rux::test::run_binary(run);
    close(ends[1]);
    close(held);
    EXPECT_FALSE(r.waited) << jobs << ": the run went on to the FIFO";
    EXPECT_EQ(r.signal, SIGPIPE) << jobs;
    EXPECT_EQ(rux::test::read_file(s.at("lines")), "") << jobs;
    EXPECT_EQ(entries(s.path()), (std::set<std::string>{"empty", "lines", "wait.cif"})) << jobs;
  }
}

// A FIFO named as a CIF is read on its turn, never ahead by a thread: while the file before it
// waits (its kept target compared, see kept_block_that_waits), nothing has the FIFO open, and a
// writer that opens it only once a reader has finds none.
TEST(BatchOnThreads, AFifoArgumentWaitsForItsTurn) {
  for (const char *jobs : {"1", "8"}) {
    Scratch s;
    const int writer = kept_block_that_waits(s, "out");
    ASSERT_GE(writer, 0);
    ASSERT_EQ(mkfifo(s.at("wait.cif").c_str(), 0600), 0);
    bool opened_early = false;
    rux::test::BinaryRun run;
    run.program = CIF2RUX_BINARY;
    run.directory = s.path().string();
    run.arguments = {"-nt", "-j", jobs, "-o", "out", "many.cif", "wait.cif"};
    int pid = 0, steady = 0;
    run.before_start = [&](int id) { pid = id; };
    run.wait_until = [&](const std::string &) {
      if (!has_open(pid, s.at("out/many.TOV"))) {
        steady = 0;
        return false;
      }
      if (!run_waits(pid, steady)) return false;
      const int fd = open(s.at("wait.cif").c_str(), O_WRONLY | O_NONBLOCK);
      opened_early = fd >= 0; // else ENXIO: no reader
      if (fd >= 0) close(fd);
      return true;
    };
    run.signal = SIGTERM;
    const rux::test::RunOutcome r = rux::test::run_binary(run);
    close(writer);
    EXPECT_TRUE(r.waited) << jobs;
    EXPECT_FALSE(opened_early) << jobs;
    EXPECT_EQ(r.signal, SIGTERM) << jobs;
    EXPECT_EQ(r.err, "cif2rux: interrupted at file 1 of 2 (many.cif): the lines above say what is "
                     "in place; the same command with -n finishes the run\n")
        << jobs;
  }
}

// The interruption line counts files, never folders: neither one without a CIF (its note) nor
// one that cannot be searched (here, whoever runs it: its path is longer than the system takes).
// Not among the suites the thread sanitizer runs (label threads): that build holds a signal that
// comes during a blocking open of a FIFO until the open returns, which it never does here.
TEST(Batch, TheInterruptionCountsFilesNeverFolders) {
  for (const char *jobs : {"1", "8"}) {
    Scratch s;
    rux::test::write_file(s.at("good.cif"), good_cif);
    fs::create_directory(s.path() / "empty");
    fs::create_directory(s.path() / "d");
    rux::test::write_file(s.at("d/a.cif"), good_cif);
    const rux::test::DeepFolder deep(s.at("d"), std::string(200, 'c'), 21);
    ASSERT_EQ(mkfifo(s.at("wait.cif").c_str(), 0600), 0);
    rux::test::BinaryRun run;
    run.program = CIF2RUX_BINARY;
    run.directory = s.path().string();
    run.arguments = {"-j", jobs, "good.cif", "empty", "d", "wait.cif"};
    int pid = 0, steady = 0;
    run.before_start = [&](int id) { pid = id; };
    run.wait_until = [&](const std::string &out) {
      if (std::count(out.begin(), out.end(), '\n') == 2) return run_waits(pid, steady);
      steady = 0;
      return false;
    };
    run.signal = SIGINT;
    const rux::test::RunOutcome r = rux::test::run_binary(run);
    EXPECT_TRUE(r.waited) << jobs;
    EXPECT_EQ(r.signal, SIGINT) << jobs;
    std::string a_line = "a.RUX" + good_line + "\n";
    a_line.replace(a_line.find("good.cif"), 8, "d/a.cif");
    EXPECT_EQ(r.out, "good.RUX" + good_line + "\n" + a_line) << jobs;
    EXPECT_EQ(r.err, "empty: note: no file ending in .cif or .cif.gz in the folder\nd/" +
                         deep.path() +
                         ": cannot search the folder: File name too long\n"
                         "cif2rux: interrupted at file 3 of 3 (wait.cif): the lines above say "
                         "what is in place; the same command with -n finishes the run\n")
        << jobs;
  }
}

// Standard output that takes no more (a full disk): a lost line would leave the log short of
// the disk, so the run ends as when the reader goes, with no file that no line names.
TEST(Batch, AnOutputThatTakesNoMoreEndsTheRun) {
  Scratch s;
  rux::test::write_file(s.at("good.cif"), good_cif);
  fs::create_directory(s.path() / "out");
  rux::test::BinaryRun run;
  run.program = "/bin/bash";
  run.directory = s.path().string();
  run.arguments = {
      "-c",      "\"$0\" \"$@\" >/dev/full; echo $? >status", CIF2RUX_BINARY, "-t", "-o", "out",
      "good.cif"};
  const rux::test::RunOutcome r = rux::test::run_binary(run);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(rux::test::read_file(s.at("status")), "141\n");
  EXPECT_EQ(r.err, "cif2rux: interrupted at file 1 of 1 (good.cif): the lines above say what is "
                   "in place; the same command with -n finishes the run\n");
  EXPECT_EQ(entries(s.path() / "out"), std::set<std::string>());
}

// One CIF of `blocks` blocks named b1, b2, ..., and in `out` a file of the user's under each of
// their structure files' names, which -f replaces.
std::string blocks_over_users_files(const Scratch &s, int blocks) {
  std::string cif;
  for (int n = 1; n <= blocks; ++n) {
    std::string block = good_cif;
    block.replace(0, 9, "data_b" + std::to_string(n));
    cif += block;
  }
  rux::test::write_file(s.at("many.cif"), cif);
  fs::create_directory(s.path() / "out");
  for (int n = 1; n <= blocks; ++n)
    rux::test::write_file(s.at("out/many_b" + std::to_string(n) + ".RUX"), "the user's\n");
  return s.at("many.cif");
}

// What a run that ended early left of the files of blocks_over_users_files: each structure file
// is there, the user's still or replaced; those replaced are the first blocks, whose lines were
// said (those in `seen` among them, all of them when `all_seen`), and those that standard error
// names, and no other; no target file stays that no line names.
void expect_replaced_files_kept(const Scratch &s, int blocks, const std::string &seen,
                                bool all_seen, const std::string &err, const std::string &shown) {
  const std::string made = "cif2rux: out/many_b";
  std::set<int> seen_lines, named, replaced;
  std::istringstream lines(seen);
  for (std::string line; std::getline(lines, line);)
    seen_lines.insert(std::stoi(line.substr(std::string("out/many_b").size())));
  std::istringstream err_lines(err);
  int interrupted = 0;
  for (std::string line; std::getline(err_lines, line);) {
    if (line.rfind("cif2rux: interrupted at file 1 of 1 (many.cif): ", 0) == 0) {
      ++interrupted;
      continue;
    }
    EXPECT_EQ(interrupted, 0) << shown << ": " << line << " after the interruption's line";
    const std::string end = ".RUX replaced the file of that name and is kept";
    ASSERT_EQ(line.rfind(made, 0), 0u) << shown << ": " << line;
    ASSERT_EQ(line.substr(line.size() - end.size()), end) << shown << ": " << line;
    named.insert(std::stoi(line.substr(made.size())));
  }
  EXPECT_EQ(interrupted, 1) << shown;
  EXPECT_FALSE(named.empty()) << shown;
  for (int n = 1; n <= blocks; ++n) {
    const std::string path = s.at("out/many_b" + std::to_string(n) + ".RUX");
    ASSERT_TRUE(fs::exists(path)) << shown << ": " << path;
    if (rux::test::read_file(path) != "the user's\n") replaced.insert(n);
  }
  std::set<int> said, first;
  for (int n : replaced)
    if (named.count(n) == 0) said.insert(n);
  for (int n = 1; n <= static_cast<int>(said.size()); ++n) first.insert(n);
  EXPECT_EQ(said, first) << shown << ": the lines said are the first blocks'";
  for (int n : named) EXPECT_EQ(replaced.count(n), 1u) << shown << ": " << n << " named, not there";
  for (int n : seen_lines) EXPECT_EQ(said.count(n), 1u) << shown << ": " << n;
  if (all_seen) { EXPECT_EQ(said, seen_lines) << shown; }
  for (int n = 1; n <= blocks; ++n)
    EXPECT_EQ(fs::exists(s.at("out/many_b" + std::to_string(n) + ".TOV")), said.count(n) == 1)
        << shown << ": " << n;
}

// -f over the user's files and an output that ends early, by a full disk or a reader that goes:
// no file of the user's is lost, the new one in its place stays, and standard error names each
// that no line named.
TEST(BatchOnThreads, FilesThatReplacedTheUsersStayWhenTheOutputEnds) {
  const int blocks = 400;
  for (const char *jobs : {"1", "8"})
    for (const char *end : {">/dev/full", "| head -n 1"}) {
      const std::string shown = std::string("-j ") + jobs + " " + end;
      Scratch s;
      blocks_over_users_files(s, blocks);
      rux::test::BinaryRun run;
      run.program = "/bin/bash";
      run.directory = s.path().string();
      const bool full = std::string(end) == ">/dev/full";
      run.arguments = {"-c",
                       std::string("\"$0\" \"$@\" ") + end + (full ? "" : " >said") +
                           "; echo \"${PIPESTATUS[0]}\" >status",
                       CIF2RUX_BINARY,
                       "-ft",
                       "-j",
                       jobs,
                       "-o",
                       "out",
                       "many.cif"};
      const rux::test::RunOutcome r = rux::test::run_binary(run);
      EXPECT_EQ(rux::test::read_file(s.at("status")), "141\n") << shown;
      const std::string said = full ? "" : rux::test::read_file(s.at("said"));
      expect_replaced_files_kept(s, blocks, said, full, r.err, shown);
    }
}

// A signal while the run waits to write a line (standard output a FIFO that nobody reads): the
// files placed and not said stay where they replaced the user's, each named, on one thread (the
// file of the line it waits on) and on eight (every block made meanwhile).
TEST(BatchOnThreads, FilesThatReplacedTheUsersStayOnASignal) {
  const int blocks = 3000;
  for (const char *jobs : {"1", "8"}) {
    const std::string shown = std::string("-j ") + jobs;
    Scratch s;
    blocks_over_users_files(s, blocks);
    ASSERT_EQ(mkfifo(s.at("lines").c_str(), 0600), 0);
    const int reader = open(s.at("lines").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto replaced = [&] {
      int n = 0;
      for (int b = 1; b <= blocks && n < 100; ++b)
        n +=
            rux::test::read_file(s.at("out/many_b" + std::to_string(b) + ".RUX")) != "the user's\n";
      return n >= 100;
    };
    const rux::test::RunOutcome r = signalled(s,
                                              {"-c", "exec \"$0\" \"$@\" >lines", CIF2RUX_BINARY,
                                               "-ft", "-j", jobs, "-o", "out", "many.cif"},
                                              SIGTERM, replaced, "/bin/bash");
    std::string said;
    char buffer[65536];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(reader);
    EXPECT_TRUE(r.waited) << shown;
    EXPECT_EQ(r.signal, SIGTERM) << shown;
    // A line cut short by the signal names no file.
    if (!said.empty() && said.back() != '\n') said.erase(said.rfind('\n') + 1);
    expect_replaced_files_kept(s, blocks, said, true, r.err, shown);
  }
}

// A run whose threads cannot be started (each thread's stack as large as the process's, which
// has room for few) says so and ends with status 2 before it reads a CIF.
TEST(Batch, ThreadsThatCannotBeStartedEndTheRun) {
  Scratch s;
  rux::test::write_file(s.at("good.cif"), good_cif);
  auto limited = [&](const char *jobs) {
    rux::test::BinaryRun run;
    run.program = "/bin/bash";
    run.directory = s.path().string();
    run.arguments = {"-c",           "ulimit -s 1000000 && ulimit -v 4000000 && exec \"$0\" \"$@\"",
                     CIF2RUX_BINARY, "-q",
                     "-j",           jobs,
                     "good.cif"};
    return rux::test::run_binary(run);
  };
  if (limited("1").exit_status != 0) GTEST_SKIP() << "cif2rux does not run within 4 GB here";
  fs::remove(s.at("good.RUX"));
  const rux::test::RunOutcome r = limited("64");
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "cif2rux: cannot start 64 threads for the run: Resource temporarily "
                   "unavailable (-j 1 needs none)\n");
  EXPECT_EQ(entries(s.path()), std::set<std::string>{"good.cif"});
}

// The progress line on a terminal (standard error, and standard output with it): after each file
// it is drawn again in place ("files done of files found, the rate, the time left"), taken off
// before any other line and before the summary; what is left once the terminal has drawn it all
// is what the run says elsewhere. Never with -q, nor where standard error is no terminal.
TEST(BatchOnThreads, TheProgressLineOnATerminal) {
  const std::regex progress("\r\x1b\\[Kcif2rux: ([0-9]+) of 3 files, [0-9]+ a second, "
                            "[0-9]+ (s|min [0-9]{2} s|h [0-9]{2} min) left");
  for (const char *jobs : {"1", "8"})
    for (const bool quiet : {false, true}) {
      const std::string shown = std::string("-j ") + jobs + (quiet ? " -q" : "");
      Scratch s;
      for (const char *name : {"a.cif", "b.cif", "c.cif"})
        rux::test::write_file(s.at(name), good_cif);
      std::vector<std::string> arguments = {"-j", jobs, "-f", "a.cif", "b.cif", "c.cif"};
      if (quiet) arguments.push_back("-q");
      rux::test::BinaryRun run;
      run.program = "/bin/sh";
      run.directory = s.path().string();
      run.arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", CIF2RUX_BINARY};
      run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
      run.terminal = true;
      const rux::test::RunOutcome on_terminal = rux::test::run_binary(run);
      const rux::test::RunOutcome elsewhere = cif2rux(s, arguments);
      EXPECT_EQ(on_terminal.exit_status, 0) << shown;
      // The frames, in their order: after the first file, the second and the third.
      std::vector<std::string> done;
      for (std::sregex_iterator m(on_terminal.out.begin(), on_terminal.out.end(), progress), e;
           m != e; ++m)
        done.push_back((*m)[1]);
      const std::vector<std::string> frames =
          quiet ? std::vector<std::string>() : std::vector<std::string>{"1", "2", "3"};
      EXPECT_EQ(done, frames) << shown << ": " << on_terminal.out;
      // Each frame taken off by the next line's CR and erase: nothing of it left.
      std::string left = std::regex_replace(on_terminal.out, progress, "");
      EXPECT_EQ(left.find("\r\x1b[K"
                          "cif2rux: "),
                quiet ? std::string::npos : left.rfind("\r\x1b[K"))
          << shown << ": the summary comes after the line is taken off";
      left = std::regex_replace(left, std::regex("\r\x1b\\[K"), "");
      EXPECT_EQ(left, elsewhere.out + elsewhere.err) << shown;
      EXPECT_EQ(elsewhere.err.find('\r'), std::string::npos) << shown;
    }
}

// A signal while the progress line is shown: the interruption's line takes it off first.
// Not among the suites the thread sanitizer runs (label threads): that build holds a signal that
// comes during a blocking open of a FIFO until the open returns, which it never does here.
TEST(Batch, TheInterruptionTakesTheProgressLineOff) {
  for (const char *jobs : {"1", "8"}) {
    Scratch s;
    rux::test::write_file(s.at("good.cif"), good_cif);
    ASSERT_EQ(mkfifo(s.at("wait.cif").c_str(), 0600), 0);
    rux::test::BinaryRun run;
    run.program = "/bin/sh";
    run.directory = s.path().string();
    run.arguments = {"-c",      "exec \"$0\" \"$@\" 2>&1", CIF2RUX_BINARY, "-j", jobs, "good.cif",
                     "wait.cif"};
    run.terminal = true;
    int pid = 0;
    run.before_start = [&](int id) { pid = id; };
    run.wait_until = [&](const std::string &out) {
      return out.find(" left") != std::string::npos && state_of(pid) == 'S';
    };
    run.signal = SIGTERM;
    const rux::test::RunOutcome r = rux::test::run_binary(run);
    EXPECT_EQ(r.signal, SIGTERM) << jobs;
    const size_t frame = r.out.find("\r\x1b[Kcif2rux: 1 of 2 files, ");
    ASSERT_NE(frame, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, frame), "good.RUX" + good_line + "\n") << jobs;
    const std::string end = r.out.substr(r.out.find(" left", frame) + 5);
    EXPECT_EQ(end, "\r\x1b[Kcif2rux: interrupted at file 2 of 2 (wait.cif): the lines above say "
                   "what is in place; the same command with -n finishes the run\n")
        << jobs;
  }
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

// -n compares a kept file byte by byte: one of the same length as what the run gives, one byte
// other (the first, one inside, the last; and in a file of several read steps, one in the last
// step), is a file that differs, kept and said.
TEST(Batch, NoClobberTellsApartAFileOfTheSameLength) {
  const struct {
    const char *name, *option, *refusal;
  } kinds[] = {{".RUX", "-nq", ".RUX is kept, but differs from what many.cif block good gives"},
               {".TOV", "-ntq", ".TOV is kept, but differs from what many.RUX gives"}};
  for (const auto &kind : kinds)
    for (const int sites : {1, 900})
      for (const int where : {0, 1, 2}) {
        const std::string shown = std::string(kind.name) + ", " + std::to_string(sites) +
                                  " sites, byte " +
                                  (where == 0   ? "first"
                                   : where == 1 ? "inside"
                                                : "last");
        Scratch s;
        rux::test::write_file(s.at("many.cif"), cif_of_sites(sites));
        ASSERT_EQ(cif2rux(s, {"-tq", "many.cif"}).exit_status, 0) << shown;
        const std::string path = s.at(std::string("many") + kind.name);
        std::string bytes = rux::test::read_file(path);
        ASSERT_GT(bytes.size(), sites == 1 ? 2u : 65536u) << shown;
        const size_t at = where == 0 ? 0 : where == 1 ? bytes.size() / 2 : bytes.size() - 1;
        bytes[at] = bytes[at] == '#' ? '%' : '#';
        rux::test::write_file(path, bytes);
        const rux::test::RunOutcome r = cif2rux(s, {kind.option, "many.cif"});
        EXPECT_EQ(r.exit_status, 1) << shown;
        EXPECT_EQ(r.err,
                  std::string("many.cif: block good: many") + kind.refusal + "; -f replaces it\n")
            << shown;
        EXPECT_EQ(rux::test::read_file(path), bytes) << shown;
      }
}

// -n reads an existing file no further than the new one and a byte: one without end at an
// output name (as a link to /dev/zero is; here a FIFO whose writer never ends it, filled ahead)
// is a file that differs, and all but those bytes are left in it.
TEST(Batch, NoClobberReadsAnExistingFileNoFurtherThanTheNewOne) {
  const struct {
    const char *name, *option, *refusal;
  } rows[] = {{"good.RUX", "-nq",
               "good.RUX is kept, but differs from what good.cif block good gives; -f replaces it"},
              {"good.TOV", "-ntq",
               "good.TOV is kept, but differs from what good.RUX gives; -f replaces it"}};
  for (const auto &row : rows) {
    Scratch s;
    rux::test::write_file(s.at("good.cif"), good_cif);
    ASSERT_EQ(cif2rux(s, {"-tq", "good.cif"}).exit_status, 0);
    const size_t length = rux::test::read_file(s.at(row.name)).size();
    fs::remove(s.path() / row.name);
    ASSERT_EQ(mkfifo(s.at(row.name).c_str(), 0600), 0);
    const int writer = open(s.at(row.name).c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string ahead(4096, 'x');
    ASSERT_EQ(write(writer, ahead.data(), ahead.size()), static_cast<ssize_t>(ahead.size()));
    const rux::test::RunOutcome r = cif2rux(s, {row.option, "good.cif"});
    EXPECT_EQ(r.exit_status, 1) << row.name;
    EXPECT_EQ(r.err, std::string("good.cif: block good: ") + row.refusal + "\n") << row.name;
    char rest[8192];
    EXPECT_EQ(read(writer, rest, sizeof rest), static_cast<ssize_t>(ahead.size() - length - 1))
        << row.name;
    close(writer);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(s.path() / row.name))) << row.name;
  }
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
