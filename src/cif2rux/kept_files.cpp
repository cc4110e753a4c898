// Existing files compared with what this run would write, read back.
#include "cif2rux/kept_files.h"

#include "platform/platform.h"
#include "program_support/whole_files.h"

namespace cif2rux {

// Compares files byte for byte after a complete read, so a failed or partial read never counts as
// a match.
bool holds_exactly(const std::string &path, const std::string &bytes) {
  std::string held;
  return rux::program_support::read_whole_file(path.c_str(), held).whole && held == bytes;
}

KeptTarget kept_target(const std::string &path, const std::string &made) {
  rux::platform::FileInfo info;
  // Only not_found gives missing; an entry that exists but cannot be read whole comes out as
  // differs.
  if (rux::platform::entry_info_at(rux::platform::current_directory, path.c_str(), info) ==
      rux::platform::IoError::not_found)
    return KeptTarget::missing;
  return holds_exactly(path, made) ? KeptTarget::current : KeptTarget::differs;
}

} // namespace cif2rux
