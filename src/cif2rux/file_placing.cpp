// Puts a file in place: nameless and then linked under its name, or through a temporary name of
// this process's own.
#include "cif2rux/file_placing.h"

#include "cif_import/messages.h"
#include "cif_import/run_lines.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "program_support/whole_files.h"

namespace cif2rux {

namespace pf = rux::platform;
using rux::program_support::write_whole;

namespace {

// The system's reason for the last failure of the platform layer on this thread.
int last_error() { return pf::last_system_error(); }

// Removes the temporary file and refuses the block with `m` and the reason of `error`.
[[noreturn]] void give_up(const std::string &temp, int error, Message m, const std::string &what) {
  (void)pf::delete_file_at(pf::current_directory, temp.c_str());
  pf::forget_scratch_path(temp.c_str());
  refuse(0, m, {what, pf::error_text(error)});
}

bool is_folder(const std::string &path) {
  pf::FileInfo info;
  return pf::entry_info_at(pf::current_directory, path.c_str(), info) == pf::IoError::none &&
         info.directory;
}

enum class Nameless { placed, exists, named_way };

// A nameless file in the folder, written whole, then linked under its name where none is: one
// change of the folder, and nothing left behind whatever ends the process. The named way below
// where the system makes no nameless file or cannot link one, or where a file of that name is
// to be replaced.
Nameless place_nameless(const std::string &directory, const std::string &final_path,
                        const std::string &bytes, bool replace) {
  const pf::OpenResult made = pf::create_nameless_file_at(pf::current_directory, directory.c_str());
  if (made.error != pf::IoError::none) return Nameless::named_way;
  const pf::Handle fd = made.handle;
  if (const int error = write_whole(fd, bytes)) {
    (void)pf::close_file(fd);
    refuse<Message::cannot_write_file>(0, final_path, pf::error_text(error));
  }
  pf::IoError linked = pf::IoError::none;
  {
    // The file takes its name and its place in the registry at once, as far as a signal can
    // tell.
    const pf::CleanupSignalsHeld held;
    linked = pf::link_nameless_file_at(fd, pf::current_directory, final_path.c_str());
    if (linked == pf::IoError::none) {
      pf::register_scratch_path(final_path.c_str());
      if (pf::close_file(fd) == pf::IoError::none) return Nameless::placed;
      const int error = last_error();
      (void)pf::delete_file_at(pf::current_directory, final_path.c_str());
      pf::forget_scratch_path(final_path.c_str());
      refuse<Message::cannot_write_file>(0, final_path, pf::error_text(error));
    }
  }
  (void)pf::close_file(fd);
  return linked == pf::IoError::exists && !replace ? Nameless::exists : Nameless::named_way;
}

} // namespace

Placing place_file(const std::string &directory, const std::string &name, const std::string &bytes,
                   bool replace, bool target) {
  const std::string final_path = output_path(directory, name);
  const Message folder_message = target ? Message::target_is_folder : Message::file_is_folder;
  switch (place_nameless(directory, final_path, bytes, replace)) {
  case Nameless::placed:
    return Placing::placed;
  case Nameless::exists:
    // A folder of the file's name is no file that -n could compare: it stays, said as what it is.
    if (is_folder(final_path)) refuse(0, folder_message, {final_path});
    return Placing::exists;
  case Nameless::named_way:
    break;
  }
  // The names within a run differ, and the process id tells runs apart; a name left by an
  // earlier process of the same id is passed over. Made with the mode the umask leaves.
  const std::string stem = directory + "/." + name + "." + std::to_string(pf::process_id()) + "-";
  std::string temp;
  pf::Handle fd = pf::no_handle;
  int open_error = 0;
  for (int attempt = 1; fd == pf::no_handle && attempt <= 100; ++attempt) {
    temp = stem + std::to_string(attempt);
    // Registered before it exists, both in one stretch that a signal waits for (on another
    // thread it could come between the two): a signal never leaves it behind.
    const pf::CleanupSignalsHeld held;
    const bool registered = pf::register_scratch_path(temp.c_str());
    const pf::OpenResult made = pf::open_file(temp.c_str(), pf::OpenMode::write, true, true);
    if (made.error == pf::IoError::none) {
      fd = made.handle;
      break;
    }
    open_error = last_error();
    if (registered) pf::forget_scratch_path(temp.c_str());
    if (made.error != pf::IoError::exists) break;
  }
  if (fd == pf::no_handle)
    refuse<Message::cannot_make_file>(0, directory, pf::error_text(open_error));
  if (const int error = write_whole(fd, bytes)) {
    (void)pf::close_file(fd);
    give_up(temp, error, Message::cannot_write_file, final_path);
  }
  if (pf::close_file(fd) != pf::IoError::none)
    give_up(temp, last_error(), Message::cannot_write_file, final_path);
  // The file takes its name and its place in the registry at once, as far as a signal can tell.
  const pf::CleanupSignalsHeld held;
  auto placed = [&] {
    pf::register_scratch_path(final_path.c_str());
    pf::forget_scratch_path(temp.c_str());
    return Placing::placed;
  };
  // A folder of the file's name is no file that -f could replace or -n compare: it stays, said
  // as what it is.
  auto folder_in_the_way = [&] {
    if (!is_folder(final_path)) return;
    (void)pf::delete_file_at(pf::current_directory, temp.c_str());
    pf::forget_scratch_path(temp.c_str());
    refuse(0, folder_message, {final_path});
  };
  auto exists = [&] {
    folder_in_the_way();
    (void)pf::delete_file_at(pf::current_directory, temp.c_str());
    pf::forget_scratch_path(temp.c_str());
    return Placing::exists;
  };
  int error = 0;
  if (replace) {
    const pf::IoError renamed =
        pf::rename_file_at(pf::current_directory, temp.c_str(), final_path.c_str(), true);
    if (renamed == pf::IoError::none) return placed();
    error = last_error();
    if (renamed == pf::IoError::invalid) folder_in_the_way();
  } else {
    // Renamed only where no file is; an existing file stays as it was.
    const pf::IoError renamed =
        pf::rename_file_at(pf::current_directory, temp.c_str(), final_path.c_str(), false);
    if (renamed == pf::IoError::none) return placed();
    if (renamed == pf::IoError::exists) return exists();
    // A file system without that kind of rename: a link never replaces either.
    const pf::IoError linked =
        pf::link_file_at(pf::current_directory, temp.c_str(), final_path.c_str());
    if (linked == pf::IoError::none) {
      (void)pf::delete_file_at(pf::current_directory, temp.c_str());
      return placed();
    }
    if (linked == pf::IoError::exists) return exists();
    error = last_error();
    if (linked == pf::IoError::unsupported &&
        !pf::file_exists_at(pf::current_directory, final_path.c_str())) {
      if (pf::rename_file_at(pf::current_directory, temp.c_str(), final_path.c_str(), true) ==
          pf::IoError::none)
        return placed();
      error = last_error();
    }
  }
  give_up(temp, error, Message::cannot_write_file, final_path);
}

} // namespace cif2rux
