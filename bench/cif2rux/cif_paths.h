// The CIFs the cif2rux benchmarks' own programs take: a folder's .cif files in name order, or a
// file as it is named.
#pragma once

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

namespace rux::bench {

// Appends the .cif files of folder `path`, sorted by name, to `files`; `path` itself when it is
// no folder.
inline void add_path(const std::string &path, std::vector<std::string> &files) {
  DIR *d = opendir(path.c_str());
  if (d == nullptr) {
    files.push_back(path);
    return;
  }
  std::vector<std::string> found;
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cif") == 0)
      found.push_back(path + "/" + name);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

} // namespace rux::bench
