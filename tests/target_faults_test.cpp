// Targets that cannot take their records, and console input with a Ctrl-Z tail: the run says so
// at the first record or before its stop text, never after a stop that looks like success.
#include "support/fault_files.h"
#include "support/in_process.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace rux::test {
namespace {

namespace fs = std::filesystem;

// Start of the expected standard error. Callers test rfind(head, 0) == 0, which matches only at
// position 0, so nothing may precede it, while the message text after "- " stays free.
std::string report_head(const std::string &code_statement_unit) {
  return "\r\nrun-time error " + code_statement_unit + "\r\n- ";
}

TEST(TargetFaults, EmptyTargetThatMayNotBeWrittenFailsAtItsFirstRecord) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), complete_structure());
  write_file(dir.at("QUARZ.TOV"), "");
  // Declared after dir and so destroyed before it, while the directory object still exists.
  Immutable frozen(dir.at("QUARZ.TOV"));
  if (!frozen.on()) GTEST_SKIP() << "the file system offers no immutable files here";
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind(report_head("F6421: WRITE(QUARZ.TOV)"), 0), 0u) << r.err;
  EXPECT_EQ(r.out.find("Stop"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.scratch_files().empty());
}

TEST(TargetFaults, FullDeviceIsReportedInsteadOfTheStop) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), complete_structure());
  // Linux lets /dev/full be opened but fails writes with ENOSPC; the error is expected at CLOSE
  // here, not at WRITE as in the test above.
  fs::create_symlink("/dev/full", dir.at("QUARZ.TOV"));
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind(report_head("F6422: CLOSE(QUARZ.TOV)"), 0), 0u) << r.err;
  EXPECT_EQ(r.out.find("Stop"), std::string::npos) << r.out;
  EXPECT_TRUE(dir.scratch_files().empty());
}

TEST(TargetFaults, PipeWithoutReaderFailsAtTheOpeningInsteadOfBlocking) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), complete_structure());
  // A plain open of a FIFO for writing waits until a reader appears, and none ever does here.
  ASSERT_EQ(::mkfifo(dir.at("QUARZ.TOV").c_str(), 0644), 0);
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  // Half the default limit. A blocked child is killed by run_binary, which sets timed_out and
  // leaves exit_status at -1.
  run.time_limit = std::chrono::milliseconds(10000);
  const RunOutcome r = run_binary(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind(report_head("F6419: OPEN(QUARZ.TOV)"), 0), 0u) << r.err;
  EXPECT_TRUE(dir.scratch_files().empty());
}

TEST(ConsoleStructureFile, CtrlZTailAfterTheLastLineIsNotData) {
  // A fresh directory for each length keeps one pass's files from affecting the next.
  for (const size_t tail : {1u, 2u, 3u, 131u, 1023u}) {
    FaultDirectory dir;
    BinaryRun run;
    run.directory = dir.path();
    // The structure follows the name CON on the same standard input, a pipe here, so the 0x1a
    // bytes reach the program unchanged.
    run.input = "CON\n" + complete_structure() + std::string(tail, '\x1a');
    const RunOutcome r = run_binary(run);
    EXPECT_EQ(r.exit_status, 0) << "tail " << tail << ": " << r.err;
    EXPECT_EQ(r.err, "") << "tail " << tail;
  }
}

} // namespace
} // namespace rux::test
