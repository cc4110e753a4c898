// Fuzz check of tov2cif's command line and of where it puts its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// The input as an argument vector (split at NUL bytes, at most 16). Read as tov2cif reads its
// command line: no crash; a fault is a usage error in one of the reader's shapes; a
// run has its TARGET among the arguments, and reads back the same from a plain vector of what it
// took; the block name of every argument as a target's name is printable and blank-free, the
// argument's base name less its extension byte for byte ("target" for none). Where the run's -o
// stays in the private directory (no "/" first, no ".."), the output is put there among a
// folder, a file, links (one to a file not made yet, one to a file, one through a folder, a loop)
// and nothing else: put where its links lead, each link left a link, no temporary name left, a
// failure said and leaving what was there.
std::string check_tov2cif_options(const uint8_t *data, size_t size);

} // namespace rux::fuzz
