// Whole-file reads and writes for the tests, by bytes (no line-end translation), and folders
// that cannot be written.
#include "support/files.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rux::test {

namespace fs = std::filesystem;

// Gives the tests byte-exact file access, fresh temporary folders, and folders that refuse new
// entries. UTF-8 names become native paths through utf8_path, and files are opened in binary so
// that line ends stay as written. fresh_folder claims an unused name, and ScratchFolder owns that
// folder until its destructor removes it. DeepFolder works from folder handles instead, stepping
// one level at a time. A folder shut by make_unwritable should be passed to make_writable before
// its owner goes, because ScratchFolder restores permissions but does not clear the immutable
// flag.
std::string utf8(const fs::path &path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

fs::path utf8_path(const std::string &text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // A failed open is caught here too: inserting into a stream that did not open leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool exists(const fs::path &path) { return fs::exists(path); }

bool entry_exists(const fs::path &path) {
  std::error_code ec;
  // An error other than absence gives a type other than not_found, so a name that cannot be
  // examined counts as taken.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

int write_descriptor(const std::string &path) {
#ifdef _WIN32
  const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

void close_descriptor(int descriptor) {
#ifdef _WIN32
  ::_close(descriptor);
#else
  ::close(descriptor);
#endif
}

std::string fresh_folder(const std::string &prefix) {
  // A folder is made only where none was: a name taken meanwhile is passed over.
  static thread_local std::mt19937_64 pick{std::random_device{}()};
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + ".";
    // sizeof counts the terminating null, so one is taken off: the index runs from 0 to 35 over
    // the 36 characters.
    for (int i = 0; i < 8; ++i) name += letters[pick() % (sizeof letters - 1)];
    const fs::path path = fs::temp_directory_path() / name;
    std::error_code ec;
    // create_directory returns false both for a name already present and for an error; either way
    // another name is tried, up to 100 in all.
    if (fs::create_directory(path, ec)) return path.string();
  }
  throw std::runtime_error("no fresh folder for " + prefix);
}

ScratchFolder::ScratchFolder(const std::string &prefix) { path_ = fresh_folder(prefix); }

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // A folder's permissions are set before the walk enters it.
  for (auto e = fs::recursive_directory_iterator(path_, ignored);
       e != fs::recursive_directory_iterator(); e.increment(ignored))
    if (e->is_directory(ignored) && !e->is_symlink(ignored))
      fs::permissions(e->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

#ifdef _WIN32
// A folder that its owner may not write is no more than a permission that an administrator passes
// here: the tests that need one are the other system's.
bool make_unwritable(const std::string &) { return false; }
void make_writable(const std::string &) {}
#else
namespace {

// Removes the folder `name` in the folder of handle `at` with all it holds, by handles alone.
void remove_folder_at(int at, const char *name) {
  // O_NOFOLLOW keeps the walk inside the tree: a link standing where a folder was expected fails
  // to open and is not entered.
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR *dir = fdopendir(fd)) {
    while (const dirent *e = readdir(dir)) {
      const std::string child = e->d_name;
      if (child == "." || child == "..") continue;
      // Recursion keeps one descriptor open per level, so the depth is bounded by the process's
      // descriptor limit. Links are not DT_DIR and are unlinked as names, leaving their targets
      // alone.
      if (e->d_type == DT_DIR)
        remove_folder_at(fd, child.c_str());
      else
        unlinkat(fd, child.c_str(), 0);
    }
    // After fdopendir succeeds the stream owns fd, and closedir closes it; only the other branch
    // closes it directly.
    closedir(dir);
  } else {
    close(fd);
  }
  // AT_REMOVEDIR takes empty folders only, so this must follow the loop.
  unlinkat(at, name, AT_REMOVEDIR);
}

} // namespace

DeepFolder::DeepFolder(const std::string &parent, const std::string &name, int levels)
    : parent_(parent), name_(name) {
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int k = 0; k < levels && fd >= 0; ++k) {
    if (mkdirat(fd, name.c_str(), 0700) != 0) throw std::runtime_error("mkdirat " + name);
    // The next level is opened relative to this one before this one is closed, so no call sees the
    // growing path. With name "d" and three levels, path_ ends as "d/d/d". A failed open ends the
    // loop and is reported below.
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
  // Root still passes this check after the permissions are cut, and only then is the immutable
  // flag tried.
  if (access(dir.c_str(), W_OK) != 0) return true;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that setting the new one keeps the others; if reading
  // fails, nothing is set.
  const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  close(fd);
  return set;
}

void make_writable(const std::string &dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  // The flag has to go before the permissions are restored, since an immutable folder refuses a
  // change of mode.
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) close(fd);
  fs::permissions(dir, fs::perms::owner_all);
}

#endif

} // namespace rux::test
