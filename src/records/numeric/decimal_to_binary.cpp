// Decimal to binary: a 128-bit product with a table of powers of five, corrected by exact
// big-integer comparisons where the product leaves the rounding open.
#include "records/numeric/decimal_to_binary.h"

#include "records/numeric/big_number.h"
#include "records/numeric/numeric_base.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace rux {
namespace {

// 128-bit approximations of 5^q for the decimal exponents a field can reach: 5^q lies in
// [hi:lo, hi:lo + 1) * 2^shift, with hi:lo normalized to 128 bits (exact for q in 0..55).
struct Pow5Approx {
  uint64_t hi, lo;
  int16_t shift;
  bool exact;
};

struct Pow5ApproxTable {
  Pow5Approx entry[max_dec_exp - min_dec_exp + 1];
  Pow5ApproxTable() {
    BigNum p(uint64_t{1});
    for (int q = 0; q <= max_dec_exp; ++q) {
      const int len = p.bit_length();
      Pow5Approx &e = entry[q - min_dec_exp];
      e.shift = static_cast<int16_t>(len - 128);
      if (len <= 128) {
        const u128 v = static_cast<u128>(p.bits_at(64)) << 64 | p.bits_at(0);
        const u128 n = v << (128 - len);
        e.hi = static_cast<uint64_t>(n >> 64);
        e.lo = static_cast<uint64_t>(n);
        e.exact = true;
      } else {
        e.hi = p.bits_at(len - 64);
        e.lo = p.bits_at(len - 128);
        e.exact = false;
      }
      p.mul_small(5);
    }
    BigNum d(uint64_t{1});
    for (int n = 1; n <= -min_dec_exp; ++n) {
      d.mul_small(5);
      const int len = d.bit_length();
      BigNum num(uint64_t{1});
      num.shift_left(len + 127);
      const u128 t = divide(num, d); // in (2^127, 2^128)
      Pow5Approx &e = entry[-n - min_dec_exp];
      e.hi = static_cast<uint64_t>(t >> 64);
      e.lo = static_cast<uint64_t>(t);
      e.shift = static_cast<int16_t>(-(len + 127));
      e.exact = false;
    }
  }
};

const Pow5ApproxTable &pow5_approx() {
  static const Pow5ApproxTable table;
  return table;
}

// Sign of M * 10^q - H * 2^f, exactly.
int compare_decimal(uint64_t m, int q, uint64_t h, int f) {
  BigNum left(m), right(h);
  if (q >= 0)
    left.mul_pow5(q);
  else
    right.mul_pow5(-q);
  // Both sides now carry their powers of two: left 2^q, right 2^f.
  if (q >= f)
    left.shift_left(q - f);
  else
    right.shift_left(f - q);
  return compare(left, right);
}

// Sign of M * 10^q minus the point halfway between the non-negative reals a < b, b the next one.
int compare_to_midpoint(uint64_t m, int q, double a, double b_or_inf) {
  Binary x = decompose(a);
  Binary y = std::isinf(b_or_inf) ? Binary{uint64_t{1} << 52, 972} : decompose(b_or_inf);
  const int e = x.exponent < y.exponent ? x.exponent : y.exponent;
  const uint64_t sum = (x.mantissa << (x.exponent - e)) + (y.mantissa << (y.exponent - e));
  return compare_decimal(m, q, sum, e - 1);
}

bool is_odd(double v) { return std::bit_cast<uint64_t>(v) & 1; }

// Corrects a candidate within a few units in the last place to the nearest 8-byte real of
// M * 10^q (ties to even) by exact comparisons with the midpoints around it.
double settle_candidate(uint64_t m, int q, double c, bool &overflow) {
  if (std::isinf(c)) c = DBL_MAX;
  for (int guard = 0; guard < 64; ++guard) {
    const double up = std::nextafter(c, INFINITY);
    const int above = compare_to_midpoint(m, q, c, up);
    if (above > 0 || (above == 0 && is_odd(c))) {
      if (std::isinf(up)) {
        overflow = true;
        return INFINITY;
      }
      c = up;
      continue;
    }
    if (c > 0) {
      const double down = std::nextafter(c, 0.0);
      const int below = compare_to_midpoint(m, q, down, c);
      if (below < 0 || (below == 0 && is_odd(c))) {
        c = down;
        continue;
      }
    }
    break;
  }
  return c;
}

} // namespace

double decimal_to_double(uint64_t m, int q, bool &overflow) {
  if constexpr (FLT_EVAL_METHOD == 0) {
    if (m <= (uint64_t{1} << 53) && q >= -22 && q <= 22) {
      const double d = static_cast<double>(m);
      return q >= 0 ? d * pow10_exact[q] : d / pow10_exact[-q];
    }
  }
  const Pow5Approx &p = pow5_approx().entry[q - min_dec_exp];
  const int lz = std::countl_zero(m);
  const uint64_t n = m << lz;
  // P = n * (hi:lo), 192 bits in p2:p1:p0; the exact product lies in [P, P + n).
  const u128 low = static_cast<u128>(n) * p.lo;
  const u128 high = static_cast<u128>(n) * p.hi;
  const u128 middle = (low >> 64) + static_cast<uint64_t>(high);
  const uint64_t p0 = static_cast<uint64_t>(low);
  const uint64_t p1 = static_cast<uint64_t>(middle);
  const uint64_t p2 = static_cast<uint64_t>(high >> 64) + static_cast<uint64_t>(middle >> 64);
  const int top = (p2 >> 63) ? 191 : 190;
  int exponent = top + p.shift + q - lz; // of the leading bit
  if (exponent > 1023) {
    overflow = true;
    return INFINITY;
  }
  const int dropped = top - 53 - 128; // bits of p2 below the rounding bit: 10 or 9
  const uint64_t dropped_mask = (uint64_t{1} << dropped) - 1;
  const bool may_carry = p1 == ~uint64_t{0} && (p2 & dropped_mask) == dropped_mask;
  if (!may_carry && exponent >= -1022) {
    const uint64_t head = p2 >> dropped; // 54 bits: the mantissa and the rounding bit
    uint64_t mantissa = head >> 1;
    if (head & 1) {
      const bool rest_zero = (p2 & dropped_mask) == 0 && p1 == 0 && p0 == 0;
      mantissa += (rest_zero && p.exact) ? (mantissa & 1) : 1;
    }
    if (mantissa >> 53) {
      mantissa >>= 1;
      ++exponent;
    }
    if (exponent > 1023) {
      overflow = true;
      return INFINITY;
    }
    return std::bit_cast<double>(static_cast<uint64_t>(exponent + 1023) << 52 |
                                 (mantissa & ((uint64_t{1} << 52) - 1)));
  }
  const double candidate = std::ldexp(static_cast<double>(p2), 128 + p.shift + q - lz);
  return settle_candidate(m, q, candidate, overflow);
}

} // namespace rux
