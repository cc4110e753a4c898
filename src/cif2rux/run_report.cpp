// The run's lines through write(2), each whole, and the summary of its counts.
#include "cif2rux/run_report.h"

#include <cerrno>
#include <unistd.h>

namespace cif2rux {

namespace {

std::string counted(int n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Writes all of `text`; a reader that went away (SIGPIPE is ignored) ends nothing here.
void write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

} // namespace

RunReport::RunReport(int out_fd, int error_fd, bool quiet)
    : out_fd_(out_fd), error_fd_(error_fd), quiet_(quiet) {}

void RunReport::put(int fd, std::string &kept, const std::string &line) {
  if (fd < 0) {
    kept += line + "\n";
    return;
  }
  write_all(fd, line + "\n");
}

void RunReport::written(const std::string &line) {
  ++counts_.written;
  put(out_fd_, out_, line);
}

void RunReport::warning(const std::string &line) {
  ++counts_.warnings;
  if (!quiet_) put(error_fd_, err_, line);
}

void RunReport::refused(const std::string &line) {
  ++counts_.refused;
  put(error_fd_, err_, line);
}

void RunReport::unreadable(const std::string &line) {
  ++counts_.unreadable;
  put(error_fd_, err_, line);
}

void RunReport::summary(bool targets) {
  if (quiet_) return;
  const RunCounts &c = counts_;
  std::string line = "cif2rux: " + counted(c.files, "file") + " read, " +
                     std::to_string(c.unreadable) + " unreadable; " +
                     counted(c.written, "structure file");
  if (targets) line += " and " + counted(c.targets, "target file");
  line += " written, " + std::to_string(c.kept) + " kept; " + counted(c.refused, "block") +
          " refused; " + counted(c.warnings, "warning");
  put(error_fd_, err_, line);
}

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

} // namespace cif2rux
