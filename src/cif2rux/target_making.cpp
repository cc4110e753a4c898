// Target files through rux::convert_in_directory, with the run's texts caught in memory files
// so that a failed run can be told in the block's one message.
#include "cif2rux/target_making.h"

#include "conversion/conversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace cif2rux {

namespace {

constexpr size_t longest_text = 2048; // the run's texts are a few lines

// What the run wrote to `fd` (its first longest_text bytes); the file is emptied and rewound for
// the next run. False when it cannot be.
bool take_text(int fd, std::string &text) {
  char bytes[longest_text];
  const off_t end = lseek(fd, 0, SEEK_CUR);
  const ssize_t n =
      end > 0 ? pread(fd, bytes, std::min<size_t>(sizeof bytes, static_cast<size_t>(end)), 0) : 0;
  text.assign(bytes, n > 0 ? static_cast<size_t>(n) : 0);
  return n >= 0 && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
}

// The lines of `text` joined by one blank, without CR, LF and surrounding blanks.
std::string one_line(const std::string &text) {
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    const size_t first = part.find_first_not_of(' ');
    const size_t last = part.find_last_not_of(' ');
    if (first != std::string::npos) {
      if (!line.empty()) line += ' ';
      line += part.substr(first, last - first + 1);
    }
    start = end + 1;
  }
  return line;
}

} // namespace

TargetMaking::TargetMaking(const std::string &directory) : directory_(directory) {
  if (char *path = realpath(directory.c_str(), nullptr)) {
    absolute_ = path;
    std::free(path);
  }
  console_fd_ = memfd_create("cif2rux-console", MFD_CLOEXEC);
  error_fd_ = memfd_create("cif2rux-errors", MFD_CLOEXEC);
  if (console_fd_ < 0 || error_fd_ < 0)
    fault_ = std::string("cannot make the conversion's console: ") + std::strerror(errno);
}

TargetMaking::~TargetMaking() {
  if (console_fd_ >= 0) close(console_fd_);
  if (error_fd_ >= 0) close(error_fd_);
}

// The conversion changes the current directory while it runs: only an absolute path holds.
void TargetMaking::watch(const std::string &name) {
  if (!absolute_.empty()) rux::remove_on_signal((absolute_ + "/" + name + ".RUX").c_str());
}

void TargetMaking::settle(const std::string &name) {
  if (!absolute_.empty()) rux::keep_on_signal((absolute_ + "/" + name + ".RUX").c_str());
}

TargetRun TargetMaking::make(const std::string &name) {
  if (!fault_.empty()) return {1, fault_};
  TargetRun run;
  run.status =
      rux::convert_in_directory(directory_.c_str(), name.c_str(), console_fd_, error_fd_, true);
  std::string console, errors;
  if (!take_text(console_fd_, console) || !take_text(error_fd_, errors))
    fault_ = std::string("cannot reuse the conversion's console: ") + std::strerror(errno);
  if (run.status == 0) return run;
  // The console holds the dialogue's line, then the stop text; the plain stop says nothing.
  const size_t dialogue_end = console.find('\n');
  if (dialogue_end != std::string::npos) run.said = one_line(console.substr(dialogue_end + 1));
  if (run.said == "Stop - Program terminated.") run.said.clear();
  const std::string reported = one_line(errors);
  if (!run.said.empty() && !reported.empty()) run.said += "; ";
  run.said += reported;
  return run;
}

} // namespace cif2rux
