// Slow, exact references for the numeric fields: decimal expansions and rational rounding, built
// separately from the editing code so that the tests compare two different computations.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace rux::reference {

// |x| = 0.digits * 10^point exactly, for a finite nonzero 4-byte real; no leading or trailing
// zeros. The longest expansion (the smallest subnormal) has 105 significant digits.
struct ExactDecimal {
  char digits[128];
  int count = 0;
  int point = 0;
};
ExactDecimal exact_decimal(float x);

// The 16 output digits of x: those of f + 922/2^64 with f = |x| * 10^-exponent in
// [bound/10, bound), truncated; worked out in decimal from the exact expansion.
struct OutputDigits {
  bool negative = false;
  bool zero = false;
  char digits[17] = {}; // 16 digits, trailing zeros kept
  int exponent = 0;
  double remainder = 0; // f * 10^16 minus its integer part, to about 12 digits
  bool raised = false;  // the 16th digit went up
};
OutputDigits output_digits(float x);

// The same digits with the 16th digit rounded the other way (as if f were off in its last
// bits); exponent grows when that makes 10^16.
OutputDigits other_rounding(const OutputDigits &d);

// The w characters of an F(w).(d) field for those digits: the value rounded half up at the
// coarser of 10^-d and its seventh significant digit, written with d decimals.
std::string fixed_field(const OutputDigits &digits, int width, int decimals);
inline std::string fixed_field(float x, int width, int decimals) {
  return fixed_field(output_digits(x), width, decimals);
}

// The 1 - 922 * 10^16 / 2^64 threshold of the 16th digit: 0.50018...
double digit16_threshold();

// Nearest 8-byte real to digits * 10^exp10 (digits: decimal text, may be empty for zero), by
// exact rational arithmetic; overflow set when it rounds beyond the largest 8-byte real.
double decimal_to_double(const std::string &digits, long exp10, bool &overflow);

// Nearest 4-byte real of an 8-byte real, by integer rounding of its bits; ties to even.
uint32_t narrow_bits(double v);

// A random input field built from its parts, with the value or error it must read as.
struct InputCase {
  std::string record; // the field's characters (and what follows it in the record)
  int width = 10;
  int decimals = 4;
  int consumed = 0;       // record positions the field uses
  int error = 0;          // 0, 6102, 6103 or 6104
  uint32_t bits = 0;      // the 4-byte real stored when error is 0
  std::string describe(); // the case, for a failure message
};
InputCase random_input_case(std::mt19937_64 &rng);

} // namespace rux::reference
