// Folder arguments searched for CIFs.
#include "cif2rux/input_files.h"

#include "cif_import/file_reading.h"
#include "cif_import/messages.h"

#include "platform/platform.h"

#include <algorithm>

namespace cif2rux {

namespace {

namespace pf = rux::platform;

std::string joined(const std::string &folder, const std::string &name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Appends the CIFs of `folder` and its subfolders to `list`; a subfolder that cannot be
// searched is a fault in its place, and the search goes on.
void search(const std::string &folder, std::vector<InputFile> &list) {
  std::vector<std::string> names;
  if (pf::list_folder(folder.c_str(), names) != pf::IoError::none) {
    list.push_back(
        {folder,
         std::string("cannot search the folder: ") + pf::error_text(pf::last_system_error()), false,
         true});
    return;
  }
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    const std::string path = joined(folder, name);
    pf::FileInfo entry;
    if (pf::entry_info_at(pf::current_directory, path.c_str(), entry) != pf::IoError::none)
      continue; // gone since it was listed
    if (entry.directory) {
      search(path, list);
    } else if (is_cif_name(name)) {
      // A link is read where it leads to a regular file; a FIFO or device is never waited on.
      pf::FileInfo target = entry;
      if (entry.link &&
          pf::path_info_at(pf::current_directory, path.c_str(), target) != pf::IoError::none) {
        list.push_back(
            {path, std::string("cannot read: ") + pf::error_text(pf::last_system_error())});
      } else if (target.regular) {
        list.push_back({path, ""});
      }
    }
  }
}

} // namespace

std::vector<InputFile> input_files(const std::vector<std::string> &arguments) {
  std::vector<InputFile> list;
  for (const std::string &a : arguments) {
    pf::FileInfo info;
    const bool known =
        a != "-" && pf::path_info_at(pf::current_directory, a.c_str(), info) == pf::IoError::none;
    if (!known || !info.directory) {
      // Read as a file: a missing one is said when it is read.
      list.push_back({a, "", a == "-" || (known && !info.regular)});
      continue;
    }
    const size_t before = list.size();
    search(a, list);
    if (list.size() == before)
      list.push_back({a, message_text<Message::no_cif_in_folder>(), false, true, true});
  }
  return list;
}

} // namespace cif2rux
