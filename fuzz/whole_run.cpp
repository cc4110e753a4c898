// One whole run per input in a private directory, run three times: after each run the exit
// status, the console bytes, the files left behind and the structure file are checked; the second
// run must repeat the first exactly (nothing may carry over from one run to the next), and so must
// the third, which walks every format item by item instead of following the record plans. The
// same run in memory (convert_text, on the name the reply opens) must give the first one's
// status, console, error texts and target bytes.
#include "whole_run.h"

#include "conversion/conversion.h"
#include "conversion/driver.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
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

// The note of a complete target's numeric fields written as asterisks, as the run must end it,
// or "" when it holds none; the fields by their places in the target's records.
std::string expected_overflow_note(const std::string &target) {
  struct Field {
    int first, width;
  };
  static const Field header[] = {{1, 10},  {11, 3}, {14, 3}, {17, 3}, {20, 3}, {23, 3},
                                 {26, 10}, {36, 3}, {39, 3}, {42, 3}, {71, 1}};
  static const Field cell[] = {{1, 10}, {11, 10}, {21, 10}, {31, 10}, {41, 10}, {51, 10}};
  static const Field atom[] = {{31, 10}, {41, 10}, {51, 10}, {61, 6}, {67, 6}, {73, 6}};
  static const Field centring[] = {{1, 10}, {11, 10}, {21, 10}};
  static const Field symmetry[] = {{1, 15}, {16, 3}, {19, 3},  {22, 3}, {25, 15}, {40, 3},
                                   {43, 3}, {46, 3}, {49, 15}, {64, 3}, {67, 3},  {70, 3}};
  std::vector<std::string> records;
  for (size_t at = 0; at < target.size(); at = target.find("\r\n", at) + 2)
    records.push_back(target.substr(at, target.find("\r\n", at) - at));
  const size_t centrings = static_cast<size_t>(records[1][15] - '0'); // 1 to 4, checked
  size_t count = 0;
  std::string first;
  auto look = [&](size_t r, const Field *fields, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (records[r][static_cast<size_t>(fields[i].first - 1)] != '*') continue;
      if (count++ == 0)
        first = std::to_string(r + 1) + ", columns " + std::to_string(fields[i].first) + "-" +
                std::to_string(fields[i].first + fields[i].width - 1);
    }
  };
  look(1, header, std::size(header));
  look(2, cell, std::size(cell));
  const size_t symmetries = std::stoul(records[1].substr(16, 3)); // checked by the caller
  const size_t first_centring = records.size() - centrings - symmetries;
  for (size_t r = 3; r < records.size(); ++r) {
    if (r < first_centring)
      look(r, atom, std::size(atom));
    else if (r < first_centring + centrings)
      look(r, centring, std::size(centring));
    else
      look(r, symmetry, std::size(symmetry));
  }
  if (count == 0) return {};
  return "values that did not fit their fields, written as asterisks: " + std::to_string(count) +
         " (the first in record " + first + ")\r\n";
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

  if (outcome.status < 0 || outcome.status > 3)
    return "exit status " + std::to_string(outcome.status);
  const std::string prompt = "Eingabefile [.RUX]: ";
  if (outcome.output.compare(0, prompt.size(), prompt) != 0) return "the prompt is not shown first";
  if (outcome.status == 1) {
    int code = 0;
    const std::string fault = check_error_report(outcome.errors, code);
    if (!fault.empty()) return fault;
    if (code < 6000 || code > 6999) return "error code outside the run-time range";
  } else {
    if (!outcome.errors.empty() && outcome.status != 3) return "a stop wrote to standard error";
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
  // A run that ends as a success tells whether its target holds asterisks, and where the first is.
  if (outcome.status == 0 || outcome.status == 3) {
    std::string note;
    if (outcome.output.find("Stop - Program terminated.") != std::string::npos)
      for (const auto &[name, bytes] : outcome.files)
        if (name != structure_name && !bytes.empty()) {
          if (std::string fault = check_complete_target(bytes); !fault.empty()) return fault;
          note = expected_overflow_note(bytes);
        }
    if (outcome.errors != note) return "the overflow note is not what the target shows";
    if ((outcome.status == 3) != !note.empty()) return "exit status 3 without asterisks, or 0 with";
  }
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
  // The run in memory keeps the structure file under the name asked for, with ".RUX" added to a
  // name without "."; the completed name the reply opens is such a name when it has a ".", and the
  // run in memory is asked for that name when the dialogue keeps the reply as it stands (a reply
  // cut at its 60th character may end in a Ctrl-Z, the console's end, which the whole reply
  // does not).
  if (fault.empty() && laid && has_line_end && name.find('.') != std::string::npos &&
      name == reply) {
    const TextRun in_memory = convert_text(structure, name);
    std::string target;
    for (const auto &[file, bytes] : first.files)
      if (file != name) target = bytes;
    if (in_memory.status != first.status || in_memory.console != first.output ||
        in_memory.errors != first.errors || in_memory.target != target)
      fault = "the run in memory differs from the run in a folder";
  }
  return fault;
}

} // namespace rux::fuzz
