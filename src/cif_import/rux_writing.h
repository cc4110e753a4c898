// The structure file's text from a Structure and its Reduction, checked by reading it back.
#pragma once

#include "cif_import/run_memo.h"
#include "cif_import/structure.h"
#include "cif_import/symmetry_reduction.h"

#include <string>

namespace cif2rux {

// The five sections, LF line ends, ASCII. A value that does not fit its field, or a text whose
// symmetry lines do not widen back into exactly `s.operations`, ends the block through refuse().
// A SYMMETRY section made and checked once is kept in `memo` for the blocks that list the same
// group the same way.
std::string format_rux(const Structure &s, const Reduction &r, RunMemo &memo);

} // namespace cif2rux
