// POSIX calls behind the platform layer, each error number mapped once to an IoError.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rux::platform {

namespace {

// EINTR has no case, so a call that stops waiting after a signal comes out as other;
// last_system_error still tells it apart.
IoError map_errno(int e) {
  switch (e) {
  case ENOENT:
  case ENOTDIR:
    return IoError::not_found;
  case EACCES:
  case EPERM:
  case EROFS:
  case EBADF:
  case ETXTBSY:
    return IoError::access_denied;
  case EEXIST:
    return IoError::exists;
  case EMFILE:
  case ENFILE:
    return IoError::too_many_files;
  case EINVAL:
  case EISDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return IoError::invalid;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return IoError::disk_full;
  case ENOMEM:
    return IoError::no_memory;
  default:
    return IoError::other;
  }
}

// Reads errno, so it must follow the failing call directly, before anything else can change it.
IoResult failed() { return {-1, map_errno(errno)}; }
OpenResult open_failed() { return {no_handle, map_errno(errno)}; }
IoError error_of(int r) { return r == 0 ? IoError::none : map_errno(errno); }

int fd_of(Handle h) { return static_cast<int>(h.value); }
// With AT_FDCWD a relative path starts from the working directory; an absolute path ignores the
// directory in either case.
int at(Handle directory) { return directory == current_directory ? AT_FDCWD : fd_of(directory); }
Handle handle_of(int fd) { return Handle{fd}; }

} // namespace

Handle descriptor_handle(int descriptor) { return handle_of(descriptor); }
int handle_descriptor(Handle h) { return fd_of(h); }
void close_descriptor(int descriptor) { (void)::close(descriptor); }

Handle standard_input() { return handle_of(STDIN_FILENO); }
Handle standard_output() { return handle_of(STDOUT_FILENO); }
Handle standard_error() { return handle_of(STDERR_FILENO); }

int last_system_error() { return errno; }
const char *error_text(int system_error) { return std::strerror(system_error); }

bool is_terminal(Handle h) { return isatty(fd_of(h)) == 1; }

namespace {

// Whether a call that a signal interrupted goes on; errno stays EINTR for one that ends.
bool waits_on(WaitHook hook) {
  if (hook.keep_waiting == nullptr || hook.keep_waiting(hook.context)) return true;
  // The hook may have changed errno, and the caller maps it right after this returns.
  errno = EINTR;
  return false;
}

} // namespace

IoResult read_some(Handle h, char *data, int size) { return read_some(h, data, size, {}); }

// Makes one successful read, so the count may be below size; 0 means end of file. Only a signal
// leads to another try, and the hook can end that.
IoResult read_some(Handle h, char *data, int size, WaitHook hook) {
  const int fd = fd_of(h);
  for (;;) {
    const ssize_t n = ::read(fd, data, static_cast<size_t>(size));
    if (n >= 0) return {n, IoError::none};
    if (errno != EINTR || !waits_on(hook)) return failed();
  }
}

void drop_rest_of_line(Handle fd) {
  // A terminal in line mode delivers at most one line per read and fills the request unless the
  // line ends within it: a short read has met the line end (or the end-of-file key).
  char chunk[256];
  for (;;) {
    const IoResult r = read_some(fd, chunk, static_cast<int>(sizeof chunk));
    if (r.error != IoError::none || r.count == 0) return;
    if (r.count < static_cast<int64_t>(sizeof chunk)) return;
    // A line of 255 characters and its newline fills the chunk exactly; without this test the next
    // read would wait for another line. One of 300 characters takes two reads, 256 and then 45
    // bytes, and ends at the short-read test.
    if (std::memchr(chunk, '\n', sizeof chunk) != nullptr) return;
  }
}

// Repeats short writes until all bytes are out. On failure the count holds the bytes already
// written, in place of the -1 from failed(). A size of 0 makes no system call.
IoResult write_all(Handle h, const char *data, int64_t size) {
  const int fd = fd_of(h);
  int64_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      IoResult r = failed();
      r.count = done;
      return r;
    }
    if (n == 0) {
      // A write that takes nothing would repeat forever, so it counts as a full disk; errno is set
      // to make last_system_error agree.
      errno = ENOSPC;
      return {done, IoError::disk_full};
    }
    done += n;
  }
  return {done, IoError::none};
}

namespace {

OpenResult open_waiting(Handle directory, const char *path, OpenMode mode, bool create,
                        bool exclusive, WaitHook hook) {
  int flags = O_CLOEXEC;
  switch (mode) {
  case OpenMode::read:
    flags |= O_RDONLY;
    break;
  case OpenMode::write:
    flags |= O_WRONLY;
    break;
  case OpenMode::read_write:
    flags |= O_RDWR;
    break;
  }
  if (create) flags |= O_CREAT;
  // Together with O_CREAT this fails with EEXIST when the name is taken, even by a dangling
  // symbolic link, so the caller gets a file that it made itself.
  if (exclusive) flags |= O_EXCL | O_NOFOLLOW;
  for (;;) {
    // The umask narrows 0666, which counts only for a file made here. Without O_TRUNC an existing
    // file keeps its contents; cut_file can shorten it.
    const int fd = ::openat(at(directory), path, flags, 0666);
    if (fd >= 0) return {handle_of(fd), IoError::none};
    // Opening a named pipe can block until its other end is opened, so a signal may well arrive
    // here and the hook decides whether to go on.
    if (errno != EINTR || !waits_on(hook)) return open_failed();
  }
}

} // namespace

OpenResult open_file_at(Handle directory, const char *path, OpenMode mode, bool create,
                        bool exclusive) {
  return open_waiting(directory, path, mode, create, exclusive, {});
}

OpenResult open_file(const char *path, OpenMode mode, bool create, bool exclusive) {
  return open_waiting(current_directory, path, mode, create, exclusive, {});
}

OpenResult open_file(const char *path, OpenMode mode, bool create, bool exclusive, WaitHook hook) {
  return open_waiting(current_directory, path, mode, create, exclusive, hook);
}

// O_NONBLOCK makes the opening of a pipe without a reader fail at once (ENXIO, mapped to other)
// where it would otherwise wait for one.
OpenResult open_pipe_for_writing_at(Handle directory, const char *path) {
  for (;;) {
    const int fd = ::openat(at(directory), path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      // Blocking mode comes back once the pipe is open; otherwise a full pipe would give EAGAIN,
      // which write_all returns as an error.
      if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const OpenResult r = open_failed();
        // close may overwrite errno, so the fcntl error is kept for last_system_error.
        const int error = errno;
        ::close(fd);
        errno = error;
        return r;
      }
      return {handle_of(fd), IoError::none};
    }
    if (errno != EINTR) return open_failed();
  }
}

IoError close_file(Handle h) {
  // Linux has already released the descriptor when close reports EINTR. Trying again could close
  // one that another thread has just been given.
  if (::close(fd_of(h)) == 0 || errno == EINTR) return IoError::none;
  return map_errno(errno);
}

// delete_registered_files calls this from signal handling, so it must stay free of locks and
// memory allocation.
IoError delete_file_at(Handle directory, const char *path) {
  return error_of(::unlinkat(at(directory), path, 0));
}

bool file_exists_at(Handle directory, const char *path) {
  struct stat st;
  if (::fstatat(at(directory), path, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  // Any other error, such as a folder that may not be searched, counts as existing, so that an
  // unknown name is not taken for a free one.
  return errno != ENOENT && errno != ENOTDIR;
}

// The file vanishes when its last descriptor is closed unless link_nameless_file_at gives it a
// name first. O_EXCL must stay out of the flags, as it would forbid that link.
OpenResult create_nameless_file_at(Handle directory, const char *folder) {
  const int fd = ::openat(at(directory), folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return open_failed();
  return {handle_of(fd), IoError::none};
}

IoError link_nameless_file_at(Handle file, Handle directory, const char *path, NamelessLink way) {
  if (way != NamelessLink::by_open_files) {
    // Without CAP_DAC_READ_SEARCH Linux refuses the empty path with ENOENT, as for a file that
    // has no name.
    if (::linkat(fd_of(file), "", at(directory), path, AT_EMPTY_PATH) == 0) return IoError::none;
    // Only ENOENT leads on to the way through /proc. Other errors, such as EEXIST for a taken
    // name, are final.
    if (way == NamelessLink::by_handle || errno != ENOENT) return map_errno(errno);
  }
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_of(file));
  // The /proc entry is a symbolic link to the open file; without AT_SYMLINK_FOLLOW the link would
  // be made to the entry itself, not to the file.
  return error_of(::linkat(AT_FDCWD, self, at(directory), path, AT_SYMLINK_FOLLOW));
}

IoError link_file_at(Handle directory, const char *from, const char *to) {
  if (::linkat(at(directory), from, at(directory), to, 0) == 0) return IoError::none;
  // A file system without links (EPERM is how Linux says so for link).
  if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) return IoError::unsupported;
  return map_errno(errno);
}

// Replacing swaps the name in one step. Without replace, the kernel checks that `to` is free as
// part of the rename, so no other process can take the name in between.
IoError rename_file_at(Handle directory, const char *from, const char *to, bool replace) {
  const int d = at(directory);
  if (replace) return error_of(::renameat(d, from, d, to));
  if (::renameat2(d, from, d, to, RENAME_NOREPLACE) == 0) return IoError::none;
  // These say that the kernel or file system lacks the flag. They are tested before map_errno,
  // which would turn EINVAL into invalid.
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return IoError::unsupported;
  return map_errno(errno);
}

// Never waits for the holder: a lock held through another opening returns held_elsewhere at once.
// The lock lasts until the last descriptor of this opening is closed.
LockResult lock_exclusive(Handle h) {
  const int fd = fd_of(h);
  // A lock of the open file itself, not of the process: two openings conflict even within one
  // process, and no other close of the same file elsewhere in the process releases it.
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::locked;
    if (errno == EWOULDBLOCK) return LockResult::held_elsewhere;
    if (errno != EINTR) return LockResult::unsupported;
  }
}

IoResult seek_to(Handle h, int64_t offset) {
  const off_t r = ::lseek(fd_of(h), static_cast<off_t>(offset), SEEK_SET);
  if (r < 0) return failed();
  return {r, IoError::none};
}

// A length beyond the end extends the file with zeros. The file position stays where it was, so a
// writer that goes on after a cut needs seek_to first.
IoError cut_file(Handle h, int64_t length) {
  for (;;) {
    if (::ftruncate(fd_of(h), static_cast<off_t>(length)) == 0) return IoError::none;
    if (errno != EINTR) return map_errno(errno);
  }
}

namespace {
// The link field can be true only through entry_info_at, since the other callers see the target of
// a link. Device and inode together identify a file, whatever name led to it.
void fill_info(const struct stat &st, FileInfo &info) {
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.pipe = S_ISFIFO(st.st_mode);
  info.link = S_ISLNK(st.st_mode);
  info.size = st.st_size;
  info.device = st.st_dev;
  info.inode = st.st_ino;
}
} // namespace

bool file_info(Handle h, FileInfo &info) {
  struct stat st;
  if (::fstat(fd_of(h), &st) != 0) return false;
  fill_info(st, info);
  return true;
}

IoError path_info_at(Handle directory, const char *path, FileInfo &info) {
  struct stat st;
  if (::fstatat(at(directory), path, &st, 0) != 0) return map_errno(errno);
  fill_info(st, info);
  return IoError::none;
}

IoError entry_info_at(Handle directory, const char *path, FileInfo &info) {
  struct stat st;
  if (::fstatat(at(directory), path, &st, AT_SYMLINK_NOFOLLOW) != 0) return map_errno(errno);
  fill_info(st, info);
  return IoError::none;
}

// Appends to `names` without clearing it, in the order the system gives. After a read error the
// names found so far stay there.
IoError list_folder(const char *path, std::vector<std::string> &names) {
  DIR *dir = ::opendir(path);
  if (dir == nullptr) return map_errno(errno);
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // is cleared before each call.
  errno = 0;
  while (const dirent *e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
    errno = 0;
  }
  // Saved because closedir may change errno.
  const int read_error = errno;
  ::closedir(dir);
  errno = read_error;
  return read_error == 0 ? IoError::none : map_errno(read_error);
}

std::string link_text_at(Handle directory, const char *path) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(at(directory), path, text.data(), text.size());
    if (n < 0) return std::string();
    // readlinkat cuts a long text silently, so only a result shorter than the buffer is surely
    // whole: 255 bytes fit the first buffer, 256 lead to another try with 512.
    if (static_cast<size_t>(n) < text.size()) {
      text.resize(static_cast<size_t>(n));
      return text;
    }
    text.resize(text.size() * 2); // it may have been cut
  }
}

// Leaves the file position alone, so it does not disturb read_some or write_all on the same
// handle. The count may be short, and is 0 at or past the end.
IoResult read_at(Handle h, char *data, int size, int64_t offset) {
  const int fd = fd_of(h);
  for (;;) {
    const ssize_t n = ::pread(fd, data, static_cast<size_t>(size), static_cast<off_t>(offset));
    if (n >= 0) return {n, IoError::none};
    if (errno != EINTR) return failed();
  }
}

int process_id() { return static_cast<int>(::getpid()); }

int processors_online() {
  const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when it cannot tell, which becomes 1, so callers can divide by the result.
  return processors < 1 ? 1 : processors > INT_MAX ? INT_MAX : static_cast<int>(processors);
}

// The handle serves as the `directory` of the calls ending in _at. A path that is not a directory
// fails with ENOTDIR, mapped to not_found.
OpenResult open_directory(const char *path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return open_failed();
  return {handle_of(fd), IoError::none};
}

// ends[0] is for reading and ends[1] for writing; on failure neither is set.
IoError make_pipe(Handle ends[2]) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return map_errno(errno);
  ends[0] = handle_of(fds[0]);
  ends[1] = handle_of(fds[1]);
  return IoError::none;
}

char **utf8_arguments(int &argc, char **argv) {
  (void)argc;
  return argv; // the bytes the caller gave, which names of files are made of here
}

const char *device_path(DevicePath device) {
  switch (device) {
  case DevicePath::printer:
    return "/dev/lp0";
  case DevicePath::serial_port:
    return "/dev/ttyS0";
  case DevicePath::null_device:
    break;
  }
  return "/dev/null";
}

// Here they are names of files like any other.
bool takes_windows_device_names() { return false; }
void windows_device_path(const char *, char *path) { path[0] = '\0'; }

// Ends the process without running atexit handlers or flushing stdio buffers, which also allows it
// in a signal handler.
void exit_process(int status) { ::_exit(status); }

} // namespace rux::platform
