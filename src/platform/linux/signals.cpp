// Signal handlers that remove the run's scratch files (the registry of file_registry.cpp);
// async-signal-safe (unlinkat, signal, raise and lock-free atomics), and safe with runs
// registering and forgetting files on other threads.
#include "platform/signals.h"

#include "platform/file_registry.h"
#include "platform/platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace rux::platform {

namespace {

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

void say_notice() {
  if (void (*say)() = notice.load()) say();
}

// Files being made and registered on other threads are waited for; this thread holds none, as
// the signals are blocked on a thread while it does. The registry stays as it is from here on.
void wait_for_held_stretches() {
  ending.store(1);
  while (holding.load() > 0) {}
}

extern "C" void cleanup_and_reraise(int sig) {
  wait_for_held_stretches();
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
  wait_for_held_stretches();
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

void wait_to_write(Handle output) {
  pollfd ready{static_cast<int>(output.value), POLLOUT, 0};
  if (held_depth == 0 || ::poll(&ready, 1, 0) != 0) return; // a write may block; or it can go
  holding.fetch_sub(1);
  while (::ppoll(&ready, 1, nullptr, &held_before) < 0 && errno == EINTR) {}
  holding.fetch_add(1);
  if (ending.load() != 0) {
    holding.fetch_sub(1);
    for (;;) ::pause();
  }
}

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
