// Runs the real program as a child process in a directory with given console input, and captures
// what a user would see: standard output, standard error and the way the process ended.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace rux::test {

struct BinaryRun {
  std::string directory = ".";        // the program's current directory
  std::string input;                  // bytes on standard input (typed ahead on a terminal)
  std::vector<std::string> arguments; // command-line arguments after the program's name
  // Standard input and output on a pseudo-terminal instead of pipes (standard error stays a
  // pipe). The terminal keeps its line editing but neither echoes nor translates line ends, so
  // the captured output holds exactly the program's bytes; `echo` restores both.
  bool terminal = false;
  bool echo = false;
  // On a terminal: the test keeps the terminal open after the program has ended and reads what
  // the next program would get from it (RunOutcome::left_typed).
  bool read_terminal_after = false;
  // When set, standard input stays open after `input` until this holds for the output so far
  // (polled); then `then` runs, `late_input` is written, `signal` is sent and standard input is
  // closed (on a terminal it stays open: type Ctrl-D to end the input).
  std::function<bool(const std::string &out)> wait_until;
  std::function<void()> then;
  std::string late_input;
  int signal = 0; // without wait_until: sent after signal_delay
  std::chrono::milliseconds signal_delay{0};
  // Runs with the child's process id before the program starts (the id survives the exec).
  std::function<void(int process_id)> before_start;
  std::chrono::milliseconds time_limit{20000}; // a program that hangs is killed
  std::string program;                         // empty: the program under test
};

struct RunOutcome {
  std::string out;
  std::string err;
  int exit_status = -1; // -1 when a signal ended the process
  int signal = 0;       // the signal that ended it, or 0
  bool waited = false;  // wait_until held before the program ended
  bool timed_out = false;
  std::string left_typed; // read_terminal_after: the typed lines the program left unread
};

RunOutcome run_binary(const BinaryRun &run);

} // namespace rux::test
