// Existing files compared with what this run would write, read back no further than that.
#include "cif2rux/kept_files.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace cif2rux {

namespace pf = rux::platform;

bool holds_exactly(const std::string &path, const std::string &bytes) {
  const pf::OpenResult opened = pf::open_file(path.c_str(), pf::OpenMode::read, false, false);
  if (opened.error != pf::IoError::none) return false;
  // Read in steps of at most the bytes still due and one more, so that a longer file (a link to
  // an endless device among them) is told apart having read one byte past `bytes`.
  char chunk[65536];
  size_t done = 0;
  bool same = true;
  for (;;) {
    const size_t due = bytes.size() - done;
    const int want = static_cast<int>(std::min(sizeof chunk, due + 1));
    const pf::IoResult r = pf::read_some(opened.handle, chunk, want);
    if (r.error != pf::IoError::none) {
      same = false;
      break;
    }
    const size_t n = static_cast<size_t>(r.count);
    if (n == 0) {
      same = done == bytes.size();
      break;
    }
    if (n > due || std::memcmp(chunk, bytes.data() + done, n) != 0) {
      same = false;
      break;
    }
    done += n;
  }
  (void)pf::close_file(opened.handle);
  return same;
}

KeptTarget kept_target(const std::string &path, const std::string &made) {
  pf::FileInfo info;
  if (pf::entry_info_at(pf::current_directory, path.c_str(), info) == pf::IoError::not_found)
    return KeptTarget::missing;
  return holds_exactly(path, made) ? KeptTarget::current : KeptTarget::differs;
}

} // namespace cif2rux
