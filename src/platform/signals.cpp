// Signal handlers that remove the run's scratch files; async-signal-safe (unlink, signal, raise).
#include "platform/signals.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace rux::platform {

namespace {

constexpr int path_size = 96;
char scratch_paths[max_scratch_paths][path_size];
volatile sig_atomic_t scratch_used[max_scratch_paths];

extern "C" void cleanup_and_reraise(int sig) {
  for (int i = 0; i < max_scratch_paths; ++i)
    if (scratch_used[i]) ::unlink(scratch_paths[i]);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

} // namespace

void install_signal_cleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = cleanup_and_reraise;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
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

} // namespace rux::platform
