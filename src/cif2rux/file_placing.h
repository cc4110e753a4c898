// A structure file put in the output folder without ever leaving a half-written one.
#pragma once

#include <string>

namespace cif2rux {

enum class Placing { placed, exists };

// Writes `bytes` under a temporary name in `directory` and then gives it `name`; an existing file
// of that name is kept (exists) unless `replace`. The temporary name is registered for removal
// by the signal handlers before it is made, so that a signal never leaves it behind. A failure
// of the system ends the block through refuse().
Placing place_file(const std::string &directory, const std::string &name, const std::string &bytes,
                   bool replace);

} // namespace cif2rux
