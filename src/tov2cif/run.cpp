// tov2cif's run: the command line, the target's bytes, the reader, the CIF or the listing, and
// every line said on standard error as "FILE:LINE: what".
#include "tov2cif/run.h"

#include "cif_writing/cif_writing.h"
#include "cif_writing/messages.h"
#include "target_reading/target_reader.h"
#include "tov2cif/command_line.h"
#include "tov2cif/output_file.h"
#include "tov2cif/target_listing.h"

#include <gemmi/version.hpp>

#include "platform/platform.h"
#include "program_support/whole_files.h"

#include <cstdio>

namespace tov2cif {

namespace {

// The most bytes of a target that are read: far beyond the largest target of 48 symmetry lines
// and a million atoms (80 MB), and never an endless input held whole.
constexpr size_t largest_target = size_t{256} << 20;

namespace pf = rux::platform;

// The same file as `other` (both found, one device and inode).
bool same_file(const std::string &path, const std::string &other) {
  pf::FileInfo a, b;
  return pf::path_info_at(pf::current_directory, path.c_str(), a) == pf::IoError::none &&
         pf::path_info_at(pf::current_directory, other.c_str(), b) == pf::IoError::none &&
         a.device == b.device && a.inode == b.inode;
}

// The whole file (standard input for "-"); "" in `why` or the reason it cannot be read.
std::string read_all(const std::string &path, std::string &why) {
  namespace ps = rux::program_support;
  std::string bytes;
  const ps::WholeRead read = path == "-"
                                 ? ps::read_whole(pf::standard_input(), bytes, largest_target)
                                 : ps::read_whole_file(path.c_str(), bytes, largest_target);
  if (read.too_large)
    why = "larger than 256 MiB, the most that tov2cif reads of one file";
  else if (!read.whole)
    why = pf::error_text(read.system_error);
  return bytes;
}

void say(const std::string &file, const Note &n) {
  std::string line = file;
  if (n.line > 0) line.append(":").append(std::to_string(n.line));
  line.append(": ").append(n.text).append("\n");
  std::fputs(line.c_str(), stderr);
}

} // namespace

int run(int argc, const char *const *argv) {
  const CommandLine line = read_command_line(argc, argv);
  switch (line.action) {
  case CommandLine::Action::help:
    std::fputs(help_text, stdout);
    return 0;
  case CommandLine::Action::version:
    std::printf("tov2cif 1.0 (gemmi %s)\n", GEMMI_VERSION);
    return 0;
  case CommandLine::Action::usage_error:
    std::fprintf(stderr, "tov2cif: %s\n%s", line.fault.c_str(), usage_line);
    return 2;
  case CommandLine::Action::run:
    break;
  }
  const std::string file = line.file == "-" ? "(standard input)" : line.file;
  std::string why;
  const std::string bytes = read_all(line.file, why);
  if (!why.empty()) {
    say(file, note<Message::cannot_read>(0, why));
    return 1;
  }
  const target_reading::Reading reading = target_reading::read_target(bytes);
  if (const auto *error = std::get_if<target_reading::ReadError>(&reading)) {
    say(file, {error->line, error->reason});
    return 1;
  }
  const target_reading::Target &target = std::get<target_reading::Target>(reading);
  std::string out;
  if (line.show) {
    out = target_listing(target);
  } else {
    try {
      const std::string block = block_name_of(line.file == "-" ? std::string() : line.file);
      Cif cif = cif_of(target, block, file);
      for (const Note &n : cif.notes) say(file, n);
      out = std::move(cif.text);
    } catch (const Refusal &r) {
      say(file, r.note);
      return 1;
    }
  }
  std::fflush(stderr);
  // A target replaced by its own CIF would be lost.
  const bool own_input =
      !line.output.empty() && line.file != "-" && same_file(line.output, line.file);
  if (const std::string fault =
          own_input ? std::string("it is the target file read") : put_output(line.output, out);
      !fault.empty()) {
    say("tov2cif: " + (line.output.empty() ? std::string("standard output") : line.output),
        note<Message::cannot_write>(0, fault));
    return 2;
  }
  return 0;
}

} // namespace tov2cif
