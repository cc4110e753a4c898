// The registry of files that a signal removes: a file forgotten in its own folder only, the
// handler waiting for a file being made on another thread, registrations and forgettings on
// many threads that leave every slot free again, a registry grown for many files of long paths,
// and the files that replaced one of the user's, left and named.
#include "platform/signals.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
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
  EXPECT_EQ(taken, pf::max_scratch_paths);
  EXPECT_EQ(pf::scratch_path_room(), pf::max_scratch_paths)
      << "slots left taken by forgotten files";
  for (const std::string &p : paths) pf::forget_scratch_path(p.c_str());
}

// Where the notice below writes what it is shown.
int notice_output = -1;
void write_path(const char *path) {
  (void)!::write(notice_output, path, std::strlen(path));
  (void)!::write(notice_output, "\n", 1);
}
void name_replacing_paths() { pf::visit_replacing_paths(write_path); }

// More files than the registry's first room, in a folder whose path is longer than 1,024 bytes,
// and one path of some 3,000 bytes: the signal removes every one. The files registered as having
// replaced one of the user's stay, and the notice is shown each of them (and no other).
TEST(SignalRegistry, HoldsEveryFileWhateverItsPathsLength) {
  const ScratchFolder folder("rux2tov-registry");
  fs::path deep = folder.path();
  for (int level = 0; level < 12; ++level) deep /= std::string(240, static_cast<char>('a' + level));
  fs::create_directories(deep);
  ASSERT_GT(deep.string().size(), 2900u);
  std::vector<std::string> removed, kept;
  for (int n = 0; n < 3 * pf::max_scratch_paths; ++n) {
    removed.push_back((deep / std::string("f").append(std::to_string(n))).string());
    make_file(removed.back());
  }
  for (int n = 0; n < 3; ++n) {
    kept.push_back((deep / std::string("kept").append(std::to_string(n))).string());
    make_file(kept.back());
  }
  const std::string shown = folder.at("shown");
  EXPECT_TRUE(ended_by_its_signal([&] {
    notice_output = ::open(shown.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pf::set_signal_notice(name_replacing_paths);
    for (size_t n = 0; n < removed.size(); ++n) {
      if (!pf::register_scratch_path(removed[n].c_str())) ::_exit(3);
      if (n < kept.size() && !pf::register_replacing_path(kept[n].c_str())) ::_exit(3);
    }
    if (pf::scratch_path_room() <= static_cast<int>(removed.size())) ::_exit(4);
    std::raise(SIGTERM);
  }));
  for (const std::string &path : removed) EXPECT_FALSE(fs::exists(path)) << path.size();
  std::string names;
  for (const std::string &path : kept) {
    EXPECT_TRUE(fs::exists(path));
    names += path + "\n";
  }
  EXPECT_EQ(read_file(shown), names);
}

} // namespace
} // namespace rux::test
