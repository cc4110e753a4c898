// Faults injected into runs of the real program: full devices, size limits, files and directories
// that refuse writing, a missing directory, every scratch name taken, a structure file that cannot
// be read, and signals in the middle of a long conversion. Each case checks what the user is left
// with: the report, the exit status, the structure file, the target file and no scratch file.
#include "support/fault_files.h"
#include "support/files.h"
#include "support/run_binary.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rux::test {
namespace {

namespace fs = std::filesystem;

// What the target file must hold after the fault.
enum class Target {
  absent,         // never made
  untouched,      // the bytes it held before the run
  prefix,         // the first `target_bytes` bytes of the complete target
  on_full_device, // still the link to the full device
};

struct FaultCase {
  const char *name;
  int atoms = 2;
  std::string reply = "QUARZ\n";
  // Prepares the directory; returns "" or the reason why the fault cannot be made here.
  std::function<std::string(FaultDirectory &, std::vector<std::unique_ptr<Immutable>> &)> prepare =
      {};
  // Runs with the child's process id before the program starts.
  std::function<bool(FaultDirectory &, int pid)> before_start = {};
  int code = 0;
  const char *statement = "";
  std::function<std::string(int pid)> unit = {};
  Target target = Target::absent;
  size_t target_bytes = 0;
  int taken_scratch_names = 0; // made before the run; they must stay, and no others appear
};

// Shown in test listings by its name.
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

constexpr char old_target[] = "an older target file\r\n";

std::string complete_target(int atoms) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), structure_with_atoms(atoms));
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.exit_status, atoms > 999 ? 3 : 0) << r.err; // the header's count in three columns
  return read_file(dir.at("QUARZ.TOV"));
}

std::string immutable(const std::string &path, std::vector<std::unique_ptr<Immutable>> &guards) {
  guards.push_back(std::make_unique<Immutable>(path));
  return guards.back()->on() ? "" : "this file system keeps no immutable attribute";
}

std::string fixed(const char *name) { return name; }

bool take_scratch_names(FaultDirectory &dir, int pid, int count) {
  for (int i = 0; i < count; ++i) write_file(dir.at(scratch_name_for(pid, i)), "taken\r\n");
  return true;
}

const FaultCase fault_cases[] = {
    {.name = "TargetIsTheFullDevice",
     .prepare = [](FaultDirectory &dir, auto &) -> std::string {
       if (!fs::exists("/dev/full")) return "no /dev/full here";
       fs::create_symlink("/dev/full", dir.at("QUARZ.TOV"));
       return "";
     },
     .code = 6422,
     .statement = "CLOSE",
     .unit = [](int) { return fixed("QUARZ.TOV"); },
     .target = Target::on_full_device},
    {.name = "TargetIsTheFullDeviceWhileRecordsAreWritten",
     .atoms = 2000,
     .prepare = [](FaultDirectory &dir, auto &) -> std::string {
       if (!fs::exists("/dev/full")) return "no /dev/full here";
       fs::create_symlink("/dev/full", dir.at("QUARZ.TOV"));
       return "";
     },
     .code = 6422,
     .statement = "WRITE",
     .unit = [](int) { return fixed("QUARZ.TOV"); },
     .target = Target::on_full_device},
    {.name = "TargetReachesTheFileSizeLimit",
     .atoms = 1000, // scratch records stay below the limit, the target goes past it
     .before_start = [](FaultDirectory &, int pid) { return limit_file_size(pid, 64 * 1024); },
     .code = 6422,
     .statement = "WRITE",
     .unit = [](int) { return fixed("QUARZ.TOV"); },
     .target = Target::prefix,
     .target_bytes = 64 * 1024},
    {.name = "ScratchFileReachesTheFileSizeLimit",
     .atoms = 1000,
     .before_start = [](FaultDirectory &, int pid) { return limit_file_size(pid, 4096); },
     .code = 6422,
     .statement = "WRITE",
     .unit = [](int pid) { return scratch_name_for(pid, 0); },
     .target = Target::prefix,
     .target_bytes = 82}, // the title record, written out when the units are closed
    {.name = "ReadOnlyExistingTarget",
     .prepare =
         [](FaultDirectory &dir, auto &guards) {
           write_file(dir.at("QUARZ.TOV"), old_target);
           return immutable(dir.at("QUARZ.TOV"), guards);
         },
     .code = 6421,
     .statement = "WRITE",
     .unit = [](int) { return fixed("QUARZ.TOV"); },
     .target = Target::untouched},
    {.name = "DirectoryRefusesTheTarget",
     .prepare = [](FaultDirectory &dir, auto &guards) { return immutable(dir.path(), guards); },
     .code = 6414,
     .statement = "OPEN",
     .unit = [](int) { return fixed("QUARZ.TOV"); },
     .target = Target::absent},
    {.name = "DirectoryRefusesTheScratchFiles",
     .prepare =
         [](FaultDirectory &dir, auto &guards) {
           write_file(dir.at("QUARZ.TOV"), old_target);
           return immutable(dir.path(), guards);
         },
     .code = 6414,
     .statement = "OPEN",
     .unit = [](int pid) { return scratch_name_for(pid, 0); },
     .target = Target::untouched},
    {.name = "MissingDirectoryInTheReply",
     .reply = "nodir/QUARZ\n",
     .code = 6416,
     .statement = "OPEN",
     .unit = [](int) { return fixed("nodir/QUARZ.RUX"); },
     .target = Target::absent},
    {.name = "All27ScratchNamesTaken",
     .before_start = [](FaultDirectory &dir, int pid) { return take_scratch_names(dir, pid, 27); },
     .code = 6701,
     .statement = "OPEN",
     .unit = [](int pid) { return scratch_name_for(pid, 26); },
     .target = Target::prefix,
     .target_bytes = 0, // made by the opening, nothing written yet
     .taken_scratch_names = 27},
    {.name = "OnlyOneScratchNameFree",
     .before_start = [](FaultDirectory &dir, int pid) { return take_scratch_names(dir, pid, 26); },
     .code = 6701,
     .statement = "OPEN",
     .unit = [](int pid) { return scratch_name_for(pid, 26); }, // unit 3 holds it
     .target = Target::prefix,
     .target_bytes = 0,
     .taken_scratch_names = 26},
};

class FaultInjection : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultInjection, ReportsAndLeavesTheFilesAsTheyWere) {
  const FaultCase &c = GetParam();
  FaultDirectory dir;
  const std::string structure = structure_with_atoms(c.atoms);
  write_file(dir.at("QUARZ.RUX"), structure);
  const std::string complete = c.target == Target::prefix ? complete_target(c.atoms) : "";
  std::vector<std::unique_ptr<Immutable>> guards; // released before the directory goes
  if (c.prepare)
    if (const std::string why = c.prepare(dir, guards); !why.empty()) GTEST_SKIP() << why;

  IgnoreFileSizeSignal file_size_signal; // a write past a size limit fails instead of killing
  int pid = 0;
  bool started = true;
  BinaryRun run;
  run.directory = dir.path();
  run.input = c.reply;
  run.before_start = [&](int p) {
    pid = p;
    if (c.before_start) started = c.before_start(dir, p);
  };
  const RunOutcome r = run_binary(run);
  guards.clear();
  ASSERT_TRUE(started) << "the fault could not be set up for the child";
  ASSERT_FALSE(r.timed_out);

  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  const std::string head = "\r\nrun-time error F" + std::to_string(c.code) + ": " + c.statement +
                           "(" + c.unit(pid) + ")\r\n- ";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  EXPECT_GT(r.err.size(), head.size() + 2) << "the report has no message text";

  EXPECT_EQ(read_file(dir.at("QUARZ.RUX")), structure) << "the structure file was changed";
  switch (c.target) {
  case Target::absent:
    EXPECT_FALSE(entry_exists(dir.at("QUARZ.TOV")));
    break;
  case Target::untouched:
    EXPECT_EQ(read_file(dir.at("QUARZ.TOV")), old_target);
    break;
  case Target::prefix:
    ASSERT_GE(complete.size(), c.target_bytes);
    EXPECT_TRUE(entry_exists(dir.at("QUARZ.TOV")));
    EXPECT_EQ(read_file(dir.at("QUARZ.TOV")), complete.substr(0, c.target_bytes));
    break;
  case Target::on_full_device:
    EXPECT_TRUE(fs::is_symlink(dir.at("QUARZ.TOV")));
    EXPECT_EQ(fs::read_symlink(dir.at("QUARZ.TOV")), "/dev/full");
    break;
  }

  std::vector<std::string> taken;
  for (int i = 0; i < c.taken_scratch_names; ++i) taken.push_back(scratch_name_for(pid, i));
  std::vector<std::string> left = dir.scratch_files();
  std::sort(left.begin(), left.end());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(left, taken) << "scratch files made by the run are left, or taken ones are gone";
  for (const std::string &name : taken) EXPECT_EQ(read_file(dir.at(name)), "taken\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultInjection, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<FaultCase> &info) {
                           return std::string(info.param.name);
                         });

// A structure file name that names a directory: refused when it is opened, before the target
// file is made.
TEST(FaultInjectionRead, StructureFileThatIsADirectoryIsRefusedAtItsOpening) {
  FaultDirectory dir;
  fs::create_directory(dir.at("QUARZ.RUX"));
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("\r\nrun-time error F6412: OPEN(QUARZ.RUX)\r\n- ", 0), 0u) << r.err;
  EXPECT_TRUE(fs::is_directory(dir.at("QUARZ.RUX")));
  EXPECT_FALSE(entry_exists(dir.at("QUARZ.TOV"))) << "no target is made";
  EXPECT_TRUE(dir.scratch_files().empty());
}

// A disk that fills up while the scratch files grow (a small file system of its own, mounted
// here where the tests may): the run owes one report, the first. The closing still tries to
// write out the target's last block, which the same full disk refuses without a second report.
TEST(FaultInjectionFullDisk, ADiskThatFillsUpIsReportedOnce) {
  FaultDirectory dir;
  const std::string disk = dir.at("disk");
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "no file system can be mounted here";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  const std::string structure = structure_with_atoms(1000); // its scratch lines do not fit
  write_file(disk + "/QUARZ.RUX", structure);
  int pid = 0;
  BinaryRun run;
  run.directory = disk;
  run.input = "QUARZ\n";
  run.before_start = [&](int p) { pid = p; };
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.exit_status, 1);
  const auto report = [](const std::string &unit) {
    return "\r\nrun-time error F6422: WRITE(" + unit + ")\r\n- the disk is full\r\n";
  };
  EXPECT_TRUE(r.err == report(scratch_name_for(pid, 0)) ||
              r.err == report(scratch_name_for(pid, 1)))
      << r.err;
  EXPECT_EQ(read_file(disk + "/QUARZ.RUX"), structure);
  EXPECT_TRUE(entry_exists(disk + "/QUARZ.TOV"));
  std::error_code error;
  for (const auto &e : fs::directory_iterator(disk, error))
    EXPECT_TRUE(e.path().filename() == "QUARZ.RUX" || e.path().filename() == "QUARZ.TOV")
        << e.path() << " is left";
}

// Runs the program with some of its standard handles closed, through the shell.
RunOutcome run_with_closed_handles(const FaultDirectory &dir, const char *redirections) {
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  run.program = "/bin/sh";
  run.arguments = {"-c", std::string("exec \"$0\" ") + redirections, RUX_BINARY};
  return run_binary(run);
}

// A structure file with a bad number in its atoms: the run ends with an error report after the
// title record.
std::string structure_with_a_bad_number() {
  std::string s = structure_with_atoms(1);
  const std::string line = " ATCO    C0       .00000";
  s.replace(s.find(line), line.size(), " ATCO    C0       ..5   ");
  return s;
}

// With no standard output the program still converts: the console's bytes are lost, not put
// into a file.
TEST(FaultInjectionHandles, NoStandardOutput) {
  FaultDirectory dir;
  const std::string structure = structure_with_atoms(3);
  write_file(dir.at("QUARZ.RUX"), structure);
  const RunOutcome r = run_with_closed_handles(dir, ">&-");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.at("QUARZ.RUX")), structure);
  EXPECT_EQ(read_file(dir.at("QUARZ.TOV")), complete_target(3));
  EXPECT_TRUE(dir.scratch_files().empty());
}

// With standard output and standard error both closed, no file may take their handles, or the
// error report would be written into the target file.
TEST(FaultInjectionHandles, NoStandardOutputNorErrorKeepsTheReportOutOfTheTarget) {
  FaultDirectory dir;
  const std::string structure = structure_with_a_bad_number();
  write_file(dir.at("QUARZ.RUX"), structure);
  const RunOutcome r = run_with_closed_handles(dir, ">&- 2>&-");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(read_file(dir.at("QUARZ.RUX")), structure);
  // The target holds the title record only, as after any error end in the atoms.
  EXPECT_EQ(read_file(dir.at("QUARZ.TOV")), complete_target(1).substr(0, 82));
  EXPECT_TRUE(dir.scratch_files().empty());
}

// The same run with standard error open: the report goes there and the target holds the title.
TEST(FaultInjectionHandles, NoStandardOutputWithAnErrorEnd) {
  FaultDirectory dir;
  const std::string structure = structure_with_a_bad_number();
  write_file(dir.at("QUARZ.RUX"), structure);
  const RunOutcome r = run_with_closed_handles(dir, ">&-");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("\r\nrun-time error F6102: READ(QUARZ.RUX)\r\n- ", 0), 0u) << r.err;
  EXPECT_EQ(read_file(dir.at("QUARZ.RUX")), structure);
  EXPECT_EQ(read_file(dir.at("QUARZ.TOV")), complete_target(1).substr(0, 82));
  EXPECT_TRUE(dir.scratch_files().empty());
}

// The signal `sig` comes while the atoms are being collected: both scratch files exist and have
// data.
void expect_signal_in_the_middle(int sig) {
  const int atoms = 100000;
  FaultDirectory dir;
  const std::string structure = structure_with_atoms(atoms);
  write_file(dir.at("QUARZ.RUX"), structure);
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  run.signal = sig;
  run.time_limit = std::chrono::milliseconds(120000);
  run.wait_until = [&](const std::string &) {
    const std::vector<std::string> scratch = dir.scratch_files();
    if (scratch.size() < 2) return false;
    std::error_code ec;
    for (const std::string &name : scratch)
      if (fs::file_size(dir.at(name), ec) == 0 || ec) return false;
    return true;
  };
  const RunOutcome r = run_binary(run);
  ASSERT_TRUE(r.waited) << "the run ended before it was in the middle; exit " << r.exit_status;
  EXPECT_EQ(r.signal, sig) << "exit status " << r.exit_status << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.scratch_files().empty());
  EXPECT_EQ(read_file(dir.at("QUARZ.RUX")), structure);
  // Whatever reached the target is the start of the complete one.
  const std::string target = read_file(dir.at("QUARZ.TOV"));
  if (!target.empty()) {
    const std::string complete = complete_target(atoms);
    EXPECT_EQ(complete.compare(0, target.size(), target), 0);
  }
}

class SignalInTheMiddle : public testing::TestWithParam<int> {};

TEST_P(SignalInTheMiddle, EndsWithTheSignalAndLeavesNoScratchFile) {
  expect_signal_in_the_middle(GetParam());
}

// SIGQUIT (control and backslash at a terminal) removes the scratch files as the others do.
TEST(SignalInTheMiddleOfTheRun, QuitLeavesNoScratchFile) { expect_signal_in_the_middle(SIGQUIT); }

INSTANTIATE_TEST_SUITE_P(Signals, SignalInTheMiddle, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int> &info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
} // namespace rux::test
