// In-process drivers of the record layer for the tests.
#include "support/in_process.h"

#include "conversion/driver.h"
#include "platform/platform.h"

#include <filesystem>
#include <stdexcept>
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace rux::test {

// Lets a test run statements of the record layer inside its own process and look at what they
// wrote. A TempDir comes first, because the console files have relative names and land in the
// current directory. piped_console or terminal_console then supplies the handles, run_statements
// installs them for one run and returns its status, and console_output and console_errors fetch
// the text. Terminal output has to be fetched before close_console, which resets the master handle
// it is read from.
TempDir::TempDir() {
  path_ = fresh_folder("rux2tov-test");
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The process leaves the folder before it is removed, so that it does not stand in a directory
  // that is gone. Errors go to ec because a destructor must not throw.
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string complete_structure() {
  return "TITLE\n"
         " QUARZ test structure\n"
         "CELL DIMENSIONS\n"
         "              4.9130    4.9130    5.4050   90.0000   90.0000  120.0000\n"
         "SG NAME\n"
         "          -P\n"
         "SYMMETRY\n"
         "*EOS\n"
         "ATOMS\n"
         " ATCO    Si1      0.10000 0.20000 0.30000\n"
         " ATCE    Si1      0.00100 0.00100 0.00100\n"
         "*EOS\n";
}

namespace {
// A console file through the platform layer, emptied when it is written; its handle as the
// Console keeps it (a descriptor, or a handle of the 32 bits that the other system keeps its
// handles within).
int open_or_throw(const std::string &path, bool write) {
  const platform::OpenResult r = platform::open_file(
      path.c_str(), write ? platform::OpenMode::write : platform::OpenMode::read, write, false);
  if (r.error != platform::IoError::none) throw std::runtime_error("open " + path);
  // Cutting to zero drops what an earlier console left under the same name, which would otherwise
  // show after a shorter output.
  if (write && platform::cut_file(r.handle, 0) != platform::IoError::none)
    throw std::runtime_error("cut " + path);
  return static_cast<int>(r.handle.value);
}
#ifndef _WIN32
// Collects bytes until a read gives none or fails. On a non-blocking descriptor the failure that
// ends the loop may just mean that nothing is waiting.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}
#endif
} // namespace

Console piped_console(const std::string &input) {
  Console c;
  // The input is written and closed before it is opened for reading, so the run starts at its
  // first byte and meets the end of the file after the last.
  write_file(".console-in", input);
  c.input_fd = open_or_throw(".console-in", false);
  c.output_path = ".console-out";
  c.error_path = ".console-err";
  c.output_fd = open_or_throw(c.output_path, true);
  c.error_fd = open_or_throw(c.error_path, true);
  return c;
}

Console terminal_console(const std::string &typed) {
  Console c;
#ifdef _WIN32
  (void)typed;
  throw std::runtime_error("terminal_console: no pseudo-terminal on this system");
#else
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios t;
  tcgetattr(slave, &t);
  // Raw mode is set before anything is typed; otherwise the terminal would echo the text into the
  // output and translate line ends.
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  // The text is queued ahead of the run, with nobody reading yet, so it should be short enough for
  // the terminal's buffer.
  if (!typed.empty() && ::write(master, typed.data(), typed.size()) < 0)
    throw std::runtime_error("write pty");
  c.master_fd = master;
  c.input_fd = slave;
  c.output_fd = slave;
  c.error_path = ".console-err";
  c.error_fd = open_or_throw(c.error_path, true);
#endif
  return c;
}

std::string console_output(const Console &c) {
  // A negative master handle marks a piped console, whose output lies in a file.
  if (c.master_fd < 0) return read_file(c.output_path);
#ifdef _WIN32
  return "";
#else
  // The slave side may still be open, so a blocking read would wait for more output once the queue
  // is empty; O_NONBLOCK makes it return instead.
  const int flags = fcntl(c.master_fd, F_GETFL);
  fcntl(c.master_fd, F_SETFL, flags | O_NONBLOCK);
  return drain(c.master_fd);
#endif
}

std::string console_errors(const Console &c) { return read_file(c.error_path); }

void close_console(Console &c) {
  for (int *fd : {&c.input_fd, &c.output_fd, &c.error_fd, &c.master_fd}) {
    if (*fd != -1 && (fd == &c.input_fd || *fd != c.input_fd))
      (void)platform::close_file(platform::Handle{*fd});
    *fd = -1;
  }
}

int run_statements(const Console &console, const std::function<void()> &body, bool walk_only) {
  RunSetup setup;
  setup.walk_only = walk_only;
  setup.input_handle = rux::platform::Handle{console.input_fd};
  setup.output_handle = rux::platform::Handle{console.output_fd};
  setup.error_handle = rux::platform::Handle{console.error_fd};
  Run run;
  // The scope encloses the body and stop_run, and is left on whichever way the run ends.
  const RunScope scope(run, setup);
  try {
    body();
    // A body that returns normally is ended here, and one that ends its run earlier arrives at the
    // same handler. Exceptions of other types pass on to the test.
    stop_run();
  } catch (const RunEnded &end) { return end.status; }
}

void attach_file(int unit, const std::string &path) {
  const platform::OpenResult r =
      platform::open_file(path.c_str(), platform::OpenMode::read_write, true, false);
  if (r.error != platform::IoError::none) throw std::runtime_error("open " + path);
  // A null result means that the unit was not connected; throwing stops the test before it uses
  // that unit.
  if (connect_text_unit(unit, path.c_str(), static_cast<int>(path.size()), r.handle,
                        AccessMode::not_given, false) == nullptr)
    throw std::runtime_error("no slot");
}

} // namespace rux::test
