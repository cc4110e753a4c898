// Target files by rux::convert_text: the conversion in memory, its console and error report
// folded into one line when it fails.
#include "cif_import/target_making.h"

#include "cif_import/messages.h"
#include "conversion/conversion.h"

namespace cif2rux {

namespace {

// The lines of `text` joined by one blank, without CR, LF and surrounding blanks.
std::string one_line(const std::string &text) {
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const size_t first = text.find_first_not_of(' ', start);
    if (first < end) {
      const size_t last = text.find_last_not_of(' ', end - 1);
      if (!line.empty()) line += ' ';
      line.append(text, first, last - first + 1);
    }
    start = end + 1;
  }
  return line;
}

// The console holds the dialogue's line, then the stop text; the plain stop says nothing.
std::string said_by(const std::string &console, const std::string &errors) {
  std::string said;
  const size_t dialogue_end = console.find('\n');
  if (dialogue_end != std::string::npos) said = one_line(console.substr(dialogue_end + 1));
  if (said == "Stop - Program terminated.") said.clear();
  const std::string reported = one_line(errors);
  if (!said.empty() && !reported.empty()) said += "; ";
  return said + reported;
}

} // namespace

TargetRun make_target(const std::string &structure_text, const std::string &name) {
  rux::TextRun run = rux::convert_text(structure_text, name);
  TargetRun made;
  made.status = run.status;
  made.target = std::move(run.target);
  if (run.status != 0) made.said = said_by(run.console, run.errors);
  return made;
}

std::string conversion_failure(const TargetRun &run, const std::string &target_path) {
  const std::string status = std::to_string(run.status);
  return run.said.empty()
             ? message_text<Message::conversion_failed>(target_path, status)
             : message_text<Message::conversion_failed_said>(target_path, status, run.said);
}

} // namespace cif2rux
