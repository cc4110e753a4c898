// Puts the output in place through a temporary name, or writes it to standard output.
#include "tov2cif/output_file.h"

#include "platform/platform.h"
#include "platform/signals.h"
#include "program_support/whole_files.h"

namespace tov2cif {

namespace {

namespace pf = rux::platform;
using rux::program_support::write_whole;

// Writes `bytes` into the existing file `path` itself, as a redirection would: for what is no
// regular file (a device, a FIFO), which a file put in its place would destroy; a folder cannot be
// opened for writing.
std::string write_through(const std::string &path, const std::string &bytes) {
  const pf::OpenResult opened = pf::open_file(path.c_str(), pf::OpenMode::write, false, false);
  if (opened.error != pf::IoError::none) return pf::error_text(pf::last_system_error());
  int why = write_whole(opened.handle, bytes);
  if (pf::close_file(opened.handle) != pf::IoError::none && why == 0) why = pf::last_system_error();
  return why == 0 ? "" : pf::error_text(why);
}

} // namespace

std::string put_output(const std::string &given, const std::string &bytes) {
  if (given.empty()) {
    const int why = write_whole(pf::standard_output(), bytes);
    return why == 0 ? "" : pf::error_text(why);
  }
  pf::FileInfo info;
  if (pf::path_info_at(pf::current_directory, given.c_str(), info) == pf::IoError::none &&
      !info.regular)
    return write_through(given, bytes); // a folder refuses it with the system's reason

  // A link to a file: the file it leads to takes the output, and the link stays.
  std::string path = given;
  if (pf::FileInfo link;
      pf::entry_info_at(pf::current_directory, given.c_str(), link) == pf::IoError::none &&
      link.link) {
    if (std::string resolved = pf::resolved_path(given.c_str()); !resolved.empty())
      path = std::move(resolved);
  }
  const size_t slash = path.find_last_of('/');
  const std::string temporary = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) +
                                ".tov2cif-" + std::to_string(pf::process_id());
  pf::install_signal_cleanup();
  if (!pf::register_scratch_path(temporary.c_str())) return "the file name is too long";
  const pf::OpenResult made = pf::open_file(temporary.c_str(), pf::OpenMode::write, true, true);
  if (made.error != pf::IoError::none) {
    const int why = pf::last_system_error();
    pf::forget_scratch_path(temporary.c_str());
    return pf::error_text(why);
  }
  int why = write_whole(made.handle, bytes);
  if (pf::close_file(made.handle) != pf::IoError::none && why == 0) why = pf::last_system_error();
  if (why == 0 && pf::rename_file_at(pf::current_directory, temporary.c_str(), path.c_str(),
                                     true) != pf::IoError::none)
    why = pf::last_system_error();
  if (why != 0) (void)pf::delete_file_at(pf::current_directory, temporary.c_str());
  pf::forget_scratch_path(temporary.c_str());
  return why == 0 ? "" : pf::error_text(why);
}

} // namespace tov2cif
