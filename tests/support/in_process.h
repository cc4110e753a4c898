// Helpers for driving the record layer and whole runs inside the test process.
#pragma once

#include "records/record_io.h"
#include "support/files.h"

#include <functional>
#include <string>

namespace rux::test {

// A fresh temporary directory that is the current directory while the object lives.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_;
  std::string previous_;
};

// A small structure file that converts completely: every section, one atom.
std::string complete_structure();

// Console handles of an in-process run: files for piped input and output, or a pseudo-terminal.
struct Console {
  int input_fd = -1;
  int output_fd = -1;
  int error_fd = -1;
  int master_fd = -1; // pseudo-terminal only
  std::string output_path;
  std::string error_path;
};
Console piped_console(const std::string &input);
// A raw pseudo-terminal (no echo, no line-end translation) as standard input and output.
Console terminal_console(const std::string &typed);
std::string console_output(const Console &c); // everything written to standard output
std::string console_errors(const Console &c);
void close_console(Console &c);

// Runs `body` as a run of its own on `console`: it ends with stop_run() when the body returns.
// Returns the exit status. `walk_only` makes every statement walk its format, as the reference
// for the record plans.
int run_statements(const Console &console, const std::function<void()> &body,
                   bool walk_only = false);

// Connects `unit` to a file (created when absent) as a text file unit for reading and writing.
void attach_file(int unit, const std::string &path);

} // namespace rux::test
