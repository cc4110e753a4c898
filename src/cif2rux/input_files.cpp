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

// What the search met at one name of a folder.
struct Entry {
  std::string path;
  bool cif = false, folder = false; // a CIF to read (or said), or a folder to search
  std::string fault;                // a CIF name that leads nowhere readable
};

// The entries of `folder`, each looked at through the folder's handle by its name alone: below a
// deep folder a whole path may be longer than the system takes, and a folder there is then said
// as one that cannot be searched, not passed over. The handle is closed before any subfolder is
// searched.
std::vector<Entry> entries_of(const std::string &folder, const std::vector<std::string> &names) {
  const pf::OpenResult opened = pf::open_directory(folder.c_str());
  const bool by_handle = opened.error == pf::IoError::none;
  const pf::Handle at = by_handle ? opened.handle : pf::current_directory;
  std::vector<Entry> entries;
  for (const std::string &name : names) {
    Entry e;
    e.path = joined(folder, name);
    const char *looked = by_handle ? name.c_str() : e.path.c_str();
    pf::FileInfo info;
    if (pf::entry_info_at(at, looked, info) != pf::IoError::none) continue; // gone since listed
    e.folder = info.directory;
    if (!e.folder && is_cif_name(name)) {
      // A link is read where it leads to a regular file; a FIFO or device is never waited on.
      pf::FileInfo target = info;
      if (info.link && pf::path_info_at(at, looked, target) != pf::IoError::none)
        e.fault = cannot_read_reason(pf::error_text(pf::last_system_error()));
      e.cif = !e.fault.empty() || target.regular;
    }
    if (e.folder || e.cif) entries.push_back(std::move(e));
  }
  if (by_handle) (void)pf::close_file(opened.handle);
  return entries;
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
  for (Entry &e : entries_of(folder, names)) {
    if (e.folder)
      search(e.path, list);
    else
      list.push_back({std::move(e.path), std::move(e.fault)});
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
