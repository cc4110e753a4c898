// cif2rux: CIF files to structure files (.RUX) for rux2tov, one per data block, and with -t
// their target files (.TOV).
#include "cif2rux/command_line.h"
#include "cif2rux/importer.h"
#include "cif2rux/input_files.h"
#include "cif2rux/interruption.h"
#include "conversion/conversion.h"

#include <gemmi/version.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

int main(int argc, char **argv) {
  using cif2rux::CommandLine;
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
  rux::remove_files_on_signals();
  const std::vector<cif2rux::InputFile> files = cif2rux::input_files(line.files);
  const int file_count = static_cast<int>(
      std::count_if(files.begin(), files.end(), [](const auto &f) { return !f.folder; }));
  cif2rux::say_interruption_on_signals(STDERR_FILENO, file_count);
  cif2rux::Options options;
  options.directory = line.directory;
  options.replace = line.replace;
  options.keep_same = line.no_clobber;
  options.origin_choice = line.origin_choice;
  std::unique_ptr<cif2rux::TargetMaking> targets;
  if (line.tov) {
    // Workers beside this process where there are processors for them; CIF2RUX_WORKERS sets
    // how many (0: every conversion in this process, the plain way the workers are checked by).
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    int workers = processors > 1 ? static_cast<int>(std::min(processors - 1, 3L)) : 0;
    if (const char *wanted = std::getenv("CIF2RUX_WORKERS")) {
      if (wanted[0] < '0' || wanted[0] > '3' || wanted[1] != '\0') {
        std::fprintf(stderr, "cif2rux: CIF2RUX_WORKERS takes 0 to 3, not \"%s\"\n", wanted);
        return 2;
      }
      workers = wanted[0] - '0';
    }
    targets = std::make_unique<cif2rux::TargetMaking>(line.directory, workers);
  }
  cif2rux::RunReport report(STDOUT_FILENO, STDERR_FILENO, line.quiet);
  cif2rux::NameBook names;
  cif2rux::JudgingMemo memo;
  cif2rux::FileBytes bytes;
  int n = 0;
  for (const cif2rux::InputFile &file : files) {
    if (file.note) {
      report.note(file.path + ": note: " + file.fault);
      continue;
    }
    if (!file.folder) cif2rux::at_file(++n, file.path);
    // What the log says matches the disk before the run waits on anything.
    if (targets && file.may_wait) targets->finish(report);
    std::string fault = file.fault;
    if (fault.empty()) fault = cif2rux::read_input_file(file.path, bytes);
    if (!fault.empty()) {
      report.say({cif2rux::LineKind::cannot_read, file.path + ": " + fault});
      continue;
    }
    const std::string stem = file.path == "-" ? std::string() : cif2rux::path_stem(file.path);
    cif2rux::import_cif(bytes.buffer.data(), bytes.size, file.path, stem, options, names, memo,
                        report, targets.get());
  }
  if (targets) targets->finish(report);
  report.summary(line.tov);
  return report.exit_status();
}
