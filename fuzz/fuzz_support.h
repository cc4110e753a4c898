// Common ground of the fuzz checks: a private working directory, in-memory console handles and the
// shape of an error report.
#pragma once

#include "records/record_io.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rux::fuzz {

// Each check returns "" when the input behaved, otherwise what went wrong; the libFuzzer entry
// aborts on a non-empty answer and the regression test fails on it.
using Check = std::string (*)(const uint8_t *data, size_t size);

// A directory of this process's own under the system's temporary directory, made on first use.
// While entered it is the current directory; leaving empties it and goes back.
class WorkDirectory {
public:
  static WorkDirectory &instance();
  void enter();
  void leave();
  void clear();
  // Regular files in it, by name, with their bytes.
  std::vector<std::pair<std::string, std::string>> files() const;
  const std::string &path() const { return path_; }

private:
  WorkDirectory();
  std::string path_;
  int return_fd_ = -1;
};

// Standard input, output and error of an in-process run, held in memory files.
class MemoryConsole {
public:
  static MemoryConsole &instance();
  void reset(std::string_view input);
  std::string output() const;
  std::string errors() const;
  RunSetup setup() const;

private:
  MemoryConsole();
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
};

std::string read_whole_file(const std::string &name);
bool write_whole_file(const std::string &name, std::string_view bytes);

// The lowest handle number not in use: unchanged across a run unless the run leaks a handle.
int lowest_free_handle();

// "" when `errors` opens with a well-formed error report (an empty line, "run-time error F",
// the code, ": ", a statement name, the unit in parentheses, a line end); otherwise the fault.
// `code` receives the code shown.
std::string check_error_report(const std::string &errors, int &code);

} // namespace rux::fuzz
