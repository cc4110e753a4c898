// One whole run per input in a private directory, run three times: after each run the exit
// status, the console bytes, the files left behind and the structure file are checked; the second
// run must repeat the first exactly (nothing may carry over from one run to the next), and so must
// the third, which walks every format item by item instead of following the record plans.
#include "whole_run.h"

#include "conversion/driver.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace rux::fuzz {

namespace {

// Names that the opening maps to devices; a printer or serial port must never be opened, and the
// console or error output would mix the target into the checked console bytes.
constexpr const char *device_names[] = {"CON",  "USER", "ERR",  "PRN", "LPT1",
                                        "COM1", "AUX",  "LINE", "NUL"};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Keeps every byte except those that would leave the directory or cannot stand in a name, and
// spoils each device name wherever it stands, so that neither the structure name nor the target
// name derived from it can be one. 'Q' occurs in no device name, so no new one can appear.
std::string safe_reply(std::string_view raw) {
  std::string reply(raw);
  for (char &c : reply)
    if (c == '/' || c == '\0') c = '_';
  for (bool changed = true; changed;) {
    changed = false;
    for (const char *device : device_names) {
      const size_t n = std::strlen(device);
      for (size_t i = 0; i + n <= reply.size(); ++i) {
        size_t k = 0;
        while (k < n && upper(reply[i + k]) == device[k]) ++k;
        if (k == n) {
          reply[i] = 'Q';
          changed = true;
        }
      }
    }
  }
  return reply;
}

// The name the dialogue opens for this reply: its first 60 characters; without any "." the
// default extension goes in at the first blank; then trimmed of blanks.
std::string completed_name(std::string_view reply) {
  size_t end = reply.find_first_of("\r\n");
  if (end == std::string_view::npos) end = reply.size();
  std::string field(reply.substr(0, end < 60 ? end : 60));
  field.resize(60, ' ');
  if (field.find('.') == std::string::npos) {
    const size_t p = field.find(' ');
    if (p != std::string::npos) {
      std::string tail = ".RUX";
      tail.resize(60 - p, ' ');
      field.replace(p, std::string::npos, tail);
    }
  }
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

bool is_scratch_name(const std::string &name) {
  if (name.size() != 8 || name[0] != 'Z' || name[1] != 'Z') return false;
  const char c = name[2];
  if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  for (size_t i = 3; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// A complete target file: title, header, cell, the atoms, centring and symmetry records that
// the header counts, each of its fixed length and ended by CR LF.
std::string check_complete_target(const std::string &target) {
  std::vector<std::string> records;
  for (size_t at = 0; at < target.size();) {
    const size_t end = target.find("\r\n", at);
    if (end == std::string::npos) return "a target record without CR LF";
    records.push_back(target.substr(at, end - at));
    at = end + 2;
  }
  if (records.size() < 4) return "a complete target with fewer than four records";
  if (records[0].size() != 80 || records[1].size() != 71 || records[2].size() != 60)
    return "title, header or cell record of the wrong length";
  auto count = [&](size_t column) {
    const std::string field = records[1].substr(column, 3);
    return field == "***" ? -1 : std::atoi(field.c_str());
  };
  const int atoms = count(10), centring = count(13), symmetry = count(16);
  if (centring < 1 || centring > 4 || symmetry < 0 || symmetry > 48)
    return "header counts out of range";
  const size_t expected = 3 + static_cast<size_t>(centring + symmetry);
  if (atoms >= 0 && records.size() != expected + static_cast<size_t>(atoms))
    return "the target does not hold the records its header counts";
  if (atoms < 0 && records.size() < expected + 1000) return "an atom count of *** for few atoms";
  const size_t first_centring = records.size() - static_cast<size_t>(centring + symmetry);
  for (size_t i = 3; i < records.size(); ++i) {
    const size_t length = i < first_centring ? 78 : i < first_centring + centring ? 30 : 72;
    if (records[i].size() != length) return "a target record of the wrong length";
  }
  return {};
}

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
  std::vector<std::pair<std::string, std::string>> files;
  bool operator==(const Outcome &) const = default;
};

std::string run_once(const std::string &console_input, const std::string &structure_name,
                     std::string_view structure, bool structure_written, bool walk_only,
                     Outcome &outcome) {
  WorkDirectory &dir = WorkDirectory::instance();
  MemoryConsole &console = MemoryConsole::instance();
  dir.clear();
  if (structure_written && !write_whole_file(structure_name, structure))
    return "structure file could not be laid down";
  console.reset(console_input);
  const int free_before = lowest_free_handle();
  try {
    RunSetup setup = console.setup();
    setup.walk_only = walk_only;
    outcome.status = run_conversion(setup);
  } catch (const std::exception &e) { return std::string("run threw: ") + e.what(); } catch (...) {
    return "run threw something other than its end";
  }
  if (lowest_free_handle() != free_before) return "a handle stayed open after the run";
  outcome.output = console.output();
  outcome.errors = console.errors();
  outcome.files = dir.files();

  if (outcome.status < 0 || outcome.status > 2)
    return "exit status " + std::to_string(outcome.status);
  const std::string prompt = "Eingabefile [.RUX]: ";
  if (outcome.output.compare(0, prompt.size(), prompt) != 0) return "the prompt is not shown first";
  if (outcome.status == 1) {
    int code = 0;
    const std::string fault = check_error_report(outcome.errors, code);
    if (!fault.empty()) return fault;
    if (code < 6000 || code > 6999) return "error code outside the run-time range";
  } else {
    if (!outcome.errors.empty()) return "a stop wrote to standard error";
    if (outcome.output.size() < 2 || outcome.output.compare(outcome.output.size() - 2, 2, "\r\n"))
      return "a stop left the console line open";
  }
  size_t others = 0;
  bool structure_seen = false;
  for (const auto &[name, bytes] : outcome.files) {
    if (is_scratch_name(name)) return "scratch file " + name + " left behind";
    if (structure_written && name == structure_name) {
      structure_seen = true;
      if (bytes != structure) return "the structure file was changed";
      continue;
    }
    ++others;
  }
  if (structure_written && !structure_seen) return "the structure file is gone";
  if (others > 1) return "more than one file made besides the structure file";
  if (outcome.status == 0 && outcome.output.find("Stop - Program terminated.") != std::string::npos)
    for (const auto &[name, bytes] : outcome.files)
      if (name != structure_name && !bytes.empty())
        if (std::string fault = check_complete_target(bytes); !fault.empty()) return fault;
  if (others == 1 && outcome.output.find("Ausgabefile : ") == std::string::npos)
    return "a target file made without its announcement";
  return {};
}

} // namespace

std::string check_whole_run(const uint8_t *data, size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const size_t lf = input.find('\n');
  const bool has_line_end = lf != std::string_view::npos;
  const std::string reply = safe_reply(input.substr(0, has_line_end ? lf : input.size()));
  const std::string_view structure = has_line_end ? input.substr(lf + 1) : std::string_view{};
  const std::string name = completed_name(reply);
  const bool laid = !name.empty() && name != "." && name != "..";
  const std::string console_input = has_line_end ? reply + "\n" : reply;

  WorkDirectory &dir = WorkDirectory::instance();
  dir.enter();
  Outcome first, second, walked;
  std::string fault = run_once(console_input, name, structure, laid, false, first);
  if (fault.empty()) {
    fault = run_once(console_input, name, structure, laid, false, second);
    if (fault.empty() && !(first == second)) fault = "a second run of the same input differs";
  }
  if (fault.empty()) {
    fault = run_once(console_input, name, structure, laid, true, walked);
    if (fault.empty() && !(first == walked)) fault = "the walk and the record plans differ";
  }
  dir.leave();
  return fault;
}

} // namespace rux::fuzz
