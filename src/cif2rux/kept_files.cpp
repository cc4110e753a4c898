// Existing files compared with what this run would write, read back.
#include "cif2rux/kept_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cif2rux {

namespace {

// The whole file at `path`, or false when it cannot be read.
bool read_whole(const std::string &path, std::string &out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

} // namespace

bool holds_exactly(const std::string &path, const std::string &bytes) {
  std::string held;
  return read_whole(path, held) && held == bytes;
}

KeptTarget kept_target(const std::string &path, const std::string &made) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return KeptTarget::missing;
  return holds_exactly(path, made) ? KeptTarget::current : KeptTarget::differs;
}

} // namespace cif2rux
