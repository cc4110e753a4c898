// POSIX calls behind the platform layer, each error number mapped once to an IoError.
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rux::platform {

namespace {

// Errors not listed come back as other, for example ENXIO and ESPIPE. ENOTDIR counts as not_found
// because a path that runs through a plain file leads nowhere.
IoError map_errno(int e) {
  switch (e) {
  case ENOENT:
  case ENOTDIR:
    return IoError::not_found;
  case EACCES:
  case EPERM:
  case EROFS:
  // Reading or writing a descriptor opened only for the other direction gives EBADF, hence refused
  // access.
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

// Reads errno, so it must run before any call that could overwrite it.
IoResult failed() { return {-1, map_errno(errno)}; }

int at(int directory) { return directory == current_directory ? AT_FDCWD : directory; }

} // namespace

bool is_terminal(int fd) { return isatty(fd) == 1; }

IoResult read_some(int fd, char *data, int size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, static_cast<size_t>(size));
    if (n >= 0) return {n, IoError::none};
    if (errno != EINTR) return failed();
  }
}

void drop_rest_of_line(int fd) {
  // A terminal in line mode delivers at most one line per read and fills the request unless the
  // line ends within it: a short read has met the line end (or the end-of-file key).
  char chunk[256];
  // With 600 bytes left on the line, the reads give 256, 256 and 88, and the short third one ends
  // the loop.
  for (;;) {
    const IoResult r = read_some(fd, chunk, static_cast<int>(sizeof chunk));
    if (r.error != IoError::none || r.count == 0) return;
    if (r.count < static_cast<int64_t>(sizeof chunk)) return;
    // A line end that falls exactly on the last byte fills the chunk. Without this test the next
    // read would wait for, and then swallow, another line.
    if (std::memchr(chunk, '\n', sizeof chunk) != nullptr) return;
  }
}

// On failure count still tells how much went out: if 6 of 10 bytes are taken and the next write
// meets ENOSPC, the result is 6 with disk_full.
IoResult write_all(int fd, const char *data, int64_t size) {
  int64_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      IoResult r = failed();
      r.count = done;
      return r;
    }
    // A write that takes nothing would otherwise repeat forever, as done would not move.
    if (n == 0) return {done, IoError::disk_full};
    done += n;
  }
  return {done, IoError::none};
}

IoResult open_file_at(int directory, const char *path, OpenMode mode, bool create, bool exclusive) {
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
  // O_NOFOLLOW refuses a symbolic link as the last part of the path.
  if (exclusive) flags |= O_EXCL | O_NOFOLLOW;
  for (;;) {
    const int fd = ::openat(at(directory), path, flags, 0666);
    if (fd >= 0) return {fd, IoError::none};
    if (errno != EINTR) return failed();
  }
}

IoResult open_file(const char *path, OpenMode mode, bool create, bool exclusive) {
  return open_file_at(current_directory, path, mode, create, exclusive);
}

IoResult open_pipe_for_writing_at(int directory, const char *path) {
  for (;;) {
    // Without a reader this open fails with ENXIO, which map_errno turns into other.
    const int fd = ::openat(at(directory), path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = ::fcntl(fd, F_GETFL);
      // Only O_NONBLOCK is cleared, and the other status flags are written back as they were read.
      if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        // The error is taken before the close, which may change errno.
        IoResult r = failed();
        ::close(fd);
        return r;
      }
      return {fd, IoError::none};
    }
    if (errno != EINTR) return failed();
  }
}

IoError close_file(int fd) {
  // An interrupted close is not retried: Linux has released the descriptor by then, and its number
  // may already belong to a file opened on another thread.
  if (::close(fd) == 0 || errno == EINTR) return IoError::none;
  return map_errno(errno);
}

IoError delete_file_at(int directory, const char *path) {
  if (::unlinkat(at(directory), path, 0) == 0) return IoError::none;
  return map_errno(errno);
}

bool file_exists_at(int directory, const char *path) {
  struct stat st;
  if (::fstatat(at(directory), path, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  // Only these two errors prove absence. After EACCES, for example, the answer is true, so the
  // name is not taken for free.
  return errno != ENOENT && errno != ENOTDIR;
}

LockResult lock_exclusive(int fd) {
  // A lock of the open file itself, not of the process: two openings conflict even within one
  // process, and no other close of the same file elsewhere in the process releases it.
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::locked;
    if (errno == EWOULDBLOCK) return LockResult::held_elsewhere;
    if (errno != EINTR) return LockResult::unsupported;
  }
}

IoResult seek_to(int fd, int64_t offset) {
  const off_t r = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
  if (r < 0) return failed();
  return {r, IoError::none};
}

// The descriptor's position stays put, and a length beyond the end extends the file with zeros.
IoError cut_file(int fd, int64_t length) {
  for (;;) {
    if (::ftruncate(fd, static_cast<off_t>(length)) == 0) return IoError::none;
    if (errno != EINTR) return map_errno(errno);
  }
}

namespace {
void fill_info(const struct stat &st, FileInfo &info) {
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.pipe = S_ISFIFO(st.st_mode);
  info.size = st.st_size;
  info.device = st.st_dev;
  info.inode = st.st_ino;
}
} // namespace

// On failure info is left untouched.
bool file_info(int fd, FileInfo &info) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  fill_info(st, info);
  return true;
}

bool path_info_at(int directory, const char *path, FileInfo &info) {
  struct stat st;
  // Flag 0 follows links, so a dangling link gives false here but true from file_exists_at.
  if (::fstatat(at(directory), path, &st, 0) != 0) return false;
  fill_info(st, info);
  return true;
}

IoResult read_at(int fd, char *data, int size, int64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, data, static_cast<size_t>(size), static_cast<off_t>(offset));
    if (n >= 0) return {n, IoError::none};
    if (errno != EINTR) return failed();
  }
}

int process_id() { return static_cast<int>(::getpid()); }

IoResult open_directory(const char *path) {
  // O_DIRECTORY makes a plain file fail with ENOTDIR, reported as not_found.
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure carries count 0, not the -1 of failed(), so test error rather than count.
  if (fd < 0) return {0, map_errno(errno)};
  return {fd, IoError::none};
}

IoError make_pipe(int fds[2]) {
  // pipe2 sets close-on-exec in the same step, leaving no gap in which a fork and exec on another
  // thread could inherit the ends.
  return ::pipe2(fds, O_CLOEXEC) == 0 ? IoError::none : map_errno(errno);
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

char **utf8_arguments(int &argc, char **argv) {
  (void)argc;
  return argv; // the bytes the caller gave, which names of files are made of here
}

// _exit runs no atexit handlers or static destructors and flushes no stdio buffers.
void exit_process(int status) { ::_exit(status); }

} // namespace rux::platform
