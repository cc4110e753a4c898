// Reduces a space group to lattice letter, centre mark and coset representatives.
#include "cif2rux/symmetry_reduction.h"

#include <algorithm>
#include <numeric>

namespace cif2rux {

namespace {

constexpr int D = gemmi::Op::DEN;
constexpr int H = D / 2, T1 = D / 3, T2 = 2 * D / 3;

struct LetterRow {
  char letter;
  int count;
  gemmi::Op::Tran vectors[3];
};

const LetterRow letter_rows[] = {
    {'P', 0, {}},
    {'A', 1, {{0, H, H}}},
    {'B', 1, {{H, 0, H}}},
    {'C', 1, {{H, H, 0}}},
    {'I', 1, {{H, H, H}}},
    {'F', 3, {{0, H, H}, {H, 0, H}, {H, H, 0}}},
    {'R', 2, {{T2, T1, T1}, {T1, T2, T2}}},
};

bool contains(const std::vector<gemmi::Op> &sorted, const gemmi::Op &op) {
  return std::binary_search(sorted.begin(), sorted.end(), op);
}

gemmi::Op inverted(const gemmi::Op &op) {
  gemmi::Op r{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}};
  return r.wrap();
}

} // namespace

std::vector<gemmi::Op::Tran> letter_vectors(char letter) {
  for (const LetterRow &row : letter_rows)
    if (row.letter == letter) {
      std::vector<gemmi::Op::Tran> v{{0, 0, 0}};
      v.insert(v.end(), row.vectors, row.vectors + row.count);
      return v;
    }
  return {};
}

std::vector<gemmi::Op> widen(char letter, bool centric, const std::vector<gemmi::Op> &lines) {
  std::vector<gemmi::Op> ops;
  for (const gemmi::Op &line : lines)
    for (const gemmi::Op::Tran &c : letter_vectors(letter)) {
      ops.push_back(line.add_centering(c));
      if (centric) ops.push_back(inverted(line).add_centering(c));
    }
  return ops;
}

std::string operation_text(const gemmi::Op &op) { return op.triplet(); }

std::string translation_text(const gemmi::Op::Tran &t) {
  std::string s = "(";
  for (int k = 0; k < 3; ++k) {
    const int g = std::gcd(t[k], D);
    if (k > 0) s += ',';
    if (t[k] == 0) {
      s += '0';
    } else {
      s += std::to_string(t[k] / g);
      s += '/';
      s += std::to_string(D / g);
    }
  }
  return s + ")";
}

Reduction reduce(const std::vector<gemmi::Op> &ops) {
  Reduction r;
  for (const gemmi::Op &op : ops)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (op.rot[i][j] % D != 0) {
          r.fault = "operation '" + operation_text(op) + "' has a non-integer rotation";
          return r;
        }
  std::vector<gemmi::Op> sorted = ops;
  std::sort(sorted.begin(), sorted.end());
  if (!contains(sorted, gemmi::Op::identity())) {
    r.fault = "the operations do not hold x,y,z";
    return r;
  }
  for (const gemmi::Op &a : ops) {
    if (std::abs(a.det_rot()) != D * D * D) {
      r.fault = "operation '" + operation_text(a) + "' is not a symmetry operation";
      return r;
    }
    for (const gemmi::Op &b : ops)
      if (!contains(sorted, a * b)) {
        r.fault = "the operations do not form a group: '" + operation_text(a) + "' after '" +
                  operation_text(b) + "' gives '" + operation_text(a * b) + "', not listed";
        return r;
      }
  }
  // The centring: the pure translations of the group.
  std::vector<gemmi::Op::Tran> centring;
  for (const gemmi::Op &op : ops)
    if (op.rot == gemmi::Op::identity().rot) centring.push_back(op.tran);
  std::sort(centring.begin(), centring.end());
  r.letter = 0;
  for (const LetterRow &row : letter_rows) {
    std::vector<gemmi::Op::Tran> v = letter_vectors(row.letter);
    std::sort(v.begin(), v.end());
    if (v == centring) r.letter = row.letter;
  }
  if (r.letter == 0) {
    std::string found;
    for (const gemmi::Op::Tran &t : centring)
      if (t != gemmi::Op::Tran{0, 0, 0}) found += (found.empty() ? "" : ", ") + translation_text(t);
    r.fault = "the centring translations " + found + " are those of no lattice letter";
    if (centring.size() == 3 && centring[1] == gemmi::Op::Tran{T1, T2, T1} &&
        centring[2] == gemmi::Op::Tran{T2, T1, T2})
      r.fault += " (the reverse setting of R)";
    return r;
  }
  r.centric = contains(sorted, gemmi::Op{gemmi::Op::identity().negated_rot(), {0, 0, 0}});
  // One line per coset of the centring (and of the inversion for mark C), x,y,z first.
  std::vector<gemmi::Op> covered;
  auto take = [&](const gemmi::Op &op) {
    for (const gemmi::Op &o : widen(r.letter, r.centric, {op})) covered.push_back(o);
    std::sort(covered.begin(), covered.end());
    r.lines.push_back(op);
  };
  take(gemmi::Op::identity());
  for (const gemmi::Op &op : ops)
    if (!contains(covered, op)) take(op);
  return r;
}

} // namespace cif2rux
