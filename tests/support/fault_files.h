// Ground for the fault-injection cases: a private directory for one run of the program, files
// that even root cannot change, process limits set on the child, and structure files to order.
#pragma once

#include <string>
#include <vector>

namespace rux::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class FaultDirectory {
public:
  FaultDirectory();
  ~FaultDirectory();
  FaultDirectory(const FaultDirectory &) = delete;
  FaultDirectory &operator=(const FaultDirectory &) = delete;
  const std::string &path() const { return path_; }
  std::string at(const std::string &name) const { return path_ + "/" + name; }
  // Names in it that have the shape of a scratch file: ZZ, a digit or letter, five digits.
  std::vector<std::string> scratch_files() const;

private:
  std::string path_;
};

// Sets or clears the immutable attribute of a file or directory; false where that cannot be done.
bool set_immutable(const std::string &path, bool on);

// Sets the immutable attribute of a file or directory while it lives (root is refused too:
// no writing, no cutting, no new entries in a directory). `on` is false where the file system
// does not offer it.
class Immutable {
public:
  explicit Immutable(std::string path);
  ~Immutable();
  Immutable(const Immutable &) = delete;
  Immutable &operator=(const Immutable &) = delete;
  bool on() const { return on_; }

private:
  std::string path_;
  bool on_ = false;
};

// Limits the size of every file process `pid` writes (bytes); writing past it fails as a full
// device does. False when the limit cannot be set.
bool limit_file_size(int pid, long bytes);

// While it lives, the calling process ignores the signal that a write past the file size limit
// sends, so that the child started from it inherits that and sees the failed write instead.
class IgnoreFileSizeSignal {
public:
  IgnoreFileSizeSignal();
  ~IgnoreFileSizeSignal();
  IgnoreFileSizeSignal(const IgnoreFileSizeSignal &) = delete;
  IgnoreFileSizeSignal &operator=(const IgnoreFileSizeSignal &) = delete;

private:
  void (*previous_)(int);
};

// The scratch name tried in place `index` (0 to 26) for process `pid`.
std::string scratch_name_for(int pid, int index);

// A complete structure file with `atoms` atoms (coordinate and deviation lines interleaved).
std::string structure_with_atoms(int atoms);

} // namespace rux::test
