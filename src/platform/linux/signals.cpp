// Signal handlers that remove the run's scratch files; async-signal-safe (unlinkat, signal, raise
// and lock-free atomics), and safe with runs registering and forgetting files on other threads.
#include "platform/signals.h"

#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace rux::platform {

namespace {

constexpr int path_size = 1024; // a path in a folder of an importer's choosing

// A slot of the registry: free, being filled by its owner, armed (the handler removes its file),
// or armed and being compared by a thread that looks for a path.
enum SlotState : int { slot_free, slot_filling, slot_armed, slot_compared };

struct Slot {
  std::atomic<int> state{slot_free};
  int directory = AT_FDCWD;
  char path[path_size];
};

Slot slots[max_scratch_paths];
// Stretches under CleanupSignalsHeld now running, and whether a handler has begun to clean up.
std::atomic<int> holding{0};
std::atomic<int> ending{0};
// How deep this thread is in stretches under CleanupSignalsHeld, and its signals before the
// outermost.
thread_local int held_depth = 0;
thread_local sigset_t held_before;
static_assert(std::atomic<int>::is_always_lock_free, "atomics a signal handler may touch");
// What the handlers say first (set_signal_notice).
std::atomic<void (*)()> notice{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "a pointer a signal handler reads");

sigset_t cleanup_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

int at(Handle directory) {
  return directory == current_directory ? AT_FDCWD : static_cast<int>(directory.value);
}

void say_notice() {
  if (void (*say)() = notice.load()) say();
}

// Claims an armed slot for comparing its path, so that its owner cannot free and refill it
// meanwhile; waits while another thread compares it, as it may be the one looked for. False when
// the slot is not armed.
bool claim_for_comparison(Slot &s) {
  for (;;) {
    int expected = slot_armed;
    if (s.state.compare_exchange_weak(expected, slot_compared)) return true;
    if (expected != slot_compared && expected != slot_armed) return false;
  }
}

void delete_registered_files() {
  // Files being made and registered on other threads are waited for; this thread holds none, as
  // the signals are blocked on a thread while it does.
  ending.store(1);
  while (holding.load() > 0) {}
  for (Slot &s : slots) {
    const int state = s.state.load();
    if (state == slot_armed || state == slot_compared) ::unlinkat(s.directory, s.path, 0);
  }
}

extern "C" void cleanup_and_reraise(int sig) {
  say_notice();
  delete_registered_files();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

} // namespace

void keep_standard_handles() {
  // A handle 0, 1 or 2 that the caller left closed would be taken by the first file opened, and
  // console output would then land in the structure or the target file.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

void install_signal_cleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = cleanup_and_reraise;
  sa.sa_mask = cleanup_signals();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

void set_signal_notice(void (*say)()) { notice.store(say); }

void end_for_lost_output() {
  // No handler starts on this thread meanwhile (nor says the notice a second time); one on
  // another thread does the same work.
  const int sig = SIGPIPE;
  const sigset_t held = cleanup_signals();
  ::pthread_sigmask(SIG_BLOCK, &held, nullptr);
  say_notice();
  delete_registered_files();
  std::signal(sig, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &own, nullptr);
  std::raise(sig);
  ::_exit(128 + sig); // a signal whose default action does not end the process
}

bool register_scratch_path(Handle directory, const char *path) {
  const size_t n = std::strlen(path);
  if (n >= path_size) return false;
  // A slot being filled is not removed by the handler: the handler waits until it is armed.
  const CleanupSignalsHeld held(true);
  for (Slot &s : slots) {
    int expected = slot_free;
    if (!s.state.compare_exchange_strong(expected, slot_filling)) continue;
    s.directory = at(directory);
    std::memcpy(s.path, path, n + 1);
    s.state.store(slot_armed);
    return true;
  }
  return false;
}

bool register_scratch_path(const char *path) {
  return register_scratch_path(current_directory, path);
}

void forget_scratch_path(Handle directory, const char *path) {
  const int d = at(directory);
  for (Slot &s : slots) {
    if (!claim_for_comparison(s)) continue;
    const bool same = s.directory == d && std::strcmp(s.path, path) == 0;
    s.state.store(same ? slot_free : slot_armed);
    if (same) return;
  }
}

void forget_scratch_path(const char *path) { forget_scratch_path(current_directory, path); }

CleanupSignalsHeld::CleanupSignalsHeld(bool hold) : held_(hold) {
  // Only the outermost stretch of a thread counts: an inner one is held by it already.
  if (!held_ || held_depth++ > 0) return;
  const sigset_t set = cleanup_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, &held_before);
  holding.fetch_add(1);
  if (ending.load() != 0) {
    // A handler has begun on another thread and may have passed the files already: nothing more
    // is made; the process ends with the signal.
    holding.fetch_sub(1);
    for (;;) ::pause();
  }
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  if (!held_ || --held_depth > 0) return;
  holding.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &held_before, nullptr);
}

static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 8, "room for a signal set");

ThreadsWithoutSignals::ThreadsWithoutSignals() {
  const sigset_t set = cleanup_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t *>(before_));
}

ThreadsWithoutSignals::~ThreadsWithoutSignals() {
  ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t *>(before_), nullptr);
}

} // namespace rux::platform
