// Reduces a space group to lattice letter, centre mark and coset representatives.
#include "cif2rux/symmetry_reduction.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <set>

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

// The key of a after b (as key_of), or false when its rotation has no key.
bool product_key(const Small &a, const Small &b, uint64_t &key) {
  key = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int e =
          a.rot[i][0] * b.rot[0][j] + a.rot[i][1] * b.rot[1][j] + a.rot[i][2] * b.rot[2][j];
      if (e < -9 || e > 9) return false;
      key = key << 5 | static_cast<uint64_t>(e + 16);
    }
    int t =
        (a.rot[i][0] * b.tran[0] + a.rot[i][1] * b.tran[1] + a.rot[i][2] * b.tran[2] + a.tran[i]) %
        D;
    if (t < 0) t += D;
    key = key << 5 | static_cast<uint64_t>(t);
  }
  return true;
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
  const std::vector<gemmi::Op::Tran> vectors = letter_vectors(letter);
  ops.reserve(lines.size() * vectors.size() * (centric ? 2 : 1));
  for (const gemmi::Op &line : lines)
    for (const gemmi::Op::Tran &c : vectors) {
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

const Reduction &reduce(const std::vector<gemmi::Op> &ops, const std::vector<uint64_t> &keys) {
  // Many files of a run share their space group, listed in the same order: the same list
  // reduces the same way, so its reduction is kept (a few hundred lists at most).
  static std::map<std::vector<uint64_t>, Reduction> known;
  static Reduction unkept;
  if (std::find(keys.begin(), keys.end(), no_key) == keys.end()) {
    if (auto k = known.find(keys); k != known.end()) return k->second;
    if (known.size() >= 512) known.clear();
    return known.emplace(keys, reduce_afresh(ops)).first->second;
  }
  unkept = reduce_afresh(ops);
  return unkept;
}

Reduction reduce_afresh(const std::vector<gemmi::Op> &ops) {
  Reduction r;
  for (const gemmi::Op &op : ops)
    if (!fits_key(op)) {
      r.fault = "operation '" + operation_text(op) +
                "' has a rotation element that is not an integer from -9 to 9";
      return r;
    }
  std::vector<uint64_t> group;
  group.reserve(ops.size());
  for (const gemmi::Op &op : ops) group.push_back(key_of(op));
  const KeyPlaces places(group);
  // The place of an operation among the keys, or -1 when it is not one of them.
  auto place = [&](const gemmi::Op &op) -> long {
    const uint64_t key = key_if_fits(op);
    return key != no_key ? places.place(key) : -1;
  };
  auto holds = [&](const gemmi::Op &op) { return place(op) >= 0; };
  if (!holds(gemmi::Op::identity())) {
    r.fault = "the operations do not hold x,y,z";
    return r;
  }
  for (const gemmi::Op &a : ops)
    if (std::abs(a.det_rot()) != D * D * D) {
      r.fault = "operation '" + operation_text(a) + "' is not a symmetry operation";
      return r;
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
  // The group is closed when it is a union of cosets of the centring, its rotations map the
  // centring onto itself, and the products of one operation per coset are in it: a product of
  // any two operations is then a product of representatives moved by a centring vector.
  auto not_closed = [&](const gemmi::Op &a, const gemmi::Op &b) {
    return "the operations do not form a group: '" + operation_text(a) + "' after '" +
           operation_text(b) + "' gives '" + operation_text(a * b) + "', not listed";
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
      if (moved < 0) {
        r.fault = not_closed(gemmi::Op{gemmi::Op::identity().rot, c}, op);
        return r;
      }
      covered[moved] = true;
      const gemmi::Op::Tran turned =
          (gemmi::Op{op.rot, {0, 0, 0}} * gemmi::Op{gemmi::Op::identity().rot, c}).tran;
      if (!holds(gemmi::Op{gemmi::Op::identity().rot, turned})) {
        r.fault = "the rotation of '" + operation_text(op) + "' does not keep the centring";
        return r;
      }
    }
  }
  // Whether the operations are closed does not hang on their order: sets found closed are
  // kept for the run, and the same group listed in another order skips the products.
  static std::set<std::vector<uint64_t>> closed_sets;
  std::vector<uint64_t> sorted = group;
  std::sort(sorted.begin(), sorted.end());
  if (closed_sets.count(sorted) == 0) {
    std::vector<Small> small;
    for (const gemmi::Op &op : representatives) small.push_back(small_of(op));
    for (size_t i = 0; i < small.size(); ++i)
      for (size_t j = 0; j < small.size(); ++j) {
        uint64_t key = 0;
        if (!product_key(small[i], small[j], key) || places.place(key) < 0) {
          r.fault = not_closed(representatives[i], representatives[j]);
          return r;
        }
      }
    if (closed_sets.size() >= 512) closed_sets.clear();
    closed_sets.insert(std::move(sorted));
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

} // namespace cif2rux
