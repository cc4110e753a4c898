// Numbers as the CIF writes them: decimal text with an optional standard uncertainty "(n)",
// kept as digits so that rounding to a fixed-column field is exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cif2rux {

// sign × digits × 10^exponent; digits holds no sign and no point.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

struct Measured {
  Decimal value;
  Decimal uncertainty; // digits empty when the CIF gives none
};

// Reads "[+-]digits[.digits][(e|E)[+-]digits][(digits)]" (or ".digits..."); nothing else.
std::optional<Measured> parse_measured(std::string_view text);

// The nearest 8-byte real, for comparisons that need no exactness.
double approximate(const Measured &m);

// The value in units of 10^-decimals, rounded half away from zero; empty when its magnitude
// is 10^15 units or more.
std::optional<int64_t> round_to_decimals(const Decimal &d, int decimals);

// A scaled value as field text, right-justified in `width` columns: no digit before the point
// when the magnitude is below 1 unless `leading_zero`, no sign on zero. Empty when it does not fit.
std::string fixed_field(int64_t scaled, int decimals, int width, bool leading_zero);
// The same field into `field` (`width` characters, no NUL); false, `field` untouched, when it
// does not fit. For the sites, whose fields are made by the thousand.
bool put_fixed_field(int64_t scaled, int decimals, int width, bool leading_zero, char *field);

} // namespace cif2rux
