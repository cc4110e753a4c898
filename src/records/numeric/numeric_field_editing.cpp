// Field editing: reals into the text of their F fields and integers into their I fields, through
// the forms tightest first, each handing what it does not take to the next, and the digit string
// at the end of them.
#include "records/numeric/numeric_fields.h"

#include "records/numeric/compiled_fields.h"
#include "records/numeric/numeric_base.h"
#include "records/numeric/numeric_field_forms.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace rux {

bool round_digit_string(DigitString &s, int keep) {
  if (s.count <= keep) return false;
  const char first_dropped = s.digits[keep];
  s.count = keep;
  if (first_dropped < '5') {
    bool nonzero = false;
    for (int i = 0; i < keep; ++i) nonzero |= s.digits[i] != '0';
    if (!nonzero) s.sign = ' ';
    return false;
  }
  if (keep == 0) {
    s.digits[0] = '1';
    s.count = 1;
    return true;
  }
  for (int i = keep - 1; i >= 0; --i) {
    if (s.digits[i] != '9') {
      ++s.digits[i];
      return false;
    }
    s.digits[i] = '0';
  }
  s.digits[0] = '1';
  for (int i = 1; i <= keep; ++i) s.digits[i] = '0';
  s.count = keep + 1;
  ++s.exponent;
  return true;
}

void place_numeric_text(const char *text, int length, int width, char *out) {
  if (length > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return;
  }
  const int gap = width - length;
  std::memset(out, ' ', static_cast<size_t>(gap));
  std::memcpy(out + gap, text, static_cast<size_t>(length));
}

namespace {

// floor(p * log10(2)), checked below for every binary exponent the direct editing meets.
constexpr int floor_log10_pow2(int p) { return (p * 78913) >> 18; }

constexpr u128 pow10_u128(int n) {
  u128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

constexpr bool floor_log10_pow2_holds(int from, int to) {
  for (int p = from; p <= to; ++p) {
    const int j = floor_log10_pow2(p);
    if (p >= 0) {
      // 10^j <= 2^p < 10^(j+1)
      const u128 two = u128{1} << p;
      if (j < 0 || pow10_u128(j) > two || pow10_u128(j + 1) <= two) return false;
    } else {
      // 10^j <= 2^p < 10^(j+1) with j + 1 <= 0: 10^-(j+1) < 2^-p <= 10^-j
      const u128 two = u128{1} << -p;
      if (j + 1 > 0 || pow10_u128(-j) < two || pow10_u128(-(j + 1)) >= two) return false;
    }
  }
  return true;
}

constexpr int direct_min_binary = -40; // below 2^-40 every field of at most 9 decimals is zero
constexpr int direct_max_binary = 63;
static_assert(floor_log10_pow2_holds(direct_min_binary, direct_max_binary));

// Writes units / 10^decimals with `decimals` digits after the point, ending at `end`: no digit
// before the point when the whole part is 0, except "0." for a zero field without decimals.
template <class Unsigned> char *write_fixed(Unsigned units, int decimals, char *end) {
  char *p = end;
  Unsigned rest = units;
  int left = decimals;
  for (; left >= 2; left -= 2) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (left) {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  *--p = '.';
  if (rest == 0) {
    if (units == 0 && decimals == 0) *--p = '0';
    return p;
  }
  for (; rest >= 100; rest /= 100) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * (rest % 100), 2);
  }
  if (rest >= 10) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * rest, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  return p;
}

// Takes a real below 2^64 in magnitude under at most 9 decimals in at most 16 columns, unless its
// field would show more than 7 digits before the point and has room for them: writes the F field
// to out[0..width) straight from the binary form (asterisks when it does not fit) and returns
// true. Anything else returns false with out untouched, for edit_any_field. With E the digit
// string's exponent, t = d + E and k = min(t, 7), the field shows
// R * 10^(t-k) units of 10^-d, R = floor(|x| * 10^(k-E) + 1/2 + 922 * 10^k / 2^64), E's bound and
// R out of one exact 128-bit product (docs/numeric-fields.md, section 5).
[[gnu::noinline]] bool edit_direct_field(float x, int width, int decimals, char *out) {
  if (decimals > 9 || width > 16) return false;
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t magnitude = bits & 0x7FFFFFFF;
  const int binary = static_cast<int>(magnitude >> 23) - 127; // |x| in [2^binary, 2^(binary+1))
  uint64_t units = 0;                                         // of 10^-decimals
  if (binary >= direct_min_binary) {
    if (binary > direct_max_binary) return false; // also every infinity and NaN
    const uint64_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
    const int shift = binary - 23 + 64; // |x| * 2^64 = mantissa * 2^shift, shift >= 1
    // 10^(E0-1) <= 2^binary < 10^E0, so E is E0 or E0 + 1.
    int exponent = floor_log10_pow2(binary) + 1;
    int total = decimals + exponent;
    u128 scaled = 0; // |x| * 10^(keep - exponent) * 2^64
    int keep = 0;
    for (int step = 0;; ++step) {
      if (exponent >= width - decimals) {
        // At least `exponent` digits before the point: no room even without a sign.
        std::memset(out, '*', static_cast<size_t>(width));
        return true;
      }
      if (total < -1) break; // E < -d: zero
      keep = total < 7 ? total : 7;
      const int scale = keep - exponent; // at most decimals
      if (scale < 0) return false;
      // Below 2 * 10^keep * 2^64 < 2^89.
      scaled = static_cast<u128>(mantissa * pow10_u64[scale]) << shift;
      // Is |x| * 10^-exponent below 1 - 922/2^64, that is the scaled value below
      // (1 - 922/2^64) * 10^keep?
      const bool below = keep < 0 ? scaled * 10 < (u128{1} << 64) - 922
                                  : scaled < (static_cast<u128>(pow10_u64[keep]) << 64) -
                                                 static_cast<u128>(922) * pow10_u64[keep];
      if (below) break;
      if (step) return false; // never: E is at most E0 + 1
      ++exponent;
      ++total;
    }
    if (total >= 0) {
      const uint64_t whole = static_cast<uint64_t>(scaled >> 64);
      const uint64_t fraction = static_cast<uint64_t>(scaled);
      const uint64_t rounded =
          whole + (fraction >= (uint64_t{1} << 63) - uint64_t{922} * pow10_u64[keep]);
      units = rounded * pow10_u64[total - keep];
    }
  }
  char text[32];
  char *const end = text + sizeof text;
  std::memset(end - 24, ' ', 24); // the blanks before the text, at most 24 - 1 of them
  char *p = units >> 32 ? write_fixed(units, decimals, end)
                        : write_fixed(static_cast<uint32_t>(units), decimals, end);
  if ((bits >> 31) && units != 0) *--p = '-';
  const int length = static_cast<int>(end - p);
  if (length > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return true;
  }
  // The blanks and the text as one right-justified block of `width` characters.
  std::memcpy(out, end - width, static_cast<size_t>(width));
  return true;
}

// Takes every real: writes its F field to out[0..width) through its digit string, asterisks for
// an infinity or NaN. Out of line so that edit_direct_field's caller needs no room for it.
[[gnu::noinline]] void edit_any_field(float x, int width, int decimals, char *out) {
  if (!std::isfinite(x)) {
    std::memset(out, '*', static_cast<size_t>(width));
    return;
  }
  edit_digit_string_field(real_to_digits(static_cast<double>(x)), width, decimals, out);
}

} // namespace

void edit_digit_string_field(DigitString s, int width, int decimals, char *out) {
  int before = s.exponent;           // digits before the point
  int total = decimals + s.exponent; // digits to write in all
  bool minus = false;
  if (s.exponent < -decimals) {
    before = -decimals;
    total = 0;
  } else {
    if (round_digit_string(s, total < 7 ? total : 7)) {
      ++before;
      ++total;
    }
    minus = s.sign == '-';
  }
  const int leading_zero = before == 0 && total == 0;
  const int whole = before > 0 ? before : 0;
  const int zeros = before < 0 ? -before : 0;
  const int length = minus + leading_zero + whole + 1 + zeros + (total - whole);
  if (length > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return;
  }
  char *p = out;
  for (int gap = width - length; gap > 0; --gap) *p++ = ' ';
  if (minus) *p++ = '-';
  if (leading_zero) *p++ = '0';
  int next = 0;
  const auto digit = [&] { return next < s.count ? s.digits[next++] : '0'; };
  for (int i = 0; i < whole; ++i) *p++ = digit();
  *p++ = '.';
  for (int i = 0; i < zeros; ++i) *p++ = '0';
  for (int i = whole; i < total; ++i) *p++ = digit();
}

void edit_real_field(float x, int width, int decimals, char *out) {
  if (edit_fraction_field(x, width, decimals, out)) return;
  if (!edit_direct_field(x, width, decimals, out)) edit_any_field(x, width, decimals, out);
}

void edit_integer_field(int32_t i, int width, int min_digits, char *out) {
  // The text from its end: the magnitude's digits in pairs, zeros up to min_digits, the minus.
  char text[1 + max_field_width + 10];
  char *const end = text + sizeof text;
  char *p = end;
  uint32_t rest = i < 0 ? 0 - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
  for (; rest >= 100; rest /= 100) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * (rest % 100), 2);
  }
  if (rest >= 10) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * rest, 2);
  } else if (rest > 0) {
    *--p = static_cast<char>('0' + rest);
  }
  const int digits = min_digits < max_field_width ? min_digits : max_field_width;
  while (end - p < digits) *--p = '0';
  if (i < 0) *--p = '-';
  place_numeric_text(p, static_cast<int>(end - p), width, out);
}

} // namespace rux
