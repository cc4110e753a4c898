// Folder arguments searched for CIFs.
#include "cif2rux/input_files.h"

#include "cif_import/file_reading.h"
#include "cif_import/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cif2rux {

namespace {

std::string joined(const std::string &folder, const std::string &name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Appends the CIFs of `folder` and its subfolders to `list`; a subfolder that cannot be
// searched is a fault in its place, and the search goes on.
void search(const std::string &folder, std::vector<InputFile> &list) {
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) {
    list.push_back(
        {folder, std::string("cannot search the folder: ") + std::strerror(errno), false, true});
    return;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent *e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
    errno = 0;
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    list.push_back({folder, std::string("cannot search the folder: ") + std::strerror(read_error),
                    false, true});
    return;
  }
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    const std::string path = joined(folder, name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue; // gone since it was listed
    if (S_ISDIR(st.st_mode)) {
      search(path, list);
    } else if (is_cif_name(name)) {
      // A link is read where it leads to a regular file; a FIFO or device is never waited on.
      if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
        list.push_back({path, std::string("cannot read: ") + std::strerror(errno)});
      } else if (S_ISREG(st.st_mode)) {
        list.push_back({path, ""});
      }
    }
  }
}

} // namespace

std::vector<InputFile> input_files(const std::vector<std::string> &arguments) {
  std::vector<InputFile> list;
  for (const std::string &a : arguments) {
    struct stat st;
    const bool known = a != "-" && stat(a.c_str(), &st) == 0;
    if (!known || !S_ISDIR(st.st_mode)) {
      // Read as a file: a missing one is said when it is read.
      list.push_back({a, "", a == "-" || (known && !S_ISREG(st.st_mode))});
      continue;
    }
    const size_t before = list.size();
    search(a, list);
    if (list.size() == before)
      list.push_back({a, message_text(Message::no_cif_in_folder), false, true, true});
  }
  return list;
}

} // namespace cif2rux
