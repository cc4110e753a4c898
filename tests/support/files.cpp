// Whole-file reads and writes for the tests, by bytes (no line-end translation), and folders
// that cannot be written.
#include "support/files.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rux::test {

namespace fs = std::filesystem;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string &path) { return fs::exists(path); }

bool entry_exists(const std::string &path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

ScratchFolder::ScratchFolder(const std::string &prefix) {
  std::string templ = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // A folder's permissions are set before the walk enters it.
  for (auto e = fs::recursive_directory_iterator(path_, ignored);
       e != fs::recursive_directory_iterator(); e.increment(ignored))
    if (e->is_directory(ignored) && !e->is_symlink(ignored))
      fs::permissions(e->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

namespace {

// Removes the folder `name` in the folder of handle `at` with all it holds, by handles alone.
void remove_folder_at(int at, const char *name) {
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR *dir = fdopendir(fd)) {
    while (const dirent *e = readdir(dir)) {
      const std::string child = e->d_name;
      if (child == "." || child == "..") continue;
      if (e->d_type == DT_DIR)
        remove_folder_at(fd, child.c_str());
      else
        unlinkat(fd, child.c_str(), 0);
    }
    closedir(dir);
  } else {
    close(fd);
  }
  unlinkat(at, name, AT_REMOVEDIR);
}

} // namespace

DeepFolder::DeepFolder(const std::string &parent, const std::string &name, int levels)
    : parent_(parent), name_(name) {
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int k = 0; k < levels && fd >= 0; ++k) {
    if (mkdirat(fd, name.c_str(), 0700) != 0) throw std::runtime_error("mkdirat " + name);
    const int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = inner;
    path_ += (k == 0 ? "" : "/") + name;
  }
  if (fd < 0) throw std::runtime_error("cannot make the folders in " + parent);
  close(fd);
}

DeepFolder::~DeepFolder() {
  const int fd = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  remove_folder_at(fd, name_.c_str());
  close(fd);
}

bool make_unwritable(const std::string &dir) {
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(dir.c_str(), W_OK) != 0) return true;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  close(fd);
  return set;
}

void make_writable(const std::string &dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) close(fd);
  fs::permissions(dir, fs::perms::owner_all);
}

} // namespace rux::test
