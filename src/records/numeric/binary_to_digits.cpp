// Binary to digits: the sixteen decimal digits of an 8-byte real, by 128-bit arithmetic where the
// numbers fit and by big integers where they do not.
#include "records/numeric/numeric_fields.h"

#include "records/numeric/big_number.h"
#include "records/numeric/numeric_base.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace rux {
namespace {

constexpr int bit_length(uint64_t v) { return 64 - std::countl_zero(v); }
constexpr int bit_length(u128 v) {
  const uint64_t hi = static_cast<uint64_t>(v >> 64);
  return hi ? 64 + bit_length(hi) : bit_length(static_cast<uint64_t>(v));
}

// 5^k for k = 0..55, the powers that fit in 128 bits.
constexpr int max_pow5_128 = 55;
struct Pow5Table {
  u128 value[max_pow5_128 + 1];
  int16_t bits[max_pow5_128 + 1];
};
constexpr Pow5Table make_pow5_table() {
  Pow5Table t{};
  u128 p = 1;
  for (int k = 0; k <= max_pow5_128; ++k) {
    t.value[k] = p;
    t.bits[k] = static_cast<int16_t>(bit_length(p));
    p *= 5;
  }
  return t;
}
constexpr Pow5Table pow5_128 = make_pow5_table();

// The digits are floor(Y + c) with Y = |v| * 10^(16 - E) and c = 922 * 10^16 / 2^64, which is
// 922 * 5^16 / 2^48 exactly: the 16th digit goes up when Y's fraction reaches 1 - c.
constexpr uint64_t c48 = 922ULL * 152587890625ULL; // 922 * 5^16
constexpr uint64_t up_threshold48 = (uint64_t{1} << 48) - c48;
constexpr uint64_t too_many_digits = ~uint64_t{0};

// floor(m * 2^e * 10^k + c) with 128-bit arithmetic; false when the numbers do not fit.
bool scaled_digits_fast(uint64_t m, int e, int k, uint64_t &out) {
  if (k >= 0) {
    if (k > max_pow5_128 || bit_length(m) + pow5_128.bits[k] > 128) return false;
    const u128 n = static_cast<u128>(m) * pow5_128.value[k];
    const int j = -(e + k); // Y = n / 2^j
    if (j <= 0) {
      if (bit_length(n) - j > 60) {
        out = too_many_digits;
        return true;
      }
      out = static_cast<uint64_t>(n << -j);
      return true;
    }
    if (j >= 127) return false;
    const u128 whole = n >> j;
    if (whole >> 60) {
      out = too_many_digits;
      return true;
    }
    const u128 rest = n & ((static_cast<u128>(1) << j) - 1);
    const bool up = j <= 48 ? (rest << (48 - j)) >= up_threshold48
                            : rest >= (static_cast<u128>(up_threshold48) << (j - 48));
    out = static_cast<uint64_t>(whole) + up;
    return true;
  }
  const int q = -k;
  const int sh = e - q; // Y = m * 2^sh / 5^q
  if (q > 27 || sh < 0 || bit_length(m) + sh > 127) return false;
  const u128 p = static_cast<u128>(m) << sh;
  const uint64_t d = static_cast<uint64_t>(pow5_128.value[q]);
  const u128 whole = p / d;
  if (whole >> 60) {
    out = too_many_digits;
    return true;
  }
  const uint64_t rest = static_cast<uint64_t>(p - whole * d);
  const bool up = (static_cast<u128>(rest) << 48) >= static_cast<u128>(up_threshold48) * d;
  out = static_cast<uint64_t>(whole) + up;
  return true;
}

// The same with big integers: floor((A * 2^48 + c48 * B) / (B * 2^48)) for Y = A / B.
uint64_t scaled_digits_exact(uint64_t m, int e, int k) {
  BigNum a(m), b(uint64_t{1});
  int two = e; // Y = a * 2^two / b
  if (k >= 0 && e + k < 0) {
    // Y = a / 2^s: the whole part and the fraction's leading 48 bits are bits of a.
    a.mul_pow5(k);
    const int s = -(e + k);
    if (a.bit_length() - s > 60) return too_many_digits;
    const uint64_t whole = a.bits_at(s);
    const uint64_t fraction48 = a.bits_at(s - 48) & ((uint64_t{1} << 48) - 1);
    return whole + (fraction48 >= up_threshold48);
  }
  if (k >= 0) {
    a.mul_pow5(k);
    two += k;
  } else {
    b.mul_pow5(-k);
    two += k;
  }
  if (two >= 0)
    a.shift_left(two);
  else
    b.shift_left(-two);
  a.shift_left(48);
  BigNum cb = b;
  cb.mul_u64(c48);
  a.add(cb);
  b.shift_left(48);
  if (a.bit_length() - b.bit_length() > 62) return too_many_digits;
  return static_cast<uint64_t>(divide(a, b));
}

// floor(m * 2^e * 10^k + c), or too_many_digits for a value far above 10^16.
uint64_t scaled_digits(uint64_t m, int e, int k) {
  uint64_t out;
  if (scaled_digits_fast(m, e, k, out)) return out;
  return scaled_digits_exact(m, e, k);
}

// The eight decimal digits of v < 10^8 at out[0..8), zeros before them.
void write_8_digits(uint32_t v, char *out) {
  const uint32_t hi = v / 10000, lo = v % 10000;
  std::memcpy(out, digit_pairs + 2 * (hi / 100), 2);
  std::memcpy(out + 2, digit_pairs + 2 * (hi % 100), 2);
  std::memcpy(out + 4, digit_pairs + 2 * (lo / 100), 2);
  std::memcpy(out + 6, digit_pairs + 2 * (lo % 100), 2);
}

} // namespace

DigitString real_to_digits(double v) {
  DigitString s;
  if (std::signbit(v)) s.sign = '-';
  if (v == 0.0) {
    s.sign = ' ';
    s.digits[0] = '0';
    s.count = 1;
    return s;
  }
  Binary b = decompose(v);
  const int tz = std::countr_zero(b.mantissa);
  b.mantissa >>= tz;
  b.exponent += tz;
  const int log2 = bit_length(b.mantissa) - 1 + b.exponent;
  // floor(log2 * log10(2)) + 1 is never above the exponent sought and at most two below it.
  int exponent = ((log2 * 78913) >> 18) + 1;
  uint64_t digits;
  for (;;) {
    digits = scaled_digits(b.mantissa, b.exponent, 16 - exponent);
    if (digits < pow10_u64[16]) break;
    ++exponent;
  }
  s.exponent = exponent;
  write_8_digits(static_cast<uint32_t>(digits / 100000000), s.digits);
  write_8_digits(static_cast<uint32_t>(digits % 100000000), s.digits + 8);
  int count = 16;
  while (count > 1 && s.digits[count - 1] == '0') --count;
  s.count = count;
  return s;
}

} // namespace rux
