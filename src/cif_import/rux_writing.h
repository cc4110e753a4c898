// The structure file's text from a Structure and its Reduction, checked by reading it back.
#pragma once

#include "cif_import/run_memo.h"
#include "cif_import/structure.h"
#include "cif_import/symmetry_reduction.h"
#include "conversion/conversion.h"

#include <cstdint>
#include <string>

namespace cif2rux {

// The five sections, LF line ends, ASCII. A value that does not fit its field, or a text whose
// symmetry lines do not widen back into exactly `s.operations`, ends the block through refuse().
// A SYMMETRY section made and checked once is kept in `memo` for the blocks that list the same
// group the same way.
std::string format_rux(const Structure &s, const Reduction &r, RunMemo &memo);

// Whether a value of the structure file (`scaled` in units of its field's last decimal: 10^-4
// for the cell, 10^-5 for a site) surely reaches its target field, lying so far inside the
// fields it passes through that no rounding on its way can widen it past one. False says only
// that rux::reaches_target must tell.
bool surely_reaches_target(rux::TargetValue what, int64_t scaled);

} // namespace cif2rux
