// A target file's value written as a CIF: the title, the cell, the space group's whole operation
// list and the atom sites with their standard uncertainties.
#pragma once

#include "cif_writing/messages.h"
#include "target_reading/target_reader.h"

#include <string>
#include <vector>

namespace tov2cif {

struct Cif {
  std::string text;        // the whole CIF, LF line ends
  std::vector<Note> notes; // the warnings, in the order of the target's records
};

// Writes `target` as one data block `block_name`, its first line naming `source` as what it was
// made from. The operations are the symmetry records widened by the lattice letter's centring
// vectors and, for a centric target, the inversion, as the structure file's reader widens them,
// none twice; each translation must be a multiple of 1/24. Ends through refuse() when the target
// holds what a CIF cannot take (no lattice letter, an operation with asterisks or off the grid, an
// atom without a name); values written as asterisks elsewhere become ? with a warning.
Cif cif_of(const target_reading::Target &target, const std::string &block_name,
           const std::string &source);

// The data block's name for a target file named `path`: its base name without its extension,
// characters a block name cannot hold as "_"; "target" when nothing is left.
std::string block_name_of(const std::string &path);

} // namespace tov2cif
