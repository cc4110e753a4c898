// The run's lines through the platform's whole writes, each whole and in the blocks' order, and the
// summary.
#include "cif2rux/run_report.h"

#include "cif2rux/interruption.h"
#include "cif_import/messages.h"
#include "platform/signals.h"
#include "program_support/whole_files.h"

namespace cif2rux {

// Writes all of `text`; a reader that went away (EPIPE, as SIGPIPE is ignored) or an output
// that takes no more (a full disk, a failing device) closes the report: a line that is lost
// would leave the log short of what is on the disk.
// An output that can take nothing for long (a full pipe, a stopped terminal) is waited for
// before the write, with the signals free to end the run meanwhile.
void RunReport::write_line(rux::platform::Handle to, const std::string &text) {
  if (closed_) return;
  if (to == out_handle_ ? out_may_wait_ : error_may_wait_) rux::platform::wait_to_write(to);
  if (rux::program_support::write_whole(to, text) != 0) closed_ = true;
}

namespace {

bool may_wait(rux::platform::Handle h) {
  rux::platform::FileInfo info;
  return h != rux::platform::no_handle && !(rux::platform::file_info(h, info) && info.regular);
}

} // namespace

RunReport::RunReport(rux::platform::Handle out, rux::platform::Handle error, bool quiet)
    : out_handle_(out), error_handle_(error), out_may_wait_(may_wait(out)),
      error_may_wait_(may_wait(error)), quiet_(quiet) {}

void RunReport::say(ReportLine line) {
  count_line(counts_, line.kind);
  if (quiet_ && left_out_when_quiet(line.kind)) return;
  const bool to_out = on_standard_output(line.kind);
  const rux::platform::Handle to = to_out ? out_handle_ : error_handle_;
  if (to == rux::platform::no_handle) {
    (to_out ? out_ : err_) += line.text + "\n";
    return;
  }
  std::string text;
  if (!to_out)
    clear_progress(&text);
  else if (progress_.output_on_terminal)
    clear_progress();
  write_line(to, text + line.text + "\n");
}

void RunReport::summary(bool targets) {
  if (quiet_) return;
  const std::string line = summary_line(counts_, targets);
  std::string text;
  clear_progress(&text);
  if (error_handle_ == rux::platform::no_handle)
    err_ += line + "\n";
  else
    write_line(error_handle_, text + line + "\n");
}

namespace {

// "7 s", "2 min 05 s", "1 h 04 min": a time left, rounded up to a second.
std::string time_text(double seconds) {
  const long s = static_cast<long>(seconds + 0.999);
  auto two = [](long n) {
    const char digits[] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    return std::string(digits, 2);
  };
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + two(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + two(s / 60 % 60) + " min";
}

} // namespace

void RunReport::show_progress(int files_found, bool output_on_terminal) {
  progress_.on = !quiet_ && error_handle_ != rux::platform::no_handle;
  progress_.output_on_terminal = output_on_terminal;
  progress_.found = files_found;
  progress_.start = Clock::now();
}

void RunReport::file_done() {
  if (!progress_.on) return;
  ++progress_.done;
  const Clock::time_point now = Clock::now();
  if (progress_.shown && now - progress_.drawn < std::chrono::milliseconds(100)) return;
  const double elapsed = std::chrono::duration<double>(now - progress_.start).count();
  const double rate = elapsed > 0 ? progress_.done / elapsed : 0;
  const double left = rate > 0 ? (progress_.found - progress_.done) / rate : 0;
  const std::string line =
      "cif2rux: " + message_text<Message::progress>(
                        std::to_string(progress_.done), std::to_string(progress_.found),
                        std::to_string(static_cast<long>(rate)), time_text(left));
  // Taken off the terminal first, so that a line cut short there is never left half drawn.
  write_line(error_handle_, "\r\033[K" + line);
  progress_.shown = true;
  progress_.drawn = now;
  progress_line_shown(true);
}

void RunReport::clear_progress(std::string *prefix) {
  if (!progress_.shown) return;
  progress_.shown = false;
  progress_line_shown(false);
  if (prefix != nullptr)
    *prefix = "\r\033[K";
  else
    write_line(error_handle_, "\r\033[K");
}

} // namespace cif2rux
