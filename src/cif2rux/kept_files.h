// What -n keeps: an existing structure file only when it holds what the block gives, and an
// existing target file only when it is what that structure file gives.
#pragma once

#include <string>

namespace cif2rux {

// Whether the file at `path` holds exactly `bytes` (a file that cannot be read does not).
bool holds_exactly(const std::string &path, const std::string &bytes);

// How the target file NAME.TOV of a kept structure file NAME.RUX in `directory` stands.
enum class KeptTarget { missing, current, differs, unmade };

// Converts `rux` (the kept structure file's bytes) in a scratch folder of `directory` as
// rux2tov would, and compares the result with the existing target file; `status` receives the
// conversion's exit status. Leaves nothing behind: the scratch folder goes, and a signal meanwhile
// removes its files.
KeptTarget check_kept_target(const std::string &directory, const std::string &name,
                             const std::string &rux, int &status);

} // namespace cif2rux
