// Folder arguments searched for CIFs, and files read whole: plain ones straight into the buffer,
// gzip ones through gemmi's reader.
#include "cif2rux/input_files.h"

#include "cif2rux/cif_import.h"
#include "cif2rux/messages.h"

#include <gemmi/gz.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cif2rux {

namespace {

constexpr size_t chunk = 65536;

// Why a file is not read past the bound; `inflated` for a gzip file's content.
std::string too_large(bool inflated, ReadFailure &failure) {
  failure.too_large = true;
  return message_text(Message::file_too_large, {inflated ? " once inflated" : ""});
}

std::string cannot_read(const std::string &reason) { return "cannot read: " + reason; }

// Why the system refused an open or a read with `error`.
std::string system_fault(int error, ReadFailure &failure) {
  failure.system_error = error;
  return cannot_read(std::strerror(error));
}

bool ends_with_any_case(const std::string &name, const char *end) {
  const size_t n = std::strlen(end);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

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

// Standard input through stdio, which keeps its end once met ("-" given twice).
std::string read_stream(std::FILE *f, FileBytes &bytes, ReadFailure &failure) {
  bytes.size = 0;
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const size_t n = std::fread(bytes.buffer.data() + bytes.size, 1, chunk, f);
    bytes.size += n;
    if (bytes.size > largest_cif) return too_large(false, failure);
    if (n < chunk) break;
  }
  if (std::ferror(f)) return system_fault(errno, failure);
  return "";
}

std::string read_plain(int fd, FileBytes &bytes, ReadFailure &failure) {
  bytes.size = 0;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > largest_cif)
    return too_large(false, failure);
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const ssize_t n = read(fd, bytes.buffer.data() + bytes.size, bytes.buffer.size() - bytes.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_fault(errno, failure);
    if (n == 0) return "";
    bytes.size += static_cast<size_t>(n);
    if (bytes.size > largest_cif) return too_large(false, failure);
  }
}

// zlib's text for the stream's fault, which it starts with the path.
std::string gzip_fault(gzFile f, const std::string &path, ReadFailure &failure) {
  int code = 0;
  std::string reason = gzerror(f, &code);
  if (code == Z_ERRNO) return system_fault(errno, failure);
  if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
  return cannot_read("gzip: " + reason);
}

// The gzip stream that gemmi opens on `path`, read in chunks into the buffer; zlib reads a file
// that is not compressed as it is.
std::string read_gzip(const std::string &path, FileBytes &bytes, ReadFailure &failure) {
  bytes.size = 0;
  try {
    gemmi::MaybeGzipped input(path);
    const gzFile f = input.get_uncompressing_stream().f;
    for (;;) {
      if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
      const size_t room = std::min<size_t>(bytes.buffer.size() - bytes.size, INT_MAX);
      const int n = gzread(f, bytes.buffer.data() + bytes.size, static_cast<unsigned>(room));
      if (n < 0) return gzip_fault(f, path, failure);
      if (n == 0) break;
      bytes.size += static_cast<size_t>(n);
      if (bytes.size > largest_cif) return too_large(true, failure);
    }
    // A stream cut short ends like a whole one in gzread; gzerror tells them apart.
    int code = 0;
    gzerror(f, &code);
    if (code != Z_OK && code != Z_STREAM_END) return gzip_fault(f, path, failure);
  } catch (const std::exception &e) { return cannot_read(e.what()); }
  return "";
}

} // namespace

bool is_cif_name(const std::string &name) {
  return ends_with_any_case(name, ".cif") || ends_with_any_case(name, ".cif.gz");
}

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

std::string read_input_file(const std::string &path, FileBytes &bytes, ReadFailure *failure) {
  ReadFailure ignored;
  ReadFailure &why = failure != nullptr ? *failure : ignored;
  why = ReadFailure{};
  if (path == "-") return read_stream(stdin, bytes, why);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return system_fault(errno, why);
  if (ends_with_any_case(path, ".gz")) {
    close(fd); // opened only to say plainly why a file cannot be read
    return read_gzip(path, bytes, why);
  }
  const std::string reason = read_plain(fd, bytes, why);
  close(fd);
  return reason;
}

} // namespace cif2rux
