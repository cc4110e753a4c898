// The structure file's text from a Structure and its Reduction, checked by reading it back,
// and its placing in the output folder without ever leaving a half-written file.
#pragma once

#include "cif2rux/cif_reading.h"
#include "cif2rux/symmetry_reduction.h"

#include <string>

namespace cif2rux {

struct RuxText {
  std::string fault;  // empty when the text is complete
  int fault_line = 0; // the CIF's line the fault is about, when known
  std::string bytes;
};

// The five sections, LF line ends, ASCII. A value that does not fit its field, or a text whose
// symmetry lines do not widen back into exactly `s.operations`, gives a fault instead.
RuxText format_rux(const Structure &s, const Reduction &r);

// Writes `bytes` under a temporary name in `directory` and then gives it `name`; an existing
// file of that name is kept unless `replace`. Returns "" or the reason nothing was written.
std::string place_file(const std::string &directory, const std::string &name,
                       const std::string &bytes, bool replace);

} // namespace cif2rux
