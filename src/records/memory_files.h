// Files that a run's caller keeps in memory in place of a directory's: the structure file read
// from the caller's bytes, the target and the scratch files written into stores that the caller
// grows, and the console's three streams. The record layer reads and writes them as regular
// files of their size, through the same buffers as files on disk.
#pragma once

#include <cstdint>

namespace rux {

// One file in memory. Implemented by the run's caller, which owns its bytes.
class MemoryFile {
public:
  // The file's size in bytes.
  virtual int64_t size() const = 0;
  // Copies the bytes from `offset` on into out[0..n), at most n; returns how many (0 at the end).
  virtual int64_t read_at(int64_t offset, char *out, int64_t n) const = 0;
  // Whether the file may be written (the caller's own bytes are only read).
  virtual bool may_write() const = 0;
  // Puts bytes[0..n) at `offset`, at most the size: the file grows as needed. False when they
  // cannot be kept (no memory for them); nothing is written then.
  virtual bool write_at(int64_t offset, const char *bytes, int64_t n) = 0;
  // Makes the file `length` bytes long, at most its size.
  virtual void cut(int64_t length) = 0;

protected:
  ~MemoryFile() = default;
};

// The directory of a run in memory. Names are compared exactly, as a directory on disk does.
class MemoryFolder {
public:
  // The file named `name`, or nullptr when none is there.
  virtual MemoryFile *find(const char *name) = 0;
  // Makes an empty file `name`, where none is; `scratch` for a scratch file, which the run
  // removes before it ends. nullptr when no more can be made.
  virtual MemoryFile *make(const char *name, bool scratch) = 0;
  // Removes the file `name`.
  virtual void remove(const char *name) = 0;

protected:
  ~MemoryFolder() = default;
};

} // namespace rux
