// From a space group's operations to the structure file's symmetry: lattice letter, centre mark
// and the lines the reader widens back into the group.
#pragma once

#include <gemmi/symmetry.hpp>

#include <string>
#include <vector>

namespace cif2rux {

struct Reduction {
  std::string fault; // empty when the group reduces; otherwise why not
  char letter = 'P';
  bool centric = false; // mark C: -x,-y,-z is an operation
  std::vector<gemmi::Op> lines;
};

// The centring vectors a lattice letter stands for (in 1/24ths); empty for an unknown letter.
std::vector<gemmi::Op::Tran> letter_vectors(char letter);

// The operations the structure file's reader makes of the lines: each line with each centring
// vector of the letter, and for mark C also its inversion; wrapped, in that order.
std::vector<gemmi::Op> widen(char letter, bool centric, const std::vector<gemmi::Op> &lines);

// Checks that `ops` (wrapped, x,y,z among them) form a group, splits off its centring and
// inversion and keeps one line per coset, the first of the CIF's order.
Reduction reduce(const std::vector<gemmi::Op> &ops);

// "x,y,z"-style text of an operation, and of a translation as fractions.
std::string operation_text(const gemmi::Op &op);
std::string translation_text(const gemmi::Op::Tran &t);

} // namespace cif2rux
