// Whole files for the programs: a file read whole up to a bound, and bytes written whole.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rux::program_support {

// How a whole read ended: `whole`, or not, and then why: the system's number for a failure
// (platform::error_text gives its words), or `too_large` for a file of more than the bound.
struct WholeRead {
  bool whole = false;
  bool too_large = false;
  int system_error = 0;
};

// Reads `file` to its end into `bytes` (replacing what it held), in chunks, retrying after
// interruptions; more than `bound` bytes end the reading as too_large with `bytes` emptied.
WholeRead read_whole(platform::Handle file, std::string &bytes, size_t bound = std::string::npos);
// The same for the file `path` names (in the current directory), opened for reading and closed
// again; a file that cannot be opened fails with the system's reason.
WholeRead read_whole_file(const char *path, std::string &bytes, size_t bound = std::string::npos);

// Writes all of `bytes` to `file`: 0, or the system's number for what stopped it (no space for
// a write that took nothing).
int write_whole(platform::Handle file, std::string_view bytes);

} // namespace rux::program_support
