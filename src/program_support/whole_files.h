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

// Reads `file` to its end into `bytes` (replacing what it held), in chunks, waiting on after
// interruptions unless `hook` ends the wait (then a failure with the system's reason for an
// interrupted call); more than `bound` bytes end the reading as too_large with `bytes` emptied.
WholeRead read_whole(platform::Handle file, std::string &bytes, size_t bound = std::string::npos,
                     platform::WaitHook hook = {});
// The same for the file `path` names (in the current directory), opened for reading (a FIFO's
// opening waits for a writer, as `hook` lets it) and closed again; a file that cannot be opened
// fails with the system's reason, a regular file larger than `bound` is too_large unread.
WholeRead read_whole_file(const char *path, std::string &bytes, size_t bound = std::string::npos,
                          platform::WaitHook hook = {});

// Writes all of `bytes` to `file`: 0, or the system's number for what stopped it (no space for
// a write that took nothing).
int write_whole(platform::Handle file, std::string_view bytes);

} // namespace rux::program_support
