// What -n keeps: an existing structure file only when it holds what the block gives, and an
// existing target file only when it is what that structure file gives.
#pragma once

#include <string>

namespace cif2rux {

// Whether the file at `path` holds exactly `bytes` (a file that cannot be read does not); reads
// at most one byte more than `bytes`, whatever the file is.
bool holds_exactly(const std::string &path, const std::string &bytes);

// How the target file at `path` of a kept structure file stands against `made`, the target that
// the structure file gives: missing (nothing of that name), current (it holds `made`) or differs.
enum class KeptTarget { missing, current, differs };
KeptTarget kept_target(const std::string &path, const std::string &made);

} // namespace cif2rux
