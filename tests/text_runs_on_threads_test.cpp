// Whole runs side by side on threads: in memory, each equal to the same run made alone, and in one
// shared folder, where the runs claim their scratch names against each other; the current
// directory meanwhile never changes. Run under the thread sanitizer by the tsan preset.
#include "conversion/conversion.h"
#include "platform/signals.h"

#include "support/files.h"
#include "support/text_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace rux::test {
namespace {

constexpr int thread_count = 8;

// What went wrong on a thread, for the test's own thread to report.
struct Mismatch {
  std::string what;
  TextOutcome got;
};

TEST(TextRunsOnThreads, EachRunEqualsTheSameRunAlone) {
  std::vector<TextInput> inputs = case_inputs();
  for (TextInput &input : generated_inputs(1000)) inputs.push_back(std::move(input));
  std::vector<TextOutcome> alone;
  for (const TextInput &input : inputs) alone.push_back(memory_run(input));

  constexpr int rounds = 6;
  std::vector<std::vector<Mismatch>> found(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t)
    threads.emplace_back([&, t] {
      // Each thread takes the inputs in an order of its own, so that different runs overlap.
      for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < inputs.size(); ++k) {
          const size_t i = (k * 7 + static_cast<size_t>(t * 5 + round)) % inputs.size();
          const TextOutcome got = memory_run(inputs[i]);
          if (!(got == alone[i])) found[static_cast<size_t>(t)].push_back({inputs[i].label, got});
        }
    });
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < thread_count; ++t)
    for (const Mismatch &m : found[static_cast<size_t>(t)])
      ADD_FAILURE() << "thread " << t << ", " << m.what << ": " << m.got;
}

// Runs in one folder, each on a structure file of its own: the scratch names are claimed against
// each other, every run equals the same run alone, the folder keeps only the structure and target
// files, and the current directory stays as it was.
TEST(FolderRunsOnThreads, OneFolderRunsSideBySide) {
  const std::vector<TextInput> generated = generated_inputs(1000);
  std::vector<TextInput> inputs;
  for (const TextInput &g : generated)
    if (g.label.find("PP") == std::string::npos && g.label.find("QP") == std::string::npos &&
        g.label.find("NX") == std::string::npos)
      inputs.push_back(g);
  ASSERT_GE(inputs.size(), 4u);
  const ScratchFolder folder("rux2tov-shared");
  std::vector<TextInput> own(thread_count);
  std::vector<TextOutcome> alone(thread_count);
  for (int t = 0; t < thread_count; ++t) {
    own[static_cast<size_t>(t)] = inputs[static_cast<size_t>(t) % inputs.size()];
    own[static_cast<size_t>(t)].name = "RUN" + std::to_string(t);
    write_file(folder.at(own[static_cast<size_t>(t)].name + ".RUX"),
               own[static_cast<size_t>(t)].structure);
    alone[static_cast<size_t>(t)] = memory_run(own[static_cast<size_t>(t)]);
  }
  const fs::path here = fs::current_path();
  std::atomic<bool> running{true};
  std::atomic<int> moved{0};
  std::thread watcher([&] {
    while (running.load())
      if (fs::current_path() != here) moved.fetch_add(1);
  });
  constexpr int rounds = 5;
  std::vector<std::vector<Mismatch>> found(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t)
    threads.emplace_back([&, t] {
      const TextInput &input = own[static_cast<size_t>(t)];
      for (int round = 0; round < rounds; ++round) {
        const TextOutcome got = folder_run_in(folder.path().string(), input, input.name + ".TOV");
        if (!(got == alone[static_cast<size_t>(t)]))
          found[static_cast<size_t>(t)].push_back({input.label, got});
      }
    });
  for (std::thread &t : threads) t.join();
  running.store(false);
  watcher.join();
  for (int t = 0; t < thread_count; ++t)
    for (const Mismatch &m : found[static_cast<size_t>(t)])
      ADD_FAILURE() << "thread " << t << ", " << m.what << ": " << m.got;
  EXPECT_EQ(moved.load(), 0) << "the current directory changed during the runs";
  int files = 0;
  for (const auto &e : fs::directory_iterator(folder.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.rfind("RUN", 0), 0u) << name << " left in the folder";
    ++files;
  }
  EXPECT_EQ(files, 2 * thread_count);
}

// A signal while runs on threads make and remove their scratch files in one folder: the cleanup
// waits for the files being made and removes every one registered, so none is left, whichever
// moment the signal strikes.
TEST(FolderRunsOnThreads, ASignalLeavesNoScratchFile) {
  std::vector<TextInput> inputs = generated_inputs(1000);
  const TextInput &input = inputs[5]; // 999 atoms: scratch files that live a while
  const ScratchFolder folder("rux2tov-struck");
  for (int t = 0; t < thread_count; ++t)
    write_file(folder.at("RUN" + std::to_string(t) + ".RUX"), input.structure);
  const std::string path = folder.path().string();
  for (int strike = 0; strike < 6; ++strike) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rux::platform::install_signal_cleanup();
      const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
      std::vector<std::thread> threads;
      for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] {
          const std::string name = "RUN" + std::to_string(t);
          for (;;) convert_in_directory(path.c_str(), name.c_str(), null, null, true);
        });
      for (std::thread &t : threads) t.join(); // never: the signal ends the process
      ::_exit(0);
    }
    // Struck at a different moment each time, once the runs are under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 17 * strike));
    ::kill(child, SIGTERM);
    // A cleanup that waits for ever for a file being made would hang the process: it is given
    // a minute, room for a loaded machine under the thread sanitizer (it ends in well under a
    // second otherwise).
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 6000 && ended == 0; ++wait) {
      ended = ::waitpid(child, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      FAIL() << "the process struck at strike " << strike << " did not end";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    for (const auto &e : fs::directory_iterator(folder.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.rfind("RUN", 0), 0u) << name << " left after strike " << strike;
    }
  }
  for (int t = 0; t < thread_count; ++t)
    EXPECT_EQ(read_file(folder.at("RUN" + std::to_string(t) + ".RUX")), input.structure);
}

} // namespace
} // namespace rux::test
