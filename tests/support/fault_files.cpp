// Directories, immutable files, file size limits and generated structure files for the
// fault-injection cases.
#include "support/fault_files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace rux::test {

namespace fs = std::filesystem;

bool set_immutable(const std::string &path, bool on) {
  // Read-only access is enough for the attribute calls and also works on a directory; O_NONBLOCK
  // keeps the open from waiting on a FIFO.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first because the set call replaces the whole word, and the file's
  // other attributes must survive.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

namespace {

// Accepts what scratch_name_for builds, such as ZZ004321 or ZZb04321.
bool is_scratch_shape(const std::string &name) {
  if (name.size() != 8 || name.compare(0, 2, "ZZ") != 0) return false;
  const char c = name[2];
  if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  for (size_t i = 3; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

} // namespace

FaultDirectory::FaultDirectory() {
  const char *base = std::getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/rux2tov-fault-XXXXXX";
  // mkdtemp replaces the X's in place, so path_ can be taken from templ only afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

FaultDirectory::~FaultDirectory() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor. Immutable
  // entries cannot be deleted, so their Immutable guards must end first.
  fs::remove_all(path_, ec);
}

std::vector<std::string> FaultDirectory::scratch_files() const {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(path_))
    if (is_scratch_shape(e.path().filename().string()))
      names.push_back(e.path().filename().string());
  return names;
}

// path_ is declared before on_, so it is already filled when set_immutable reads it.
Immutable::Immutable(std::string path) : path_(std::move(path)), on_(set_immutable(path_, true)) {}

Immutable::~Immutable() {
  if (on_) set_immutable(path_, false);
}

bool limit_file_size(int pid, long bytes) {
  // Soft and hard limits are both lowered, so an unprivileged process cannot raise its own again.
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

IgnoreFileSizeSignal::IgnoreFileSizeSignal() : previous_(std::signal(SIGXFSZ, SIG_IGN)) {}
IgnoreFileSizeSignal::~IgnoreFileSizeSignal() { std::signal(SIGXFSZ, previous_); }

std::string scratch_name_for(int pid, int index) {
  char digits[8];
  // The remainder keeps at most six digits, which fit the buffer: pid 1234567 gives ZZ234567.
  std::snprintf(digits, sizeof digits, "%06d", pid % 1000000);
  std::string name = std::string("ZZ") + digits;
  // The letter replaces the first digit: pid 4321 with index 2 turns ZZ004321 into ZZb04321.
  if (index > 0) name[2] = static_cast<char>('a' + index - 1);
  return name;
}

std::string structure_with_atoms(int atoms) {
  std::ostringstream s;
  s << "TITLE\n Generated structure\n"
       "CELL DIMENSIONS\n"
       "              4.9134    4.9134    5.4052   90.0000   90.0000  120.0000\n"
       "SG NAME\n          NP P3221\n"
       "SYMMETRY\n"
       "           1 0 0 0.0000000     0 1 0 0.0000000     0 0 1 0.0000000\n"
       "*EOS\nATOMS\n";
  char line[64];
  for (int i = 0; i < atoms; ++i) {
    // Labels repeat after 1000 atoms. For i = 1234, n is 234 and the coordinates are .01234,
    // .01638 and .03042.
    const int n = i % 1000;
    std::snprintf(line, sizeof line, " ATCO    C%-7d .%05d  .%05d  .%05d\n", n, i % 99991, n * 7,
                  n * 13 % 100000);
    s << line;
    std::snprintf(line, sizeof line, " ATCE    C%-7d .%05d  .00010  .00020\n", n, n);
    s << line;
  }
  s << "*EOS\n";
  return s.str();
}

} // namespace rux::test
