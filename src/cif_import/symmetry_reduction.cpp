// Reduces a space group to lattice letter, centre mark and coset representatives.
#include "cif_import/symmetry_reduction.h"

#include "cif_import/messages.h"
#include "cif_import/run_memo.h"
#include "conversion/conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>

namespace cif2rux {

namespace {

constexpr int D = gemmi::Op::DEN;

gemmi::Op inverted(const gemmi::Op &op) {
  gemmi::Op r{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}};
  return r.wrap();
}

// The products of the closure check in plain integers: rotation elements as they are,
// translations in 1/24ths.
struct Small {
  int rot[3][3];
  int tran[3];
};

Small small_of(const gemmi::Op &op) {
  Small s;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) s.rot[i][j] = op.rot[i][j] / D;
    s.tran[i] = op.tran[i];
  }
  return s;
}

// The key of a after b, or no_key when its rotation has none.
uint64_t product_key(const Small &a, const Small &b) {
  int rot[3][3], tran[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      rot[i][j] = a.rot[i][0] * b.rot[0][j] + a.rot[i][1] * b.rot[1][j] + a.rot[i][2] * b.rot[2][j];
    const int t =
        (a.rot[i][0] * b.tran[0] + a.rot[i][1] * b.tran[1] + a.rot[i][2] * b.tran[2] + a.tran[i]) %
        D;
    tran[i] = t < 0 ? t + D : t;
  }
  return pack_key(rot, tran);
}

// The places of a group's keys, found by hashing: the closure check looks up every product of
// two coset representatives, thousands for a cubic group.
class KeyPlaces {
public:
  explicit KeyPlaces(const std::vector<uint64_t> &keys) {
    size_t size = 16;
    while (size < 2 * keys.size()) size *= 2;
    mask_ = size - 1;
    slots_.assign(size, {none, 0});
    for (size_t n = 0; n < keys.size(); ++n) {
      size_t i = first_slot(keys[n]);
      while (slots_[i].key != none && slots_[i].key != keys[n]) i = (i + 1) & mask_;
      if (slots_[i].key == none) slots_[i] = {keys[n], static_cast<long>(n)};
    }
  }
  // The place of the first of the keys equal to `key`, or -1.
  long place(uint64_t key) const {
    for (size_t i = first_slot(key); slots_[i].key != none; i = (i + 1) & mask_)
      if (slots_[i].key == key) return slots_[i].place;
    return -1;
  }

private:
  static constexpr uint64_t none = no_key; // an empty slot
  struct Slot {
    uint64_t key;
    long place;
  };
  size_t first_slot(uint64_t key) const {
    return static_cast<size_t>((key * 0x9e3779b97f4a7c15u) >> 32) & mask_;
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

} // namespace

std::vector<gemmi::Op::Tran> letter_vectors(char letter) {
  for (const rux::CentringRow *row = rux::centring_rows; row->letter != '\0'; ++row)
    if (row->letter == letter) {
      std::vector<gemmi::Op::Tran> v{{0, 0, 0}};
      // The conversion keeps the vectors as 4-byte reals; here they are whole 1/24ths.
      for (int k = 1; k < row->count; ++k) {
        gemmi::Op::Tran t;
        for (int i = 0; i < 3; ++i)
          t[i] = static_cast<int>(std::lround(row->vectors[k - 1][i] * D));
        v.push_back(t);
      }
      return v;
    }
  return {};
}

std::vector<gemmi::Op> widen(char letter, bool centric, const std::vector<gemmi::Op> &lines) {
  std::vector<gemmi::Op> ops;
  const std::vector<gemmi::Op::Tran> vectors = letter_vectors(letter);
  ops.reserve(lines.size() * vectors.size() * (centric ? 2 : 1));
  for (const gemmi::Op &line : lines)
    for (const gemmi::Op::Tran &c : vectors) {
      ops.push_back(line.add_centering(c));
      if (centric) ops.push_back(inverted(line).add_centering(c));
    }
  return ops;
}

// gemmi leaves a row of no variable and no translation empty ("x,y,"): it is written as 0, so
// that the text reads back as the operation.
std::string operation_text(const gemmi::Op &op) {
  const std::string triplet = op.triplet();
  std::string text;
  for (size_t i = 0; i <= triplet.size(); ++i) {
    const bool part_ends = i == triplet.size() || triplet[i] == ',';
    if (part_ends && (i == 0 || triplet[i - 1] == ',')) text += '0';
    if (i < triplet.size()) text += triplet[i];
  }
  return text;
}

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

namespace {

Reduction reduce_afresh(const std::vector<gemmi::Op> &ops, int line, RunMemo &memo) {
  Reduction r;
  std::vector<uint64_t> group;
  group.reserve(ops.size());
  for (const gemmi::Op &op : ops) {
    group.push_back(key_if_fits(op));
    if (group.back() == no_key) refuse(line, Message::group_rotation_range, {operation_text(op)});
  }
  const KeyPlaces places(group);
  // The place of an operation among the keys, or -1 when it is not one of them.
  auto place = [&](const gemmi::Op &op) -> long {
    const uint64_t key = key_if_fits(op);
    return key != no_key ? places.place(key) : -1;
  };
  auto holds = [&](const gemmi::Op &op) { return place(op) >= 0; };
  if (!holds(gemmi::Op::identity())) refuse(line, Message::group_without_identity);
  for (const gemmi::Op &a : ops)
    if (std::abs(a.det_rot()) != D * D * D)
      refuse(line, Message::group_not_symmetry, {operation_text(a)});
  // The centring: the pure translations of the group.
  std::vector<gemmi::Op::Tran> centring;
  for (const gemmi::Op &op : ops)
    if (op.rot == gemmi::Op::identity().rot) centring.push_back(op.tran);
  std::sort(centring.begin(), centring.end());
  r.letter = 0;
  for (const rux::CentringRow *row = rux::centring_rows; row->letter != '\0'; ++row) {
    std::vector<gemmi::Op::Tran> v = letter_vectors(row->letter);
    std::sort(v.begin(), v.end());
    if (v == centring) r.letter = row->letter;
  }
  if (r.letter == 0) {
    std::string found;
    for (const gemmi::Op::Tran &t : centring)
      if (t != gemmi::Op::Tran{0, 0, 0}) found += (found.empty() ? "" : ", ") + translation_text(t);
    // The reverse setting: the R vectors with their thirds swapped.
    constexpr int T1 = D / 3, T2 = 2 * D / 3;
    const bool reverse = centring.size() == 3 && centring[1] == gemmi::Op::Tran{T1, T2, T1} &&
                         centring[2] == gemmi::Op::Tran{T2, T1, T2};
    refuse(line, reverse ? Message::group_no_lattice_reverse_r : Message::group_no_lattice,
           {found});
  }
  // The group is closed when it is a union of cosets of the centring, its rotations map the
  // centring onto itself, and the products of one operation per coset are in it: a product of
  // any two operations is then a product of representatives moved by a centring vector.
  auto not_closed = [&](const gemmi::Op &a, const gemmi::Op &b) {
    refuse(line, Message::group_not_closed,
           {operation_text(a), operation_text(b), operation_text(a * b)});
  };
  const std::vector<gemmi::Op::Tran> vectors = letter_vectors(r.letter);
  std::vector<gemmi::Op> representatives;
  std::vector<bool> covered(group.size(), false);
  std::vector<gemmi::Op> in_order{gemmi::Op::identity()};
  in_order.insert(in_order.end(), ops.begin(), ops.end());
  for (const gemmi::Op &op : in_order) {
    if (covered[place(op)]) continue;
    representatives.push_back(op);
    for (const gemmi::Op::Tran &c : vectors) {
      const long moved = place(op.add_centering(c));
      if (moved < 0) not_closed(gemmi::Op{gemmi::Op::identity().rot, c}, op);
      covered[moved] = true;
      const gemmi::Op::Tran turned =
          (gemmi::Op{op.rot, {0, 0, 0}} * gemmi::Op{gemmi::Op::identity().rot, c}).tran;
      if (!holds(gemmi::Op{gemmi::Op::identity().rot, turned}))
        refuse(line, Message::group_centring_not_kept, {operation_text(op)});
    }
  }
  // Whether the operations are closed does not hang on their order: sets found closed are
  // kept for the run, and the same group listed in another order skips the products.
  std::vector<uint64_t> sorted = group;
  std::sort(sorted.begin(), sorted.end());
  if (memo.closed_sets.count(sorted) == 0) {
    std::vector<Small> small;
    for (const gemmi::Op &op : representatives) small.push_back(small_of(op));
    for (size_t i = 0; i < small.size(); ++i)
      for (size_t j = 0; j < small.size(); ++j) {
        const uint64_t key = product_key(small[i], small[j]);
        if (key == no_key || places.place(key) < 0)
          not_closed(representatives[i], representatives[j]);
      }
    if (memo.closed_sets.size() >= RunMemo::most_entries) memo.closed_sets.clear();
    memo.closed_sets.insert(std::move(sorted));
  }
  r.centric = holds(gemmi::Op{gemmi::Op::identity().negated_rot(), {0, 0, 0}});
  // One line per coset of the centring, and for mark C one per pair with its inversion.
  std::vector<bool> taken(group.size(), false);
  const gemmi::Op inversion{gemmi::Op::identity().negated_rot(), {0, 0, 0}};
  for (const gemmi::Op &op : representatives) {
    if (taken[place(op)]) continue;
    r.lines.push_back(op);
    taken[place(op)] = true;
    if (r.centric)
      for (const gemmi::Op::Tran &c : vectors)
        taken[place((inversion * op).add_centering(c))] = true;
  }
  return r;
}

} // namespace

Reduction reduce(const std::vector<gemmi::Op> &ops, const std::vector<uint64_t> &keys, int line,
                 RunMemo &memo) {
  // The same list reduces the same way: its reduction is kept for the run.
  if (std::find(keys.begin(), keys.end(), no_key) != keys.end())
    return reduce_afresh(ops, line, memo);
  if (auto k = memo.reductions.find(keys); k != memo.reductions.end()) return k->second;
  Reduction r = reduce_afresh(ops, line, memo);
  RunMemo::keep(memo.reductions, keys, r);
  return r;
}

} // namespace cif2rux
