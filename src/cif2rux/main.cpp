// cif2rux: CIF files to structure files (.RUX) for rux2tov, one per data block, and with -t
// their target files (.TOV).
#include "cif2rux/batch.h"
#include "cif2rux/command_line.h"
#include "cif2rux/input_files.h"
#include "cif2rux/interruption.h"
#include "cif_import/messages.h"
#include "platform/platform.h"
#include "platform/signals.h"

#include <gemmi/version.hpp>

#include <algorithm>
#include <cstdio>
#include <system_error>

// Settles the command line and the output folder first, so that their faults end with status 2
// before any CIF is converted. A run then hands its inputs and options to run_files, which tells
// its results to one RunReport. The closing summary and the exit status both come from that
// report's counts.
int main(int argc, char **argv) {
  namespace pf = rux::platform;
  using cif2rux::CommandLine;
  pf::keep_standard_handles();
  argv = pf::utf8_arguments(argc, argv);
  const CommandLine line = cif2rux::read_command_line(argc, argv);
  switch (line.action) {
  case CommandLine::Action::help:
    std::fputs(cif2rux::help_text, stdout);
    return 0;
  case CommandLine::Action::version:
    std::printf("cif2rux 1.0 (gemmi %s)\n", GEMMI_VERSION);
    return 0;
  case CommandLine::Action::usage_error:
    std::fprintf(stderr, "cif2rux: %s\n%s", line.fault.c_str(), cif2rux::usage_line);
    return 2;
  case CommandLine::Action::run:
    break;
  }
  if (const std::string fault = cif2rux::output_folder_fault(line.directory); !fault.empty()) {
    std::fprintf(stderr, "cif2rux: %s: %s\n", line.directory.c_str(), fault.c_str());
    return 2;
  }
  // Must precede say_interruption_on_signals, which relies on this cleanup being installed.
  pf::install_signal_cleanup();
  const std::vector<cif2rux::InputFile> files = cif2rux::input_files(line.files);
  // Folder entries do not count: three files and one folder give 3, the total for both the
  // interruption line and the progress display.
  const int file_count = static_cast<int>(
      std::count_if(files.begin(), files.end(), [](const auto &f) { return !f.folder; }));
  cif2rux::say_interruption_on_signals(pf::standard_error(), file_count);
  cif2rux::Options options;
  options.directory = line.directory;
  options.replace = line.replace;
  options.keep_same = line.no_clobber;
  options.targets = line.tov;
  options.origin_choice = line.origin_choice;
  cif2rux::RunReport report(pf::standard_output(), pf::standard_error(), line.quiet);
  if (pf::is_terminal(pf::standard_error()))
    report.show_progress(file_count, pf::is_terminal(pf::standard_output()));
  // A job count of 0 or less falls back to the default.
  const int jobs = line.jobs > 0 ? line.jobs : cif2rux::default_jobs();
  try {
    cif2rux::run_files(files, options, jobs, report);
  } catch (const std::system_error &e) {
    using cif2rux::Message;
    std::fprintf(stderr, "cif2rux: %s\n",
                 cif2rux::message_text<Message::threads_not_started>(std::to_string(jobs),
                                                                     e.code().message())
                     .c_str());
    return 2;
  }
  report.summary(line.tov);
  // Tested after the summary because the summary's own write can close the report too; this call
  // does not return, so no exit status follows.
  if (report.closed()) cif2rux::end_on_closed_output();
  return report.exit_status();
}
