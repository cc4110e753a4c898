// The run's lines through write(2), each whole and in the blocks' order, and the summary.
#include "cif2rux/run_report.h"

#include <cerrno>
#include <unistd.h>

namespace cif2rux {

namespace {

std::string counted(int n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

} // namespace

// Writes all of `text`; a reader that went away (EPIPE, as SIGPIPE is ignored) or an output
// that takes no more (a full disk, a failing device) closes the report: a line that is lost
// would leave the log short of what is on the disk.
void RunReport::write_line(int fd, const std::string &text) {
  size_t done = 0;
  while (!closed_ && done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed_ = true;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

RunReport::RunReport(int out_fd, int error_fd, bool quiet)
    : out_fd_(out_fd), error_fd_(error_fd), quiet_(quiet) {}

void RunReport::say(ReportLine line) {
  const bool to_out = line.kind == LineKind::written || line.kind == LineKind::target_of_kept;
  bool quiet_leaves = false;
  switch (line.kind) {
  case LineKind::written:
    ++counts_.written;
    break;
  case LineKind::target_of_kept:
    break;
  case LineKind::warning:
    ++counts_.warnings;
    quiet_leaves = true;
    break;
  case LineKind::note:
    quiet_leaves = true;
    break;
  case LineKind::passed_over:
    ++counts_.passed_over;
    quiet_leaves = true;
    break;
  case LineKind::refused:
    ++counts_.refused;
    break;
  case LineKind::cannot_read:
    ++counts_.cannot_read;
    break;
  case LineKind::not_cif:
    ++counts_.not_cif;
    break;
  }
  if (!quiet_leaves || !quiet_) {
    const int fd = to_out ? out_fd_ : error_fd_;
    if (fd < 0)
      (to_out ? out_ : err_) += line.text + "\n";
    else
      write_line(fd, line.text + "\n");
  }
}

void RunReport::summary(bool targets) {
  if (quiet_) return;
  const RunCounts &c = counts_;
  std::string line =
      "cif2rux: " + counted(c.files, "file") + " read, " + std::to_string(c.passed_over) +
      " passed over (no structure); " + counted(c.cannot_read + c.not_cif, "file") +
      " unreadable (" + std::to_string(c.cannot_read) + " cannot be read, " +
      std::to_string(c.not_cif) + " not CIF); " + counted(c.written, "structure file");
  if (targets) line += " and " + counted(c.targets, "target file");
  line += " written, " + std::to_string(c.kept) + " kept; " + counted(c.refused, "block") +
          " refused; " + counted(c.warnings, "warning");
  if (error_fd_ < 0)
    err_ += line + "\n";
  else
    write_line(error_fd_, line + "\n");
}

} // namespace cif2rux
