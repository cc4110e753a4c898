// Numeric field editing: the text of an F field into a 4-byte real, and reals and integers into
// the text of their F and I fields, exact to the bit. The face of the numeric layer, which
// includes nothing of the system outside records/numeric/; hot callers take the compiled short
// ways of compiled_fields.h besides.
#pragma once

#include <bit>
#include <cstdint>

namespace rux {

// The codes a field's conversion returns; the error table gives their texts.
inline constexpr int code_second_point = 6102;   // ..5: a second point before any mantissa digit
inline constexpr int code_bad_number = 6103;     // left-over character, exponent without digits
inline constexpr int code_real_too_large = 6104; // beyond the largest 4-byte real

// The widest field of any descriptor.
inline constexpr int max_field_width = 132;

// What a source of characters gives at its record's line end (a CR or LF), without moving past it.
inline constexpr int line_end_mark = -1;

// Decimal form of a real on output: value = 0.d1d2d3... * 10^exponent.
struct DigitString {
  char sign = ' ';      // '-' or ' '
  char digits[17] = {}; // '0'..'9', count of them valid; no trailing zeros ("0" for zero)
  int count = 0;        // 1 to 16 (0 after rounding to no digit at all)
  int exponent = 0;
};

// Result of scanning the kept text of one input field.
struct ScanResult {
  double value = 0.0;
  bool overflow = false; // the magnitude reached the 8-byte real's overflow threshold
  int error = 0;         // 0, code_second_point or code_bad_number
};

// Longest kept text that the scan accepts; one more character marks a field as too long.
inline constexpr int max_numeric_text = 100;

// The 8-byte real just above the largest 4-byte real (3.402823466385289E+38): anything larger
// read from a field is too large for a 4-byte real item.
inline constexpr double max_real_input = std::bit_cast<double>(uint64_t{0x47EFFFFFE0000001});

// Scans `length` characters of kept field text (blanks and leading zeros already dropped) under
// `decimals` implied decimals. Pure: never ends the run; errors come back in `error`. The value is
// the field's decimal value (its first 18 significant digits) rounded to the nearest 8-byte real.
ScanResult scan_real(const char *text, int length, int decimals);

// Digits of the 8-byte real v (the widened 4-byte real on output): 16 digits of the scaled value
// plus 922/2^64, truncated, trailing zeros removed.
DigitString real_to_digits(double v);

// Rounds s half up to `keep` digits (keep >= 0). Returns true when a carry made it one digit
// longer (the exponent has then grown by one, except for keep 0).
bool round_digit_string(DigitString &s, int keep);

// Writes exactly `width` characters to out: `text` right-justified, or `width` asterisks when
// it does not fit.
void place_numeric_text(const char *text, int length, int width, char *out);

// Writes exactly `width` characters to out: the F(width).(decimals) field of the value whose
// digit string is s, rounded to at most 7 significant digits (the long way of edit_real_field).
void edit_digit_string_field(DigitString s, int width, int decimals, char *out);

// Writes exactly `width` characters to out: x under F(width).(decimals).
void edit_real_field(float x, int width, int decimals, char *out);

// Writes exactly `width` characters to out: i under I(width).(min_digits).
void edit_integer_field(int32_t i, int width, int min_digits, char *out);

// Takes at most `width` characters through next() (line_end_mark at a line end, which it does
// not consume), keeping the significant ones in kept[0..max_numeric_text]: blanks, tabs and
// leading zeros dropped, a comma ending the field. Returns the kept length (max_numeric_text + 1
// when the field held more) and sets `consumed` to the characters used (the comma included, the
// line end not).
template <class NextChar>
int gather_numeric_field(NextChar next, int width, char *kept, int &consumed) {
  int count = 0;
  int used = 0;
  while (used < width) {
    const int c = next();
    if (c == line_end_mark) break;
    ++used;
    if (c == ',') break;
    if (c == ' ' || c == '\t') continue;
    if (c == '0' && count == 0) continue;
    if (count <= max_numeric_text) kept[count++] = static_cast<char>(c);
  }
  consumed = used;
  return count;
}

// Converts gathered text, kept[0..count) under `decimals`: returns 0 and stores the nearest 4-byte
// real into item, or returns 6102, 6103 or 6104 with item untouched. Pure; never ends the run.
int convert_numeric_text(const char *kept, int count, int decimals, float &item);

// Reads one F(width).(decimals) field from any source of characters, next() as for
// gather_numeric_field: returns 0 and stores into item, or returns 6102, 6103 or 6104 and leaves
// item alone. `consumed` receives the characters used. Never ends the run.
template <class NextChar>
int read_real_chars(NextChar next, int width, int decimals, float &item, int &consumed) {
  char kept[max_numeric_text + 1];
  const int count = gather_numeric_field(next, width, kept, consumed);
  return convert_numeric_text(kept, count, decimals, item);
}

// The same field conversion over characters in memory, read in place: the record is
// record[0..length), a CR or LF in it is its line end, and positions beyond `length` read as
// blanks. Returns 0 and stores into item, or returns 6102, 6103 or 6104 and leaves item alone.
// `consumed` receives the positions used. Pure; never ends the run.
int read_real_text(const char *record, int length, int width, int decimals, float &item,
                   int &consumed);

} // namespace rux
