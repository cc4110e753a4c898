// Whole reads and writes over the platform layer's handles.
#include "program_support/whole_files.h"

namespace rux::program_support {

namespace pf = platform;

WholeRead read_whole(pf::Handle file, std::string &bytes, size_t bound) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const pf::IoResult r = pf::read_some(file, buffer, static_cast<int>(sizeof buffer));
    if (r.error != pf::IoError::none) return {false, false, pf::last_system_error()};
    if (r.count == 0) return {true, false, 0};
    const size_t n = static_cast<size_t>(r.count);
    // The test subtracts rather than adds, because bytes.size() + n could wrap for a bound near
    // the largest size_t, and checking n > bound first keeps bound - n from going below zero. With
    // a bound of 10 and 8 bytes held, a chunk of 2 is appended and a chunk of 3 ends the read.
    if (n > bound || bytes.size() > bound - n) {
      bytes.clear();
      return {false, true, 0};
    }
    bytes.append(buffer, n);
  }
}

WholeRead read_whole_file(const char *path, std::string &bytes, size_t bound) {
  const pf::OpenResult opened = pf::open_file(path, pf::OpenMode::read, false, false);
  if (opened.error != pf::IoError::none) {
    bytes.clear();
    return {false, false, pf::last_system_error()};
  }
  // The result is kept so that the handle is closed after a failed read too; read_whole has
  // already taken the system's number, so closing cannot replace it.
  const WholeRead read = read_whole(opened.handle, bytes, bound);
  (void)pf::close_file(opened.handle);
  return read;
}

int write_whole(pf::Handle file, std::string_view bytes) {
  const pf::IoResult r = pf::write_all(file, bytes.data(), static_cast<int64_t>(bytes.size()));
  return r.error == pf::IoError::none ? 0 : pf::last_system_error();
}

} // namespace rux::program_support
