// The working directory, the memory console and the error-report shape shared by the fuzz checks.
#include "fuzz_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rux::fuzz {

namespace {

// Uses pread, which leaves the file's own position alone, so a console file can be looked at
// without moving where the next write goes. An interrupted read is tried again; another error ends
// the loop, and the bytes read so far are returned.
std::string read_fd_from_start(int fd) {
  std::string bytes;
  char block[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(block, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

int memory_file(const char *name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create");
  return fd;
}

void empty_file(int fd) {
  // Both steps are needed: cutting a file does not move its position, and a write from the old one
  // would leave NUL bytes in front.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
    throw std::runtime_error("ftruncate");
}

} // namespace

WorkDirectory &WorkDirectory::instance() {
  static WorkDirectory directory;
  return directory;
}

WorkDirectory::WorkDirectory() {
  const char *base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                      "/rux2tov-fuzz-" + std::to_string(::getpid()) +
                      "-XXXXXX"; // the id tells whose directory a stale one was
  // mkdtemp writes the chosen name over the X's in place, so the path is taken from `templ` only
  // afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
  // Removed at the end of the process; held in plain storage, which outlives the destructors.
  static char for_exit[256];
  std::snprintf(for_exit, sizeof for_exit, "%s", path_.c_str());
  std::atexit([] {
    DIR *d = ::opendir(for_exit);
    if (d == nullptr) return;
    while (const dirent *e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      char f[600];
      std::snprintf(f, sizeof f, "%s/%s", for_exit, e->d_name);
      // unlink fails on a directory; rmdir then removes it if it is empty.
      if (::unlink(f) != 0) ::rmdir(f);
    }
    ::closedir(d);
    // Steps out first, so that the process does not stand in the directory it removes.
    if (::chdir("/") == 0) ::rmdir(for_exit);
  });
}

// Keeps a handle on the caller's directory for leave() to return to. There is room for one, so
// each enter() needs its leave() before the next.
void WorkDirectory::enter() {
  return_fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (return_fd_ < 0 || ::chdir(path_.c_str()) != 0) throw std::runtime_error("enter directory");
  clear();
}

// Files to be checked must be read before this call, which empties the directory. Without an
// enter() before it, the current directory stays as it is.
void WorkDirectory::leave() {
  clear();
  if (return_fd_ >= 0) {
    if (::fchdir(return_fd_) != 0) throw std::runtime_error("leave directory");
    ::close(return_fd_);
    return_fd_ = -1;
  }
}

void WorkDirectory::clear() {
  DIR *d = ::opendir(path_.c_str());
  if (d == nullptr) throw std::runtime_error("opendir");
  // The names are gathered first, since removing entries while readdir is under way leaves open
  // what it returns next.
  std::vector<std::string> names;
  while (const dirent *e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string &n : names) {
    const std::string f = path_ + "/" + n;
    if (::unlink(f.c_str()) != 0) ::rmdir(f.c_str());
  }
}

std::vector<std::pair<std::string, std::string>> WorkDirectory::files() const {
  std::vector<std::pair<std::string, std::string>> out;
  DIR *d = ::opendir(path_.c_str());
  if (d == nullptr) return out;
  while (const dirent *e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.emplace_back(e->d_name, read_whole_file(path_ + "/" + e->d_name));
  }
  ::closedir(d);
  // readdir promises no order; sorting lets two listings be compared directly.
  std::sort(out.begin(), out.end());
  return out;
}

MemoryConsole &MemoryConsole::instance() {
  static MemoryConsole console;
  return console;
}

MemoryConsole::MemoryConsole()
    : input_(memory_file("rux-in")), output_(memory_file("rux-out")),
      error_(memory_file("rux-err")) {}

// To be called before each run, or the last run's output stays in the files. The input goes back
// to its start at the end, since writing it has left the position behind its last byte.
void MemoryConsole::reset(std::string_view input) {
  empty_file(input_);
  empty_file(output_);
  empty_file(error_);
  if (!input.empty() &&
      ::write(input_, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("write console input");
  ::lseek(input_, 0, SEEK_SET);
}

std::string MemoryConsole::output() const { return read_fd_from_start(output_); }
std::string MemoryConsole::errors() const { return read_fd_from_start(error_); }

RunSetup MemoryConsole::setup() const {
  RunSetup s;
  s.input_handle = rux::platform::Handle{input_};
  s.output_handle = rux::platform::Handle{output_};
  s.error_handle = rux::platform::Handle{error_};
  return s;
}

// A file that cannot be opened gives the same "" as an empty one.
std::string read_whole_file(const std::string &name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes = read_fd_from_start(fd);
  ::close(fd);
  return bytes;
}

bool write_whole_file(const std::string &name, std::string_view bytes) {
  // O_EXCL makes an existing name a failure instead of overwriting it. A write that takes fewer
  // bytes than given also returns false.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

// dup gives the lowest number not in use, so equal results before and after a run show that this
// number was not left taken. Handle 0 must be open, otherwise the result is -1.
int lowest_free_handle() {
  const int fd = ::dup(0);
  if (fd >= 0) ::close(fd);
  return fd;
}

// Accepts a line end, "run-time error F6405: READ(IN)" and a line end, with further text allowed
// after the unit if it closes with a line end too. `code` is set as soon as the digits are read,
// so it is meaningful only when "" is returned.
std::string check_error_report(const std::string &errors, int &code) {
  code = 0;
  const std::string head = "\r\nrun-time error F";
  if (errors.compare(0, head.size(), head) != 0) return "error report does not open as one";
  size_t at = head.size();
  const size_t digits_start = at;
  while (at < errors.size() && errors[at] >= '0' && errors[at] <= '9') {
    code = code * 10 + (errors[at] - '0');
    ++at;
  }
  // Counts the characters and not the value, so "0012" passes as code 12 and "12" does not.
  if (at - digits_start != 4) return "error code is not four digits";
  if (errors.compare(at, 2, ": ") != 0) return "no ': ' after the code";
  at += 2;
  static const char *const statements[] = {"READ(",  "WRITE(",  "OPEN(",
                                           "CLOSE(", "REWIND(", "INQUIRE("};
  bool named = false;
  for (const char *s : statements)
    if (errors.compare(at, std::strlen(s), s) == 0) {
      named = true;
      at += std::strlen(s);
      break;
    }
  if (!named) return "no statement name in the error report";
  // The search starts behind the statement's "(", so the unit's name may be of any length, even
  // empty.
  const size_t close = errors.find(")\r\n", at);
  if (close == std::string::npos) return "unit name not closed by ')' and a line end";
  if (errors.size() < 2 || errors.compare(errors.size() - 2, 2, "\r\n") != 0)
    return "error report does not end with a line end";
  return {};
}

} // namespace rux::fuzz
