// Puts a file in place: nameless and then linked under its name, or through a temporary name of
// this process's own.
#include "cif2rux/file_placing.h"

#include "cif_import/messages.h"
#include "conversion/conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cif2rux {

namespace {

// Writes all of `bytes` to `fd`: 0, or the error that stopped it (ENOSPC for a write that
// took nothing).
int write_whole(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Removes the temporary file and refuses the block with `m` and the reason of `error`.
[[noreturn]] void give_up(const std::string &temp, int error, Message m, const std::string &what) {
  unlink(temp.c_str());
  rux::keep_on_signal(temp.c_str());
  refuse(0, m, {what, std::strerror(error)});
}

enum class Nameless { placed, exists, named_way };

// A nameless file in the folder, written whole, then linked under its name where none is: one
// change of the folder, and nothing left behind whatever ends the process. The named way below
// where the system makes no nameless file or cannot link one, or where a file of that name is
// to be replaced.
Nameless place_nameless(const std::string &directory, const std::string &final_path,
                        const std::string &bytes, bool replace) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return Nameless::named_way;
  if (const int error = write_whole(fd, bytes)) {
    close(fd);
    refuse(0, Message::cannot_write_file, {final_path, std::strerror(error)});
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  {
    // The file takes its name and its place in the registry at once, as far as a signal can
    // tell.
    const rux::SignalsHeld held;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, final_path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      rux::remove_on_signal(final_path.c_str());
      if (close(fd) == 0) return Nameless::placed;
      const int error = errno;
      unlink(final_path.c_str());
      rux::keep_on_signal(final_path.c_str());
      refuse(0, Message::cannot_write_file, {final_path, std::strerror(error)});
    }
  }
  const int error = errno;
  close(fd);
  return error == EEXIST && !replace ? Nameless::exists : Nameless::named_way;
}

} // namespace

std::string placed_path(const std::string &directory, const std::string &name) {
  return directory == "." ? name : directory + "/" + name;
}

Placing place_file(const std::string &directory, const std::string &name, const std::string &bytes,
                   bool replace, bool target) {
  const std::string final_path = placed_path(directory, name);
  const Message folder_message = target ? Message::target_is_folder : Message::file_is_folder;
  switch (place_nameless(directory, final_path, bytes, replace)) {
  case Nameless::placed:
    return Placing::placed;
  case Nameless::exists: {
    // A folder of the file's name is no file that -n could compare: it stays, said as what it is.
    struct stat st;
    if (lstat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      refuse(0, folder_message, {final_path});
    return Placing::exists;
  }
  case Nameless::named_way:
    break;
  }
  // The names within a run differ, and the process id tells runs apart; a name left by an
  // earlier process of the same id is passed over. Made with the mode the umask leaves.
  const std::string stem = directory + "/." + name + "." + std::to_string(getpid()) + "-";
  std::string temp;
  int fd = -1;
  for (int attempt = 1; fd < 0 && attempt <= 100; ++attempt) {
    temp = stem + std::to_string(attempt);
    // Registered before it exists, both in one stretch that a signal waits for (on another
    // thread it could come between the two): a signal never leaves it behind.
    const rux::SignalsHeld held;
    const bool registered = rux::remove_on_signal(temp.c_str());
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    const int error = errno;
    if (registered) rux::keep_on_signal(temp.c_str());
    errno = error;
    if (errno != EEXIST) break;
  }
  if (fd < 0) refuse(0, Message::cannot_make_file, {directory, std::strerror(errno)});
  if (const int error = write_whole(fd, bytes)) {
    close(fd);
    give_up(temp, error, Message::cannot_write_file, final_path);
  }
  if (close(fd) != 0) give_up(temp, errno, Message::cannot_write_file, final_path);
  // The file takes its name and its place in the registry at once, as far as a signal can tell.
  const rux::SignalsHeld held;
  auto placed = [&] {
    rux::remove_on_signal(final_path.c_str());
    rux::keep_on_signal(temp.c_str());
    return Placing::placed;
  };
  // A folder of the file's name is no file that -f could replace or -n compare: it stays, said
  // as what it is.
  auto folder_in_the_way = [&] {
    struct stat st;
    if (lstat(final_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    unlink(temp.c_str());
    rux::keep_on_signal(temp.c_str());
    refuse(0, folder_message, {final_path});
  };
  auto exists = [&] {
    folder_in_the_way();
    unlink(temp.c_str());
    rux::keep_on_signal(temp.c_str());
    return Placing::exists;
  };
  if (replace) {
    if (rename(temp.c_str(), final_path.c_str()) == 0) return placed();
    const int error = errno;
    if (error == EISDIR) folder_in_the_way();
    errno = error;
  } else {
    // Renamed only where no file is; an existing file stays as it was.
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0)
      return placed();
    if (errno == EEXIST) return exists();
    // A file system without that kind of rename: a link never replaces either.
    if (link(temp.c_str(), final_path.c_str()) == 0) {
      unlink(temp.c_str());
      return placed();
    }
    if (errno == EEXIST) return exists();
    struct stat st;
    if ((errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) &&
        lstat(final_path.c_str(), &st) != 0 && errno == ENOENT &&
        rename(temp.c_str(), final_path.c_str()) == 0)
      return placed();
  }
  give_up(temp, errno, Message::cannot_write_file, final_path);
}

} // namespace cif2rux
