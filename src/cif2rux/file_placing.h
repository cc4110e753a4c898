// A structure or target file put in the output folder without ever leaving a half-written one.
#pragma once

#include <string>

namespace cif2rux {

enum class Placing { placed, exists };

// Writes `bytes` under a temporary name in `directory` and then gives it `name`; an existing file
// of that name is kept (exists) unless `replace`. The temporary name is registered for removal
// by the signal handlers before it is made, so that a signal never leaves it behind, and the file
// placed is registered in its stead as it takes its name (a CleanupSignalsHeld spans both): the
// caller takes it out again (platform::forget_scratch_path of its output_path,
// cif_import/run_lines.h) once a line has said it. A failure of the system ends the block through
// refuse(). Callable from several threads at once for different names. A folder of that name
// stays, and refuses the block as a folder in the way of a structure file or, with `target`, of a
// target file.
Placing place_file(const std::string &directory, const std::string &name, const std::string &bytes,
                   bool replace, bool target = false);

} // namespace cif2rux
