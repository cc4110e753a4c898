// Decimal text of CIF numbers, rounded and edited for fixed-column fields.
#include "cif_import/decimal.h"

#include <cstdlib>
#include <cstring>

namespace cif2rux {

namespace {

// A plain range test, which unlike std::isdigit does not depend on the locale and may be given a
// negative char, as a byte above 127 can be.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Reads left to right with i at the next unread character; each optional part moves i on, and
// anything left at the end makes the text unreadable. "-1.250(3)" gives negative digits 1250 with
// exponent -3, and an uncertainty of 3 with the same exponent, which is 0.003.
std::optional<Measured> parse_measured(std::string_view text) {
  Measured m;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) m.value.negative = text[i++] == '-';
  int after_point = 0;
  bool point = false;
  size_t digit_count = 0;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      m.value.digits += text[i];
      ++digit_count;
      if (point) ++after_point;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // An empty text, a lone sign and the CIF nulls "?" and "." end here, since a point alone is no
  // number.
  if (digit_count == 0) return std::nullopt;
  int exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    size_t start = i;
    while (i < text.size() && is_digit(text[i])) {
      // Growth stops at 10000 or more, so 99999 is the largest exponent reached and the int cannot
      // overflow; the loop still has to pass the remaining digits.
      if (exponent < 10000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    if (negative) exponent = -exponent;
  }
  m.value.exponent = exponent - after_point;
  if (i < text.size() && text[i] == '(') {
    size_t start = ++i;
    while (i < text.size() && is_digit(text[i])) m.uncertainty.digits += text[i++];
    if (i == start || i >= text.size() || text[i] != ')') return std::nullopt;
    ++i;
    // The uncertainty counts in units of the value's last digit: 12.34(5) means 5 × 10^-2.
    m.uncertainty.exponent = m.value.exponent;
  }
  if (i != text.size()) return std::nullopt;
  return m;
}

double approximate(const Measured &m) {
  // At most 15 digits are a whole number that a double holds exactly, and so is every power of
  // ten up to 10^22: one product or quotient of the two, rounded once, is the nearest double,
  // as strtod gives it. Anything else goes through strtod.
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const std::string &digits = m.value.digits;
  const int exponent = m.value.exponent;
  if (digits.size() <= 15 && exponent >= -22 && exponent <= 22) {
    int64_t units = 0;
    for (char c : digits) units = units * 10 + (c - '0');
    const double whole = static_cast<double>(units);
    const double v = exponent >= 0 ? whole * powers[exponent] : whole / powers[-exponent];
    return m.value.negative ? -v : v;
  }
  std::string text;
  text.reserve(m.value.digits.size() + 16);
  if (m.value.negative) text += '-';
  text.append(m.value.digits).append("e").append(std::to_string(m.value.exponent));
  return std::strtod(text.c_str(), nullptr);
}

std::optional<int64_t> round_to_decimals(const Decimal &d, int decimals) {
  // How far the digits move left to become units. 1.25 is 125 × 10^-2: three decimals give shift 1
  // and 1250 units, one decimal gives shift -1, keeps 12 and rounds up to 13.
  const long shift = static_cast<long>(d.exponent) + decimals;
  // Leading zeros carry nothing.
  size_t first = d.digits.find_first_not_of('0');
  // Zero of either sign, and also the empty digits of an absent uncertainty; a caller that must
  // tell those apart looks at the digits first.
  if (first == std::string::npos) return 0;
  std::string_view digits(d.digits);
  digits.remove_prefix(first);
  int64_t units = 0;
  bool round_up = false;
  if (shift >= 0) {
    if (static_cast<long>(digits.size()) + shift > 15) return std::nullopt;
    for (char c : digits) units = units * 10 + (c - '0');
    for (long k = 0; k < shift; ++k) units *= 10;
  } else {
    // May be 0 or negative. To one decimal, 0.05 keeps no digit but its 5 rounds up to 1 unit,
    // while 0.009 has kept = -1 and stays 0.
    const long kept = static_cast<long>(digits.size()) + shift;
    if (kept > 15) return std::nullopt;
    for (long k = 0; k < kept; ++k) units = units * 10 + (digits[k] - '0');
    // Half away from zero: the first dropped digit decides.
    if (kept >= 0) round_up = digits[kept] >= '5';
  }
  if (round_up) ++units;
  // Rounding up can carry into a sixteenth digit, as 999999999999999.5 does with no decimals.
  if (units >= 1000000000000000) return std::nullopt;
  return d.negative ? -units : units;
}

bool put_fixed_field(int64_t scaled, int decimals, int width, bool leading_zero, char *field) {
  const bool negative = scaled < 0;
  // Negated as unsigned, because the lowest int64_t has no positive counterpart.
  uint64_t magnitude = negative ? -static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  // Built from the right: the decimals, the point, the whole part, the sign.
  char text[40];
  int at = sizeof text;
  for (int k = 0; k < decimals; ++k, magnitude /= 10)
    text[--at] = static_cast<char>('0' + magnitude % 10);
  if (decimals > 0) text[--at] = '.';
  // With two decimals, 5 gives "0.05" or ".05"; with no decimals, a zero shows a digit only
  // through leading_zero.
  if (magnitude == 0 && leading_zero) text[--at] = '0';
  for (; magnitude > 0; magnitude /= 10) text[--at] = static_cast<char>('0' + magnitude % 10);
  if (negative) text[--at] = '-';
  const int length = static_cast<int>(sizeof text) - at;
  if (length > width) return false;
  std::memset(field, ' ', static_cast<size_t>(width - length));
  std::memcpy(field + (width - length), text + at, static_cast<size_t>(length));
  return true;
}

std::string fixed_field(int64_t scaled, int decimals, int width, bool leading_zero) {
  std::string field(static_cast<size_t>(width), ' ');
  // A field that fits has exactly `width` characters, so for a positive width the empty string can
  // only mean that it did not.
  if (!put_fixed_field(scaled, decimals, width, leading_zero, field.data())) return "";
  return field;
}

} // namespace cif2rux
