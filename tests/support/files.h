// The tests' file helpers, shared by the unit tests and cif2rux's tests: whole files read and
// written by their bytes, whether a name is taken, and folders that cannot be written.
#pragma once

#include <filesystem>
#include <string>

namespace rux::test {

// A path as UTF-8 with "/" between its parts, and back: names in any script on either system
// (where a path's narrow form is the system's code page, not UTF-8).
std::string utf8(const std::filesystem::path &path);
std::filesystem::path utf8_path(const std::string &text);

// The whole file's bytes, or "" when it cannot be read.
std::string read_file(const std::filesystem::path &path);
// Replaces the file's bytes with `bytes`, making it when absent; throws when it cannot.
void write_file(const std::filesystem::path &path, const std::string &bytes);
// The name leads to something (a link is followed).
bool exists(const std::filesystem::path &path);
// The name is taken in its directory, even by a link that leads nowhere.
bool entry_exists(const std::filesystem::path &path);
// The same for a path in UTF-8, as the programs take names.
inline std::string read_file(const std::string &path) { return read_file(utf8_path(path)); }
inline std::string read_file(const char *path) { return read_file(utf8_path(path)); }
inline void write_file(const std::string &path, const std::string &bytes) {
  write_file(utf8_path(path), bytes);
}
inline void write_file(const char *path, const std::string &bytes) {
  write_file(utf8_path(path), bytes);
}
inline bool exists(const std::string &path) { return ::rux::test::exists(utf8_path(path)); }
inline bool exists(const char *path) { return ::rux::test::exists(utf8_path(path)); }
inline bool entry_exists(const std::string &path) { return entry_exists(utf8_path(path)); }
inline bool entry_exists(const char *path) { return entry_exists(utf8_path(path)); }

// A descriptor of the C library on the file `path`, made empty for writing bytes as they are (as
// the conversion's public calls take a console and an error output); throws when it cannot.
int write_descriptor(const std::string &path);
void close_descriptor(int descriptor);

// Makes a folder of a name that nothing had in the system's temporary folder, starting with
// `prefix`, and returns its path.
std::string fresh_folder(const std::string &prefix);

// A fresh temporary folder, removed with all it holds when the object goes (folders a test shut
// are opened again first). The current directory stays; TempDir (in_process.h) enters its own.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string &prefix = "rux2tov-scratch");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string at(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// A chain of `levels` folders in `parent`, each named `name`: deep enough, its path (from `parent`,
// `name/name/...`) is longer than the system takes in one call. Made and removed through the
// handles of its folders, as such a path needs; removed with all it holds when the object goes,
// which must be before `parent` is.
class DeepFolder {
public:
  DeepFolder(const std::string &parent, const std::string &name, int levels);
  ~DeepFolder();
  DeepFolder(const DeepFolder &) = delete;
  DeepFolder &operator=(const DeepFolder &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string parent_, name_, path_;
};

// Makes `dir` a folder that nobody may write to: its permissions, and for a user who passes them
// (root) the immutable flag; false when neither holds here. make_writable undoes both.
bool make_unwritable(const std::string &dir);
void make_writable(const std::string &dir);

} // namespace rux::test
