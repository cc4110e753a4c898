// What a cif2rux run says: each line (cif_import/run_lines.h) written the moment it is true of the
// disk (no buffer that a signal could lose), the counts for the closing summary, and the exit
// status they give. Used by one thread.
#pragma once

#include "cif_import/run_lines.h"
#include "platform/platform.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cif2rux {

class RunReport {
public:
  // Writes standard output's lines to `out` and standard error's to `error`; with no_handle for
  // both, keeps them in out() and err() instead. `quiet` leaves out warnings and the summary.
  RunReport(rux::platform::Handle out, rux::platform::Handle error, bool quiet);
  RunReport() : RunReport(rux::platform::no_handle, rux::platform::no_handle, false) {}

  void file_read() { ++counts_.files; }
  void kept() { ++counts_.kept; }
  void target_made() { ++counts_.targets; }
  // One line each (the line end is added), said at once.
  void written(const std::string &line) { say({LineKind::written, line}); }
  void warning(const std::string &line) { say({LineKind::warning, line}); }
  void note(const std::string &line) { say({LineKind::note, line}); }
  void refused(const std::string &line) { say({LineKind::refused, line}); }
  void say(ReportLine line);

  // An output's reader has gone (EPIPE): nothing more is written, and the run is to end.
  bool closed() const { return closed_; }

  // The summary line on standard error, unless quiet; `targets` adds the target files' count.
  void summary(bool targets);

  const RunCounts &counts() const { return counts_; }
  // 0 when every block was written (or kept), 1 when a block was refused or a file could not be
  // read or is not CIF.
  int exit_status() const { return cif2rux::exit_status(counts_); }

  const std::string &out() const { return out_; }
  const std::string &err() const { return err_; }

private:
  void write_line(rux::platform::Handle to, const std::string &text);

  rux::platform::Handle out_handle_, error_handle_;
  bool quiet_;
  RunCounts counts_;
  std::string out_, err_;
  bool closed_ = false;
};

} // namespace cif2rux
