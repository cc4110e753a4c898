// The registry of files that a signal removes: a file forgotten in its own folder only, the
// handler waiting for a file being made on another thread, and registrations and forgettings on
// many threads that leave every slot free again.
#include "platform/signals.h"

#include "support/files.h"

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

namespace pf = platform;

// Runs `body` in a child process that ends by the SIGTERM it raises; false when it ended
// otherwise.
template <class Body> bool ended_by_its_signal(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    pf::install_signal_cleanup();
    body();
    ::_exit(0); // not reached: the body raises the signal
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

void make_file(const std::string &path) { write_file(path, "scratch"); }

// Two runs in two folders may hold scratch files of one name (runs on threads share the process's
// number their names are made of): forgetting one leaves the other's registered.
TEST(SignalRegistry, AFileIsForgottenInItsOwnFolderOnly) {
  const ScratchFolder first("rux2tov-registry"), second("rux2tov-registry");
  make_file(first.at("ZZ000001"));
  make_file(second.at("ZZ000001"));
  EXPECT_TRUE(ended_by_its_signal([&] {
    const pf::Handle a{::open(first.path().c_str(), O_RDONLY | O_DIRECTORY)};
    const pf::Handle b{::open(second.path().c_str(), O_RDONLY | O_DIRECTORY)};
    (void)pf::register_scratch_path(b, "ZZ000001");
    (void)pf::register_scratch_path(a, "ZZ000001");
    pf::forget_scratch_path(a, "ZZ000001");
    std::raise(SIGTERM);
  }));
  EXPECT_TRUE(fs::exists(first.at("ZZ000001"))) << "the forgotten file was removed";
  EXPECT_FALSE(fs::exists(second.at("ZZ000001"))) << "the registered file was left";
}

// A signal that falls while another thread has made a file and not yet registered it: the
// handler waits for the registration, then removes the file.
TEST(SignalRegistryOnThreads, TheHandlerWaitsForAFileBeingMadeOnAnotherThread) {
  const ScratchFolder folder("rux2tov-registry");
  const std::string path = folder.at("ZZ000002");
  EXPECT_TRUE(ended_by_its_signal([&] {
    std::atomic<int> made{0};
    std::thread maker([&] {
      const pf::CleanupSignalsHeld held(true);
      make_file(path);
      made.store(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      (void)pf::register_scratch_path(path.c_str());
    });
    while (made.load() == 0) {}
    std::raise(SIGTERM); // handled on this thread: the maker's signals are held
    maker.join();
  }));
  EXPECT_FALSE(fs::exists(path)) << "the file made while the signal fell was left";
}

// Threads registering and forgetting files side by side, each passing over the others' slots as
// it looks for its own, forget every registration: the whole registry is free afterwards.
TEST(SignalRegistryOnThreads, RegistrationsOnManyThreadsAllFreedAgain) {
  constexpr int threads = 8, rounds = 20000;
  std::atomic<int> refused{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      const std::string mine = "/nonexistent/rux2tov-registry/" + std::to_string(t);
      for (int r = 0; r < rounds; ++r) {
        if (!pf::register_scratch_path(mine.c_str())) refused.fetch_add(1);
        pf::forget_scratch_path(mine.c_str());
      }
    });
  for (std::thread &w : workers) w.join();
  EXPECT_EQ(refused.load(), 0) << "registrations refused by a registry that should have room";
  std::vector<std::string> paths;
  for (int i = 0; i < pf::max_scratch_paths; ++i)
    paths.push_back("/nonexistent/rux2tov-registry/fill" + std::to_string(i));
  int taken = 0;
  for (const std::string &p : paths) taken += pf::register_scratch_path(p.c_str());
  EXPECT_EQ(taken, pf::max_scratch_paths) << "slots left taken by forgotten files";
  for (const std::string &p : paths) pf::forget_scratch_path(p.c_str());
}

} // namespace
} // namespace rux::test
