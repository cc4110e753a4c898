// Existing files compared with what this run would write: read back, or made anew aside.
#include "cif2rux/kept_files.h"

#include "conversion/conversion.h"

#include <cerrno>
#include <cstdlib>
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

bool write_whole(const std::string &path, const std::string &bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == bytes.size();
}

} // namespace

bool holds_exactly(const std::string &path, const std::string &bytes) {
  std::string held;
  return read_whole(path, held) && held == bytes;
}

KeptTarget check_kept_target(const std::string &directory, const std::string &name,
                             const std::string &rux, int &status) {
  status = 0;
  const std::string target = directory + "/" + name + ".TOV";
  struct stat st;
  if (lstat(target.c_str(), &st) != 0 && errno == ENOENT) return KeptTarget::missing;
  // Absolute: the conversion changes the current directory while it runs, and a signal then
  // finds the files by these paths.
  std::string folder = directory + "/.cif2rux-check-XXXXXX";
  if (folder[0] != '/') {
    char *here = getcwd(nullptr, 0);
    if (here != nullptr) folder = std::string(here) + "/" + folder;
    std::free(here);
  }
  if (mkdtemp(folder.data()) == nullptr) {
    status = 1;
    return KeptTarget::unmade;
  }
  const std::string structure = folder + "/" + name + ".RUX", made = folder + "/" + name + ".TOV";
  rux::remove_on_signal(structure.c_str());
  rux::remove_on_signal(made.c_str());
  KeptTarget result = KeptTarget::unmade;
  status = 1;
  const int console = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (console >= 0 && write_whole(structure, rux)) {
    status = rux::convert_in_directory(folder.c_str(), name.c_str(), console, console, true);
    std::string fresh, kept;
    if (status == 0 && read_whole(made, fresh))
      result =
          read_whole(target, kept) && kept == fresh ? KeptTarget::current : KeptTarget::differs;
  }
  if (console >= 0) close(console);
  unlink(structure.c_str());
  unlink(made.c_str());
  rux::keep_on_signal(structure.c_str());
  rux::keep_on_signal(made.c_str());
  rmdir(folder.c_str());
  return result;
}

} // namespace cif2rux
