// A block's space group as operations: from its operation list, else its Hall symbol, else its
// H-M symbol.
#pragma once

#include "cif2rux/messages.h"
#include "cif2rux/run_memo.h"
#include "cif2rux/structure.h"

#include <gemmi/cifdoc.hpp>

#include <vector>

namespace cif2rux {

// Sets the symmetry of `s` (operations and their keys, symbol, symbol_letter, symmetry_line)
// from `block`; s.cell must be read already (an H-M symbol's setting may hang on it). Appends its
// warnings to `warnings`; a fault ends the block through refuse().
void read_symmetry(const gemmi::cif::Block &block, Structure &s, RunMemo &memo,
                   std::vector<Note> &warnings);

} // namespace cif2rux
