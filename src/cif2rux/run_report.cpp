// The run's lines through the platform's whole writes, each whole and in the blocks' order, and the
// summary.
#include "cif2rux/run_report.h"

#include "program_support/whole_files.h"

namespace cif2rux {

// Writes all of `text`; a reader that went away (EPIPE, as SIGPIPE is ignored) or an output
// that takes no more (a full disk, a failing device) closes the report: a line that is lost
// would leave the log short of what is on the disk.
void RunReport::write_line(rux::platform::Handle to, const std::string &text) {
  if (!closed_ && rux::program_support::write_whole(to, text) != 0) closed_ = true;
}

RunReport::RunReport(rux::platform::Handle out, rux::platform::Handle error, bool quiet)
    : out_handle_(out), error_handle_(error), quiet_(quiet) {}

void RunReport::say(ReportLine line) {
  count_line(counts_, line.kind);
  if (quiet_ && left_out_when_quiet(line.kind)) return;
  const bool to_out = on_standard_output(line.kind);
  const rux::platform::Handle to = to_out ? out_handle_ : error_handle_;
  if (to == rux::platform::no_handle)
    (to_out ? out_ : err_) += line.text + "\n";
  else
    write_line(to, line.text + "\n");
}

void RunReport::summary(bool targets) {
  if (quiet_) return;
  const std::string line = summary_line(counts_, targets);
  if (error_handle_ == rux::platform::no_handle)
    err_ += line + "\n";
  else
    write_line(error_handle_, line + "\n");
}

} // namespace cif2rux
