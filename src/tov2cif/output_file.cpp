// Puts the output in place through a temporary name, or writes it to standard output.
#include "tov2cif/output_file.h"

#include "conversion/conversion.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tov2cif {

namespace {

// Writes all of `bytes` to `fd`; false with errno set when it cannot.
bool write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes `bytes` into the existing file `path` itself, as a redirection would: for what is no
// regular file (a device, a FIFO), which a file put in its place would destroy.
std::string write_through(const std::string &path, const std::string &bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  bool ok = write_all(fd, bytes);
  int why = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  return ok ? "" : std::strerror(why);
}

} // namespace

std::string put_output(const std::string &given, const std::string &bytes) {
  if (given.empty()) return write_all(STDOUT_FILENO, bytes) ? "" : std::strerror(errno);
  struct stat st;
  if (stat(given.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return write_through(given, bytes);
  }
  // A link to a file: the file it leads to takes the output, and the link stays.
  std::string path = given;
  if (struct stat link; lstat(given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char *resolved = realpath(given.c_str(), nullptr)) {
      path = resolved;
      std::free(resolved);
    }
  }
  const size_t slash = path.find_last_of('/');
  const std::string temporary = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) +
                                ".tov2cif-" + std::to_string(getpid());
  rux::remove_files_on_signals();
  if (!rux::remove_on_signal(temporary.c_str())) return "the file name is too long";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int why = errno;
    rux::keep_on_signal(temporary.c_str());
    return std::strerror(why);
  }
  bool ok = write_all(fd, bytes);
  int why = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) unlink(temporary.c_str());
  rux::keep_on_signal(temporary.c_str());
  return ok ? "" : std::strerror(why);
}

} // namespace tov2cif
