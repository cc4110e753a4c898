// The run's lines through write(2), each whole and in the blocks' order, and the summary.
#include "cif2rux/run_report.h"

#include "program_support/whole_files.h"

namespace cif2rux {

namespace {

std::string counted(int n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

} // namespace

// Writes all of `text`; a reader that went away (EPIPE, as SIGPIPE is ignored) or an output
// that takes no more (a full disk, a failing device) closes the report: a line that is lost
// would leave the log short of what is on the disk.
void RunReport::write_line(rux::platform::Handle to, const std::string &text) {
  if (!closed_ && rux::program_support::write_whole(to, text) != 0) closed_ = true;
}

RunReport::RunReport(rux::platform::Handle out, rux::platform::Handle error, bool quiet)
    : out_handle_(out), error_handle_(error), quiet_(quiet) {}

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
    const rux::platform::Handle to = to_out ? out_handle_ : error_handle_;
    if (to == rux::platform::no_handle)
      (to_out ? out_ : err_) += line.text + "\n";
    else
      write_line(to, line.text + "\n");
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
  if (error_handle_ == rux::platform::no_handle)
    err_ += line + "\n";
  else
    write_line(error_handle_, line + "\n");
}

} // namespace cif2rux
