// Numeric field editing: the text of an F field into a 4-byte real, and reals and integers into
// the text of their F and I fields, exact to the bit.
#pragma once

#include <cstdint>

namespace rux {

// Decimal form of a real on output: value = 0.d1d2d3... * 10^exponent.
struct DigitString {
  char sign = ' ';      // '-' or ' '
  char digits[17] = {}; // '0'..'9', count of them valid; no trailing zeros ("0" for zero)
  int count = 0;        // 1 to 16
  int exponent = 0;
};

// Result of scanning the kept text of one input field.
struct ScanResult {
  double value = 0.0;
  bool overflow = false; // the magnitude reached the 8-byte real's overflow threshold
  int error = 0;         // 0, 6102 or 6103
};

// Longest kept text that the scan accepts; one more character marks a field as too long.
inline constexpr int max_numeric_text = 100;

// Scans `length` characters of kept field text (blanks and leading zeros already dropped) under
// `decimals` implied decimals. Pure: never ends the run; errors come back in `error`.
ScanResult scan_real(const char *text, int length, int decimals);

// Digits of the 8-byte real v (the widened 4-byte real on output): 16 digits of the scaled value
// plus 922/2^64, truncated, trailing zeros removed.
DigitString real_to_digits(double v);

// Rounds s half up to `keep` digits (keep >= 0). Returns true when a carry made it one digit
// longer (the exponent has then grown by one).
bool round_digit_string(DigitString &s, int keep);

// Writes exactly `width` characters to out: `text` right-justified, or `width` asterisks when
// it does not fit.
void place_numeric_text(const char *text, int length, int width, char *out);

// Writes exactly `width` characters to out: x under F(width).(decimals).
void edit_real_field(float x, int width, int decimals, char *out);

// Writes exactly `width` characters to out: i under I(width).(min_digits).
void edit_integer_field(int32_t i, int width, int min_digits, char *out);

// Takes at most `width` characters of the running read statement's record through next_char(),
// keeping the significant ones in kept[0..max_numeric_text]. Returns the kept length (which is
// max_numeric_text + 1 when the field held more) and sets `consumed` to the record positions
// used (a closing comma included, a line end not).
int gather_numeric_field(int width, char *kept, int &consumed);

// Reads one F(width).(decimals) field of the running read statement into item. Returns the
// record positions consumed. A malformed or too large number ends the run through
// fail_statement() with 6102, 6103 or 6104; nothing is stored then.
int read_real_field(int width, int decimals, float &item);

} // namespace rux
