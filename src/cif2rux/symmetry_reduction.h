// From a space group's operations to the structure file's symmetry: lattice letter, centre mark
// and the lines the reader widens back into the group.
#pragma once

#include <gemmi/symmetry.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cif2rux {

struct Reduction {
  std::string fault; // empty when the group reduces; otherwise why not
  char letter = 'P';
  bool centric = false; // mark C: -x,-y,-z is an operation
  std::vector<gemmi::Op> lines;
};

// An operation with integer rotation elements from -9 to 9 and wrapped translations as one
// integer (5 bits per rotation element, 5 per translation), for sets and comparisons.
// Inline: they run for every operation of every list and product.
inline bool fits_key(const gemmi::Op &op) {
  constexpr int D = gemmi::Op::DEN;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      if (op.rot[i][j] % D != 0 || op.rot[i][j] / D < -9 || op.rot[i][j] / D > 9) return false;
    if (op.tran[i] < 0 || op.tran[i] >= D) return false;
  }
  return true;
}

// No key: keys use 60 bits.
constexpr uint64_t no_key = ~uint64_t{0};

// key_of when fits_key, else no_key: both in one pass over the elements.
inline uint64_t key_if_fits(const gemmi::Op &op) {
  constexpr int D = gemmi::Op::DEN;
  uint64_t k = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int q = op.rot[i][j] / D;
      if (q * D != op.rot[i][j] || q < -9 || q > 9) return no_key;
      k = k << 5 | static_cast<uint64_t>(q + 16);
    }
    if (op.tran[i] < 0 || op.tran[i] >= D) return no_key;
    k = k << 5 | static_cast<uint64_t>(op.tran[i]);
  }
  return k;
}

inline uint64_t key_of(const gemmi::Op &op) {
  constexpr int D = gemmi::Op::DEN;
  uint64_t k = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) k = k << 5 | static_cast<uint64_t>(op.rot[i][j] / D + 16);
    k = k << 5 | static_cast<uint64_t>(op.tran[i]);
  }
  return k;
}

// The centring vectors a lattice letter stands for (in 1/24ths); empty for an unknown letter.
std::vector<gemmi::Op::Tran> letter_vectors(char letter);

// The operations the structure file's reader makes of the lines: each line with each centring
// vector of the letter, and for mark C also its inversion; wrapped, in that order.
std::vector<gemmi::Op> widen(char letter, bool centric, const std::vector<gemmi::Op> &lines);

// Checks that `ops` (wrapped, x,y,z among them) form a group, splits off its centring and
// inversion and keeps one line per coset, the first of the CIF's order. reduce_afresh works it
// out (but does not check again that a set of operations already found closed is closed);
// reduce, given also the key_if_fits of each operation, gives the kept result of a list already
// reduced in this process (valid until its next call).
const Reduction &reduce(const std::vector<gemmi::Op> &ops, const std::vector<uint64_t> &keys);
Reduction reduce_afresh(const std::vector<gemmi::Op> &ops);

// "x,y,z"-style text of an operation, and of a translation as fractions.
std::string operation_text(const gemmi::Op &op);
std::string translation_text(const gemmi::Op::Tran &t);

} // namespace cif2rux
