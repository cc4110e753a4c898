// Signal handlers that remove the run's scratch files; async-signal-safe (unlink, signal, raise).
#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace rux::platform {

namespace {

constexpr int path_size = 1024; // a path in a folder of an importer's choosing
char scratch_paths[max_scratch_paths][path_size];
volatile sig_atomic_t scratch_used[max_scratch_paths];

sigset_t cleanup_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

extern "C" void cleanup_and_reraise(int sig) {
  for (int i = 0; i < max_scratch_paths; ++i)
    if (scratch_used[i]) ::unlink(scratch_paths[i]);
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

bool register_scratch_path(const char *path) {
  const size_t n = std::strlen(path);
  if (n >= path_size) return false;
  for (int i = 0; i < max_scratch_paths; ++i) {
    if (scratch_used[i]) continue;
    std::memcpy(scratch_paths[i], path, n + 1);
    scratch_used[i] = 1;
    return true;
  }
  return false;
}

void forget_scratch_path(const char *path) {
  for (int i = 0; i < max_scratch_paths; ++i)
    if (scratch_used[i] && std::strcmp(scratch_paths[i], path) == 0) scratch_used[i] = 0;
}

CleanupSignalsHeld::CleanupSignalsHeld(bool hold) : held_(hold) {
  if (!held_) return;
  const sigset_t set = cleanup_signals();
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace rux::platform
