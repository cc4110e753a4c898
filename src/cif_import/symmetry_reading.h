// A block's space group as operations: from its operation list, else its Hall symbol, else its
// H-M symbol.
#pragma once

#include "cif_import/messages.h"
#include "cif_import/run_memo.h"
#include "cif_import/structure.h"

#include <gemmi/cifdoc.hpp>

#include <vector>

namespace cif2rux {

// Sets the symmetry of `s` (operations and their keys, symbol, symbol_letter, symmetry_line)
// from `block`: its operation list, else its Hall symbol, else its H-M symbol, else its
// space-group number alone. s.cell and s.rhombohedral_cell must be read already (an H-M
// symbol's setting may hang on them); `origin_choice` (1, 2, or 0 for none) picks the origin of
// an H-M symbol with two that does not say which. Appends its warnings to `warnings`; a fault
// ends the block through refuse().
void read_symmetry(const gemmi::cif::Block &block, Structure &s, int origin_choice, RunMemo &memo,
                   std::vector<Note> &warnings);

} // namespace cif2rux
