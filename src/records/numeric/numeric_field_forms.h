// The inline forms of F field reading and editing for descriptors known only at run time: the
// tightest ways, taken into the code of the general routines and of the compiled descriptors'
// out-of-line fallbacks. Private to the numeric fields; not part of numeric_fields.h.
//
// The tiers, tightest first, each handing what it does not take to the next:
//   reading  read_usual_field_of, read_led_field_of (compiled_fields.h), read_pointed_field and
//            read_justified_field (here; read_justified_field_of<W, D> is the two out of line
//            for a compiled descriptor), read_spaced_field and read_any_field
//            (numeric_field_reading.cpp), which read_real_text runs through;
//   editing  edit_fraction_field_of, edit_unit_field_of (compiled_fields.h), edit_fraction_field
//            (here), edit_direct_field and edit_any_field (numeric_field_editing.cpp), which
//            edit_real_field runs through.
// A name ending in _of is a form compiled for one descriptor F(W).(D).
#pragma once

#include "records/numeric/compiled_fields.h"
#include "records/numeric/numeric_base.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

namespace rux {

// mantissa * 10^-fraction for a mantissa exact as an 8-byte real and fraction <= 22: one
// correctly rounded division, then the nearest 4-byte real; zero is +0 whatever the sign.
inline float scaled_value(uint64_t mantissa, int fraction, bool negative) {
  if (mantissa == 0) return 0.0f;
  const double v = static_cast<double>(mantissa) / pow10_exact[fraction];
  return static_cast<float>(negative ? -v : v);
}

// Takes the layout F fields are most often written in: the point where the descriptor puts it, a
// digit in every decimal place, before the point blanks, a sign and digits, in 8 to 16 columns
// with 1 to 8 decimals. Stores the value and returns true; anything else returns false with item
// untouched, and read_justified_field goes on with it. The decimal places are checked and
// converted eight at a time.
[[gnu::always_inline]] inline bool read_pointed_field(const char *p, int width, int decimals,
                                                      float &item) {
  if constexpr (std::endian::native != std::endian::little || FLT_EVAL_METHOD != 0) {
    return false;
  } else {
    const int point = width - decimals - 1;
    if (width < 8 || width > 16 || decimals < 1 || decimals > 8 || point < 0 || p[point] != '.')
      return false;
    constexpr uint64_t zeros = 0x3030303030303030;
    uint64_t lanes; // the last eight characters, the first of them in the lowest byte
    std::memcpy(&lanes, p + width - 8, 8);
    const uint64_t before = decimals == 8 ? 0 : (uint64_t{1} << (8 * (8 - decimals))) - 1;
    lanes = (lanes & ~before) | (zeros & before); // only the decimal places count
    // A lane holds a digit when its difference to '0' is 0..9: neither the difference nor the
    // difference plus 0x76 reaches 0x80. A borrow or carry only leaves a lane that fails itself.
    const uint64_t d = lanes - zeros;
    if (((d + 0x7676767676767676) | d) & 0x8080808080808080) return false;
    const uint32_t fraction = eight_lane_number(d);
    uint64_t head; // the first eight characters: the leading blanks at once
    std::memcpy(&head, p, 8);
    const uint64_t marks = head ^ blank_word;
    int i = marks == 0 ? 8 : std::countr_zero(marks) / 8;
    if (i > point) i = point;
    bool negative = false;
    if (i < point && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    uint64_t whole = 0;
    for (; i < point; ++i) {
      const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
      if (digit > 9) return false;
      whole = whole * 10 + digit;
    }
    // At most 15 digits: the mantissa is exact as an 8-byte real.
    item = scaled_value(whole * pow10_u64[decimals] + fraction, decimals, negative);
    return true;
  }
}

// Takes read_pointed_field's fields and, past them, the usual field in its tightest form: leading
// blanks, an optional sign, digits with at most one point running to the field's end, and few
// enough digits that the mantissa is exact as an 8-byte real. Stores the value and returns true;
// anything else returns false with item untouched, for read_spaced_field and read_any_field,
// which agree on these.
[[gnu::always_inline]] inline bool read_justified_field(const char *p, int width, int decimals,
                                                        float &item) {
  if constexpr (FLT_EVAL_METHOD != 0) {
    return false;
  } else {
    if (read_pointed_field(p, width, decimals, item)) return true;
    const char *const end = p + width;
    while (p < end && *p == ' ') ++p;
    if (p == end) {
      item = 0.0f;
      return true;
    }
    const bool negative = *p == '-';
    p += (*p == '-') | (*p == '+');
    const char *const first_digit = p;
    uint64_t mantissa = 0; // may wrap on a long run of digits, which is then refused below
    unsigned digit;
    while (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    int fraction = decimals;
    bool point = false;
    if (p < end) {
      if (*p != '.') return false;
      point = true;
      const char *const after_point = ++p;
      while (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
        mantissa = mantissa * 10 + digit;
        ++p;
      }
      if (p != end) return false;
      fraction = static_cast<int>(end - after_point);
    }
    // Up to 15 digits the mantissa is below 2^53, and with them all kept no digit is dropped.
    if (end - first_digit - point > 15 || fraction > 22) return false;
    item = scaled_value(mantissa, fraction, negative);
    return true;
  }
}

// Eight decimal digits of v < 10^8 as characters, the first of them in the lowest byte: the
// number is split in halves, quarters and single digits inside the lanes of one word, each step
// by a multiply-and-shift division that is exact in the range of its lanes.
inline uint64_t eight_digit_lanes(uint32_t v) {
  uint64_t x = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32); // two lanes below 10^4
  uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007F;               // lane / 100
  x = q | ((x - q * 100) << 16);                                       // four lanes below 100
  q = ((x * 103) >> 10) & 0x000F000F000F000F;                          // lane / 10
  x = q | ((x - q * 10) << 8);                                         // eight digits
  return x + 0x3030303030303030;
}

// Takes a real below 1 in magnitude under 1 to 7 decimals in at most 16 columns: writes its F
// field to out[0..width), only the point and the decimals (asterisks when they do not fit), and
// returns true. Anything else (a real that rounds up to 1 included) returns false with out
// untouched, for edit_direct_field. The units of 10^-d shown, |x| = m / 2^s, are
// (m * 10^d + 2^(s-1)) >> s (docs/numeric-fields.md, section 1).
[[gnu::always_inline]] inline bool edit_fraction_field(float x, int width, int decimals,
                                                       char *out) {
  if (std::endian::native != std::endian::little || decimals < 1 || decimals > 7 || width > 16)
    return false;
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t magnitude = bits & 0x7FFFFFFF;
  if (magnitude >= 0x3F800000) return false; // 1 and above, infinities and NaN
  const int biased = static_cast<int>(magnitude >> 23);
  uint64_t units = 0;
  const int shift = 150 - biased; // |x| = m * 2^-shift
  if (biased > 0 && shift < 64) {
    const uint64_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
    units = (mantissa * pow10_u64[decimals] + (uint64_t{1} << (shift - 1))) >> shift;
    if (units >= pow10_u64[decimals]) return false;
  }
  const bool minus = (bits >> 31) && units != 0;
  if (1 + decimals + minus > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return true;
  }
  // Sixteen characters: blanks, the sign, the point in byte 15 - decimals, the decimals.
  const int point = 8 * (7 - decimals); // bit position of the point in the last eight
  const uint64_t before = (uint64_t{1} << point) - 1;
  const uint64_t last =
      (eight_digit_lanes(static_cast<uint32_t>(units)) & ~(before | (uint64_t{0xFF} << point))) |
      (blank_word & before) | (uint64_t{'.'} << point);
  u128 text = (static_cast<u128>(last) << 64) | blank_word;
  if (minus) text ^= static_cast<u128>('-' ^ ' ') << (56 + point);
  char bytes[16];
  std::memcpy(bytes, &text, 16);
  std::memcpy(out, bytes + 16 - width, static_cast<size_t>(width));
  return true;
}

} // namespace rux
