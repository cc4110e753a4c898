// From a space group's operations to the structure file's symmetry: lattice letter, centre mark
// and the lines the reader widens back into the group.
#pragma once

#include <gemmi/symmetry.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cif2rux {

struct RunMemo;

struct Reduction {
  char letter = 'P';
  bool centric = false; // mark C: -x,-y,-z is an operation
  std::vector<gemmi::Op> lines;
};

// No key: keys use 60 bits.
constexpr uint64_t no_key = ~uint64_t{0};

// The key of an operation given as integer rotation elements and translations in 1/24ths: 5 bits
// per element (from -9 to 9) and 5 per wrapped translation, for sets and comparisons; no_key when
// an element is out of range. The one packer of operations; inline: it runs for every operation
// of every list and product.
inline uint64_t pack_key(const int rot[3][3], const int tran[3]) {
  uint64_t k = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (rot[i][j] < -9 || rot[i][j] > 9) return no_key;
      k = k << 5 | static_cast<uint64_t>(rot[i][j] + 16);
    }
    if (tran[i] < 0 || tran[i] >= gemmi::Op::DEN) return no_key;
    k = k << 5 | static_cast<uint64_t>(tran[i]);
  }
  return k;
}

// The key of a gemmi operation, or no_key when a rotation element is not an integer from -9 to 9
// or a translation is not wrapped.
inline uint64_t key_if_fits(const gemmi::Op &op) {
  constexpr int D = gemmi::Op::DEN;
  int rot[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      rot[i][j] = op.rot[i][j] / D;
      if (rot[i][j] * D != op.rot[i][j]) return no_key;
    }
  const int tran[3] = {op.tran[0], op.tran[1], op.tran[2]};
  return pack_key(rot, tran);
}

// The centring vectors a lattice letter stands for (in 1/24ths), (0, 0, 0) first, from the
// conversion's own table; empty for an unknown letter.
std::vector<gemmi::Op::Tran> letter_vectors(char letter);

// The operations the structure file's reader makes of the lines: each line with each centring
// vector of the letter, and for mark C also its inversion; wrapped, in that order.
std::vector<gemmi::Op> widen(char letter, bool centric, const std::vector<gemmi::Op> &lines);

// Checks that `ops` (wrapped, x,y,z among them, `keys` their key_if_fits) form a group, splits off
// its centring and inversion and keeps one line per coset, the first of the CIF's order. What is
// worked out is kept in `memo` for the lists that follow. A set that is no group ends the block
// through refuse(), at `line` of the CIF.
Reduction reduce(const std::vector<gemmi::Op> &ops, const std::vector<uint64_t> &keys, int line,
                 RunMemo &memo);

// "x,y,z"-style text of an operation, and of a translation as fractions.
std::string operation_text(const gemmi::Op &op);
std::string translation_text(const gemmi::Op::Tran &t);

} // namespace cif2rux
