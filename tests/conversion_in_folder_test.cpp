// The conversion in a folder as other programs call it (convert_in_directory) and as rux2tov runs
// it: a signal during the run removes the target only when the caller asked for that (a finished
// target is the caller's whatever it asked), and a target name that is a link to a pipe nobody
// reads ends at the opening with the report for it, the link and the pipe left as they were.
#include "conversion/conversion.h"
#include "platform/signals.h"

#include "support/fault_files.h"
#include "support/files.h"
#include "support/message_texts.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace rux::test {
namespace {

std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Waits for the child to end, at most a minute (then kills it); its wait status, or -1.
int ended_status(pid_t child) {
  int status = 0;
  for (int wait = 0; wait < 6000; ++wait) {
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

// The structure file is a pipe the test holds open without writing: the run waits in its first
// read, its target made, until the signal ends the process.
TEST(ConversionInFolder, ASignalRemovesTheTargetOnlyWhenAsked) {
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removed on signals" : "left to the caller");
    FaultDirectory dir;
    ASSERT_EQ(::mkfifo(dir.at("QUARZ.RUX").c_str(), 0600), 0);
    const int writer = ::open(dir.at("QUARZ.RUX").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60); // a run that never waits still ends
      platform::install_signal_cleanup();
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      ::_exit(convert_in_directory(dir.path().c_str(), "QUARZ", null, null, remove));
    }
    bool made = false;
    for (int wait = 0; wait < 6000 && !made; ++wait) {
      made = entry_exists(dir.at("QUARZ.TOV")) && dir.scratch_files().size() == 2;
      if (!made) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGTERM);
    const int status = ended_status(child);
    ::close(writer);
    ASSERT_TRUE(made) << "the run made no target and scratch files";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(dir.scratch_files().empty());
    EXPECT_EQ(entry_exists(dir.at("QUARZ.TOV")), !remove);
  }
}

// Each run that asked for the removal gives its target's place in the registry back once the
// target is finished: one left behind would be removed by a signal during a later run (in a
// folder that now has that handle) and would make the registry grow with every run. More runs
// than the registry has room for, one after another, leave its room as it was.
TEST(ConversionInFolder, AFinishedRunGivesItsTargetsPlaceBack) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.RUX"));
  const std::string expected =
      read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.TOV.expected");
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  const int room = platform::scratch_path_room();
  for (int run = 0; run <= room; ++run) {
    ASSERT_EQ(convert_in_directory(dir.path().c_str(), "QUARZ", null, null, true), 0) << run;
    ASSERT_EQ(read_file(dir.at("QUARZ.TOV")), expected) << run;
  }
  ::close(null);
  EXPECT_EQ(platform::scratch_path_room(), room);
  EXPECT_TRUE(dir.scratch_files().empty());
}

void expect_link_and_pipe_kept(const FaultDirectory &dir) {
  EXPECT_TRUE(fs::is_symlink(dir.at("QUARZ.TOV")));
  EXPECT_EQ(fs::read_symlink(dir.at("QUARZ.TOV")), "pipe");
  EXPECT_TRUE(fs::is_fifo(dir.at("pipe")));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"QUARZ.RUX", "QUARZ.TOV", "pipe"}));
}

const std::string opening_report =
    "\r\nrun-time error F6419: OPEN(QUARZ.TOV)\r\n- " + pinned_message(6419) + "\r\n";

TEST(TargetLinkedToAPipe, TheProgramEndsAtTheOpening) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.RUX"));
  ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0644), 0);
  fs::create_symlink("pipe", dir.at("QUARZ.TOV"));
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  run.time_limit = std::chrono::milliseconds(20000);
  const RunOutcome r = run_binary(run);
  EXPECT_FALSE(r.timed_out) << "the run waited for a reader";
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, opening_report);
  EXPECT_EQ(r.out.find("Stop"), std::string::npos) << r.out;
  expect_link_and_pipe_kept(dir);
}

TEST(TargetLinkedToAPipe, TheRunInAFolderEndsAtTheOpening) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.RUX"));
  ASSERT_EQ(::mkfifo(dir.at("pipe").c_str(), 0644), 0);
  fs::create_symlink("pipe", dir.at("QUARZ.TOV"));
  const std::string errors = dir.at("errors");
  // In a child, so that a run that waits for a reader cannot hang the tests.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int error_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status = convert_in_directory(dir.path().c_str(), "QUARZ", null, error_fd, false);
    ::_exit(status);
  }
  const int status = ended_status(child);
  EXPECT_TRUE(WIFEXITED(status)) << "the run did not end by itself: " << status;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(read_file(errors), opening_report);
  fs::remove(errors);
  expect_link_and_pipe_kept(dir);
}

} // namespace
} // namespace rux::test
