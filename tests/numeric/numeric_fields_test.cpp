// Numeric field editing: F input to the bit, F and I output to the character, and agreement with
// exact decimal and rational references over millions of values.
#include "records/numeric/numeric_fields.h"

#include "records/format.h"
#include "records/numeric/compiled_fields.h"
#include "records/record_io.h"
#include "support/in_process.h"
#include "support/numeric_reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace rux {
namespace {

// Results are compared as bit patterns: a comparison of floats would take negative zero for
// positive zero, and the tests must tell them apart.
uint32_t bits_of(float f) { return std::bit_cast<uint32_t>(f); }
float float_of(uint32_t b) { return std::bit_cast<float>(b); }
// Eight digits with leading zeros, so that failures print in the same form as the tables are
// written.
std::string hex(uint32_t b) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X", b);
  return s;
}

// The editor is given no terminator to write, only w places to fill. They start as question marks,
// so a place it leaves untouched shows in the text returned.
std::string edit_real(float x, int w, int d) {
  std::string out(static_cast<size_t>(w), '?');
  edit_real_field(x, w, d, out.data());
  return out;
}

// The third argument is the least number of digits; with 1, zero is written as 0. Other minimums
// have their own test below.
std::string edit_integer(int32_t i, int w) {
  std::string out(static_cast<size_t>(w), '?');
  edit_integer_field(i, w, 1, out.data());
  return out;
}

// The starting values are recognisable on purpose: a consumed of -1 or the bits DEADBEEF after a
// call mean that nothing was stored there.
struct ReadOutcome {
  int error = 0;
  uint32_t bits = 0xDEADBEEF; // unchanged item
  int consumed = -1;
};

// Reads one field by the general way and returns what came of it. On the way it holds the compiled
// readers to the same result, so each test that reads through this function covers both.
ReadOutcome read_text(const std::string &record, int w, int d) {
  ReadOutcome r;
  float item = float_of(0xDEADBEEF);
  r.error = read_real_text(record.data(), static_cast<int>(record.size()), w, d, item, r.consumed);
  r.bits = bits_of(item);
  // The reader compiled for the descriptor, where there is one, takes a field or leaves it to the
  // general way; what it takes it reads alike.
  for (const CompiledField &c : compiled_fields) {
    float plain = float_of(0xDEADBEEF);
    // The compiled reader is handed a pointer without a length, so a record shorter than the field
    // must be ruled out first; the order of the conditions does that. A false from the reader
    // means that it declines the field, which is no error.
    if (c.width != w || c.decimals != d || static_cast<int>(record.size()) < w ||
        !c.read(record.data(), plain))
      continue;
    // A field that a compiled reader takes must be one the general way accepts with all its w
    // places used. These messages quote the record because a caller may set its trace only after
    // this function has returned.
    EXPECT_EQ(r.error, 0) << '"' << record << '"';
    EXPECT_EQ(r.consumed, w) << '"' << record << '"';
    EXPECT_EQ(hex(bits_of(plain)), hex(r.bits)) << '"' << record << '"';
  }
  return r;
}

// ---- Input ------------------------------------------------------------------------------------

struct InputRow {
  const char *field;
  int width, decimals;
  // 0 for an accepted field; 6102 for a second point before any digit, 6103 for characters left
  // over or an exponent without digits, 6104 for a value too large.
  int error;
  // Meaningful only where error is 0; the rows with an error hold 0 here and the test does not
  // compare it.
  uint32_t bits;
  const char *why;
};

// Two rules explain most values. Without a point the last d digits are decimals, also with an
// exponent: "15E2" under F10.4 is 15 / 10^4 * 10^2 = 0.15. The text is rounded first to an 8-byte
// and then to a 4-byte real, so a few results are not the 4-byte real nearest to the text;
// rounding once would break those rows.
const InputRow input_rows[] = {
    {"   10.5000", 10, 4, 0, 0x41280000, "point given: decimals ignored"},
    {"  10.5    ", 10, 4, 0, 0x41280000, "trailing blanks are ignored, not zeros"},
    {"       105", 10, 4, 0, 0x3C2C0831, "no point: the last four digits are decimals"},
    {"1 0.5     ", 10, 4, 0, 0x41280000, "a blank inside the number is skipped"},
    {"          ", 10, 4, 0, 0x00000000, "an empty field reads zero"},
    {"   -1.5E2 ", 10, 4, 0, 0xC3160000, "E exponent"},
    {"    1.5D2 ", 10, 4, 0, 0x43160000, "D exponent"},
    {"    1.5+2 ", 10, 4, 0, 0x43160000, "a sign alone begins the exponent"},
    {"   1.5e-2 ", 10, 4, 0, 0x3C75C28F, "lower-case letter, negative exponent"},
    {"     15E2 ", 10, 4, 0, 0x3E19999A, "an exponent does not cancel the implied decimals"},
    {"3.4028E+38", 10, 4, 0, 0x7F7FFF8B, "close to the largest 4-byte real"},
    {" 1", 2, 0, 0, 0x3F800000, "F2.0 of a symmetry line"},
    {"-1", 2, 0, 0, 0xBF800000, "F2.0 negative"},
    {" 0", 2, 0, 0, 0x00000000, "F2.0 zero"},
    {"  ", 2, 0, 0, 0x00000000, "F2.0 empty"},
    {" 0.5000000", 10, 7, 0, 0x3F000000, "F10.7 with point"},
    {" 0.3333333", 10, 7, 0, 0x3EAAAAAA, "nearest to 0.3333333"},
    {"   5000000", 10, 7, 0, 0x3F000000, "F10.7 implied point"},
    {" 0.12346", 8, 5, 0, 0x3DFCD899, "F8.5 with point"},
    {"   12346", 8, 5, 0, 0x3DFCD899, "F8.5 implied point"},
    {"       -", 8, 5, 0, 0x00000000, "a sign without digits is zero"},
    {"  -0.000", 8, 5, 0, 0x00000000, "negative zero is stored as positive zero"},
    {"       E5 ", 10, 4, 0, 0x00000000, "an exponent without mantissa digits is zero"},
    {"     0-1  ", 10, 4, 0, 0xB8D1B717, "the 0 is dropped, so - is the mantissa's sign"},
    {"3.4029E+38", 10, 4, 6104, 0, "too large for a 4-byte real"},
    {"    1.5E  ", 10, 4, 6103, 0, "exponent letter without digits"},
    {"      1-  ", 10, 4, 6103, 0, "exponent sign without digits"},
    {"    1..5  ", 10, 4, 6103, 0, "second point after a digit is left over"},
    {"    1.5X  ", 10, 4, 6103, 0, "a character left over"},
    {"     ..5  ", 10, 4, 6102, 0, "second point before any digit"},
    // Further edges.
    {"    0..5  ", 10, 4, 6102, 0, "the leading 0 is dropped before the scan, so no digit"},
    {"   -..5   ", 10, 4, 6102, 0, "a sign is not a digit"},
    {"   0.0..5 ", 10, 4, 6103, 0, "zeros are digits for the second point"},
    {"    1.5e+ ", 10, 4, 6103, 0, "letter and sign without digits"},
    {"   1.5E+-2", 10, 4, 6103, 0, "one exponent sign only"},
    {"   1.5E2.0", 10, 4, 6103, 0, "a point after the exponent is left over"},
    {"     +    ", 10, 4, 0, 0x00000000, "a plus alone is zero"},
    {"     .    ", 10, 4, 0, 0x00000000, "a point alone is zero"},
    {"    -.E5  ", 10, 4, 0, 0x00000000, "no mantissa digit, with an exponent"},
    {"    -.E   ", 10, 4, 6103, 0, "no mantissa digit, exponent without digit"},
    {"       E  ", 10, 4, 6103, 0, "a lone letter needs its digit"},
    {"        X ", 10, 4, 6103, 0, "a letter that begins no exponent"},
    {"   1.5d+2 ", 10, 4, 0, 0x43160000, "lower-case d"},
    {"  1.5E0002", 10, 4, 0, 0x43160000, "exponent digits with leading zeros"},
    {" 1.5E99999", 10, 4, 6104, 0, "a huge exponent overflows"},
    {"1.5E-99999", 10, 4, 0, 0x00000000, "a hugely negative exponent gives zero"},
    {"    -1E-99", 10, 4, 0, 0x00000000, "underflow to zero is positive zero"},
    {"\t\t10.5\t   ", 10, 4, 0, 0x41280000, "tabs are skipped like blanks"},
    {"0 0 0 1", 7, 4, 0, 0x38D1B717, "zeros before anything kept are dropped, with blanks"},
    {"1 0 0 0", 7, 4, 0, 0x3DCCCCCD, "zeros after a kept digit count: 1000 / 10^4"},
    {"      -0.5", 10, 4, 0, 0xBF000000, "a 0 after the sign is kept"},
    {"+.25", 4, 2, 0, 0x3E800000, "plus sign and fraction only"},
    {"      1E38", 10, 4, 0, 0x77F684DF, "1E38 with its four implied decimals is 1E34"},
    // The layouts the compiled readers take in one word, and their neighbours.
    {"  .46970", 8, 5, 0, 0x3EF07C85, "a blank before the point"},
    {" -.06053", 8, 5, 0, 0xBD77EE4E, "a minus before the point"},
    {" +.06053", 8, 5, 0, 0x3D77EE4E, "a plus before the point"},
    {" 9.99999", 8, 5, 0, 0x411FFFF6, "a digit before the point"},
    {" -.00000", 8, 5, 0, 0x00000000, "a negative zero of that layout is positive zero"},
    {"-0.06053", 8, 5, 0, 0xBD77EE4E, "a sign before the digit before the point"},
    {"  .4697 ", 8, 5, 0, 0x3EF07C85, "a blank in the last decimal place is ignored"},
    {"  .46 70", 8, 5, 0, 0x3EEF1AA0, "a blank among the decimals is skipped"},
    {" x.46970", 8, 5, 6103, 0, "a letter before the point"},
    {"  .4697:", 8, 5, 6103, 0, "the character after 9 is no digit"},
    {"  .4697/", 8, 5, 6103, 0, "nor the one before 0"},
    {"  .4697\xB9", 8, 5, 6103, 0, "a 9 with the top bit set is no digit"},
    {" \xAD.46970", 8, 5, 6103, 0, "nor a minus with the top bit set a sign"},
    {"   .469700", 10, 6, 0, 0x3EF07C85, "F10.6: a blank before the point"},
    {"  -.060530", 10, 6, 0, 0xBD77EE4E, "F10.6: a minus before the point"},
    {"  1.000000", 10, 6, 0, 0x3F800000, "F10.6: a digit before the point"},
    {" -1.000000", 10, 6, 0, 0xBF800000, "F10.6: a sign two places before the point"},
    {"x  .469700", 10, 6, 6103, 0, "F10.6: a letter in the first place"},
    {" 1 .469700", 10, 6, 0, 0x3FBC1F21, "F10.6: a blank between the digit and the point"},
    {" *.469700", 10, 6, 6103, 0, "F10.6: an asterisk before the point, as in a field too narrow"},
    {" *.46970", 8, 5, 6103, 0, "F8.5: the same"},
    {"*.46970", 7, 5, 6103, 0, "an asterisk in the first place"},
    {"3.4028234663852886E38", 21, 0, 0, 0x7F7FFFFF, "the largest 4-byte real"},
    {"3.40282347E38", 13, 0, 6104, 0, "above the limit, though a 4-byte real would round down"},
    {"3.402823466385289E38", 20, 0, 0, 0x7F7FFFFF, "the limit itself is accepted"},
    {"3.4028234663852891E38", 21, 0, 0, 0x7F7FFFFF, "rounds to the limit itself"},
    {"3.4028234663852892E38", 21, 0, 6104, 0, "rounds to the 8-byte real above the limit"},
    {"3.40282356779733661E38", 22, 0, 6104, 0, "would round to infinity as a 4-byte real"},
    {"1.00000005960464478", 19, 0, 0, 0x3F800000,
     "first to 8 bytes (a tie for 4 bytes), then even: not 3F800001"},
    {"1.0000001788139343", 18, 0, 0, 0x3F800002, "4-byte tie between 1+2^-23 and 1+2^-22: even"},
    {"1.175494350822287508E-38", 24, 0, 0, 0x00800000, "the smallest normal 4-byte real"},
    {"123456789012345678999", 21, 0, 0, 0x60D629D4,
     "digits beyond the 18th count for the magnitude"},
    {"92233720368547758081", 20, 0, 0, 0x60A00000,
     "twenty digits: 5 * 2^64 + 1, which a mantissa of 64 bits would hold as 1"},
    {"  92233720368547758081", 22, 0, 0, 0x60A00000, "the same after blanks"},
    {"0.1234567890123456789", 21, 0, 0, 0x3DFCD6EA, "18 significant digits after leading zeros"},
    {"12345678", 8, 8, 0, 0x3DFCD6E9, "as many decimals as places: no place is left for a point"},
    {".1234567", 8, 8, 0, 0x3DFCD6DE, "the same width with its point in the first place"},
    {"4503600432676863.5", 18, 0, 0, 0x59800002,
     "an 8-byte tie (to 4503600432676864), then a 4-byte tie (to even): 4503600701112320, not "
     "the nearest 4-byte real 4503600164241408"},
    {" 4503600432676863.5", 19, 0, 0, 0x59800002, "the same with a blank before it"},
    {"45036004326768635E-1", 20, 0, 0, 0x59800002, "the same with an exponent"},
    {"-4503600432676863.5", 19, 0, 0, 0xD9800002, "the same negative"},
};

TEST(ReadRealField, Table) {
  for (const InputRow &row : input_rows) {
    const ReadOutcome r = read_text(row.field, row.width, row.decimals);
    SCOPED_TRACE(std::string("\"") + row.field + "\" F" + std::to_string(row.width) + "." +
                 std::to_string(row.decimals) + ": " + row.why);
    EXPECT_EQ(r.error, row.error);
    // A refused field is checked only for its code and the untouched item; how many characters it
    // used up is left open.
    if (row.error == 0) {
      EXPECT_EQ(hex(r.bits), hex(row.bits));
      EXPECT_EQ(r.consumed, row.width);
    } else {
      EXPECT_EQ(hex(r.bits), "DEADBEEF") << "nothing is stored on an error";
    }
  }
}

struct GatherRow {
  const char *record;
  int width;
  uint32_t bits;
  // Characters the field used up in the record, which is where the next field begins: a comma is
  // counted, a line end is not.
  int consumed;
  const char *why;
};

// In "  1 , 7" the two blanks, the 1, the blank and the comma make 5 characters used. In "  1.5\n
// 2.0" the field ends before the line end, also after 5. A record that merely stops is different:
// "   1.5" has 6 characters, yet all 10 places count as used.
const GatherRow gather_rows[] = {
    {"1,5", 10, 0x38D1B717, 2, "a comma ends the field and is consumed: 1 is 0.0001 under F10.4"},
    {",", 10, 0x00000000, 1, "a comma alone: empty field"},
    {"  1.5\n 2.0", 10, 0x3FC00000, 5, "the line end ends the field and stays"},
    {"  1.5\r\n", 10, 0x3FC00000, 5, "a CR is a line end too"},
    {"\n12345", 10, 0x00000000, 0, "at the line end every field is empty"},
    {"   1.5", 10, 0x3FC00000, 10, "beyond an internal record: blanks, all w positions used"},
    {"12.5xxxxxxxxx", 4, 0x41480000, 4, "only w characters are taken"},
    {"  1 , 7", 10, 0x38D1B717, 5, "blanks before the comma are used up too"},
};

TEST(ReadRealField, FieldEnds) {
  for (const GatherRow &row : gather_rows) {
    SCOPED_TRACE(row.why);
    const ReadOutcome r = read_text(row.record, row.width, 4);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(hex(r.bits), hex(row.bits));
    EXPECT_EQ(r.consumed, row.consumed);
  }
}

TEST(ReadRealField, CommaStartsTheNextField) {
  const std::string record = "1,5       ";
  float a = -1, b = -1;
  int used = 0, used2 = 0;
  // An assertion that stops the test, because the second read starts at the offset this one
  // returns. The first field uses "1," and gives 2, so the second has the 8 characters from the 5
  // on.
  ASSERT_EQ(read_real_text(record.data(), 10, 10, 4, a, used), 0);
  ASSERT_EQ(read_real_text(record.data() + used, 10 - used, 10, 4, b, used2), 0);
  EXPECT_EQ(hex(bits_of(a)), "38D1B717");
  EXPECT_EQ(hex(bits_of(b)), "3A03126F") << "the second field begins at the 5: 0.0005";
}

// The limit is 100 characters after blanks and leading zeros are dropped, with sign and point
// counted: a point and 99 digits pass, and so do a minus, a point and 98 digits; one digit more is
// refused with 6103. The 31 characters put in front make 131, still within the width of 132.
TEST(ReadRealField, KeptTextLongerThanAHundredCharacters) {
  const std::string hundred = std::string(1, '.').append(99, '7');
  EXPECT_EQ(read_text(hundred, 132, 0).error, 0);
  EXPECT_EQ(read_text("-." + std::string(98, '7'), 132, 0).error, 0);
  EXPECT_EQ(read_text(hundred + "7", 132, 0).error, 6103);
  EXPECT_EQ(read_text(std::string(31, '0') + hundred, 132, 0).error, 0)
      << "dropped leading zeros do not count";
  EXPECT_EQ(read_text(std::string(31, ' ') + hundred, 132, 0).error, 0) << "nor do blanks";
}

struct ScanRow {
  const char *text; // kept text, as the scan receives it
  int decimals;
  int error;
  double value;
  // Overflow is reported apart from error, which stays 0: the scan returns infinity with this flag
  // set, and it is the field reader that turns a value too large into 6104.
  bool overflow;
  const char *why;
};

// Only 18 significant digits count. In 18014398509481986.01 the final 1 is the 19th and is cut,
// which leaves an exact tie between ...984 and ...988 that goes to the even ...984. In
// 18014398509481986.1 the 1 is the 18th, so the value lies above the tie and becomes ...988.
const ScanRow scan_rows[] = {
    {"9007199254740993", 0, 0, 9007199254740992.0, false, "8-byte tie: to even"},
    {"9007199254740995", 0, 0, 9007199254740996.0, false, "8-byte tie: to even, upwards"},
    {"17976931348623157E292", 0, 0, 1.7976931348623157e308, false, "the largest 8-byte real"},
    {"17976931348623158E292", 0, 0, 1.7976931348623157e308, false, "below its half unit"},
    {"17976931348623159E292", 0, 0, INFINITY, true, "at and above its half unit: overflow"},
    {"1E309", 0, 0, INFINITY, true, "beyond every 8-byte real"},
    {"49406564584124654E-340", 0, 0, 4.9406564584124654e-324, false, "the smallest subnormal"},
    {"24703282292062328E-340", 0, 0, 4.9406564584124654e-324, false, "above half of it"},
    {"24703282292062327E-340", 0, 0, 0.0, false, "below half of it: zero"},
    {"22250738585072011E-324", 0, 0, 2.2250738585072009e-308, false, "subnormal boundary"},
    {"1", 346, 0, 0.0, false, "implied decimals push below the range"},
    {"123456789012345678", 0, 0, 123456789012345678.0, false, "18 digits exactly"},
    {"18014398509481986.01", 0, 0, 18014398509481984.0, false, "the 19th digit is cut: a tie"},
    {"18014398509481986.1", 0, 0, 18014398509481988.0, false, "the 18th digit still counts"},
    {"1801439850948198601E-2", 0, 0, 18014398509481984.0, false, "cut before an exponent"},
    {"", 4, 0, 0.0, false, "empty text"},
    {"1.5E", 0, 6103, 0.0, false, "exponent without digits"},
};

TEST(ScanReal, Table) {
  for (const ScanRow &row : scan_rows) {
    SCOPED_TRACE(std::string(row.text) + ": " + row.why);
    const ScanResult r = scan_real(row.text, static_cast<int>(std::strlen(row.text)), row.decimals);
    EXPECT_EQ(r.error, row.error);
    EXPECT_EQ(r.overflow, row.overflow);
    // Compared as bits, which also fixes the sign of a zero and admits no tolerance in the last
    // place.
    EXPECT_EQ(std::bit_cast<uint64_t>(r.value), std::bit_cast<uint64_t>(row.value));
  }
}

// Every decimal exponent the scan can meet, through the fast paths and the exact fallback.
TEST(ScanReal, AgreesWithExactRationalRounding) {
  // A fixed seed, as in the other random tests here, so that a failure comes back on the next run.
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 60000; ++i) {
    // At most 18 digits, because the scan cuts what follows while the reference is given the
    // digits whole; longer texts could differ without either being wrong.
    const int ndigits = 1 + static_cast<int>(rng() % 18);
    std::string digits;
    for (int k = 0; k < ndigits; ++k) digits += static_cast<char>('0' + rng() % 10);
    // The field reader drops leading zeros before it calls the scan, so an unsigned text that
    // starts with a digit starts with one from 1 to 9.
    if (digits[0] == '0') digits[0] = '1';
    // From -360 to 339, which with up to 18 digits reaches past both ends of the 8-byte range, so
    // zeros, subnormals and overflows come up as well.
    const long exp10 = static_cast<long>(rng() % 700) - 360;
    const std::string text = digits + "E" + std::to_string(exp10);
    const ScanResult r = scan_real(text.data(), static_cast<int>(text.size()), 0);
    bool overflow = false;
    const double expected = reference::decimal_to_double(digits, exp10, overflow);
    ASSERT_EQ(r.error, 0) << text;
    ASSERT_EQ(r.overflow, overflow) << text;
    ASSERT_EQ(std::bit_cast<uint64_t>(r.value), std::bit_cast<uint64_t>(expected)) << text;
  }
}

// Mantissas next to 8-byte midpoints, where a 128-bit estimate cannot decide alone.
TEST(ScanReal, MidpointsOfEightByteReals) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 3000; ++i) {
    // A double's midpoint m * 2^e, e >= 0, written exactly in decimal, then nudged by one in its
    // 18th digit.
    const uint64_t m = ((rng() | (uint64_t{1} << 53)) & ((uint64_t{1} << 54) - 1)) | 1;
    // The mantissa is odd and has exactly 54 bits, one more than an 8-byte real holds, so it lies
    // halfway between two of them, as 2^53 + 1 does between 2^53 and 2^53 + 2. A shift by at most
    // 7 keeps it a midpoint and below 2^61, so nothing is lost from the 64 bits.
    const int e = static_cast<int>(rng() % 8);
    const unsigned long long exact = static_cast<unsigned long long>(m) << e;
    std::string digits = std::to_string(exact);
    for (const long nudge : {-1L, 0L, 1L}) {
      // The nudge -1 becomes the largest unsigned value, and the addition wraps round to exact -
      // 1, as unsigned arithmetic guarantees.
      const unsigned long long n = exact + static_cast<unsigned long long>(nudge);
      const std::string text = std::to_string(n);
      // A 19th digit would be cut by the scan but not by the reference, so such numbers are left
      // out.
      if (text.size() > 18) continue;
      const ScanResult r = scan_real(text.data(), static_cast<int>(text.size()), 0);
      bool overflow = false;
      const double expected = reference::decimal_to_double(text, 0, overflow);
      ASSERT_EQ(std::bit_cast<uint64_t>(r.value), std::bit_cast<uint64_t>(expected)) << text;
    }
  }
}

TEST(ReadRealField, RandomLayoutsAgreeWithExactReference) {
  std::mt19937_64 rng(424242);
  int errors = 0, values = 0;
  for (int i = 0; i < 150000; ++i) {
    // The reference builds the record together with the error, the bits and the count of
    // characters it expects, so a case can be a refusal as well as a value.
    reference::InputCase c = reference::random_input_case(rng);
    const ReadOutcome r = read_text(c.record, c.width, c.decimals);
    ASSERT_EQ(r.error, c.error) << c.describe();
    if (c.error == 0) {
      ASSERT_EQ(hex(r.bits), hex(c.bits)) << c.describe();
      ASSERT_EQ(r.consumed, c.consumed) << c.describe();
      ++values;
    } else {
      ++errors;
    }
  }
  // These floors guard the test itself: were the generator to drift towards only good or only bad
  // fields, the loop would still pass but prove little.
  EXPECT_GT(errors, 10000);
  EXPECT_GT(values, 100000);
}

// Fields with the point where the descriptor puts it, the way F fields are usually written:
// blanks, a sign, digits before the point, digits in every decimal place; now and then one
// character of them spoilt (a blank, a letter, a second sign), which the general rules decide.
TEST(ReadRealField, PointedFieldsAgreeWithExactReference) {
  std::mt19937_64 rng(7031);
  int spoilt = 0;
  for (int i = 0; i < 200000; ++i) {
    // Half of them under the descriptors with compiled readers.
    const CompiledField &compiled = compiled_fields[rng() % std::size(compiled_fields)];
    // Narrow descriptors are left to the other branch, which draws widths from 8 to 16; a field of
    // the compiled kind is therefore used in somewhat fewer than half the cases if such
    // descriptors are in the list.
    const bool own = compiled.width >= 8 && rng() % 2;
    const int width = own ? compiled.width : 8 + static_cast<int>(rng() % 9);
    const int decimals =
        own ? compiled.decimals : 1 + static_cast<int>(rng() % (width - 1 < 8 ? width - 1 : 8));
    // The point's index in the field, counted from 0: 8 - 5 - 1 = 2 for F8.5, as in "  .46970".
    // The decimals drawn above stop at width - 1, so it does not fall below 0, and at 0 the field
    // has no room for a sign or a digit before the point.
    const int point = width - decimals - 1;
    std::string field(static_cast<size_t>(width), ' ');
    field[static_cast<size_t>(point)] = '.';
    std::string digits;
    const int whole_digits = point == 0 ? 0 : static_cast<int>(rng() % (point + 1));
    // A sign needs a free place to the left of the digits; when they reach the start of the field
    // there is none, and the index used below for the sign would be -1.
    const bool sign = whole_digits < point && rng() % 3 == 0;
    const bool negative = sign && rng() % 2;
    for (int k = 0; k < whole_digits; ++k) {
      const char c = static_cast<char>('0' + rng() % 10);
      field[static_cast<size_t>(point - whole_digits + k)] = c;
      digits += c;
    }
    if (sign) field[static_cast<size_t>(point - whole_digits - 1)] = negative ? '-' : '+';
    for (int k = 0; k < decimals; ++k) {
      // The first, fourth and seventh decimals are drawn from 0 and 1 only, which makes zeros
      // frequent, above all directly after the point.
      const char c = static_cast<char>('0' + rng() % (k % 3 ? 10 : 2));
      field[static_cast<size_t>(point + 1 + k)] = c;
      digits += c;
    }
    const bool spoil = rng() % 8 == 0;
    if (spoil) {
      // Besides a blank, a letter, a sign and a second point, these are the characters next to the
      // digits on either side, and two with the top bit set, which a test of several characters at
      // once could take for something else.
      static constexpr char odd[] = {' ', 'x', '-', '.', '/', ':', '\x80', '\xFF'};
      field[rng() % static_cast<size_t>(width)] = odd[rng() % sizeof odd];
      ++spoilt;
    }
    const ReadOutcome r = read_text(field, width, decimals);
    if (spoil) {
      // The general rules decide; the same field through the gathered way must agree.
      char kept[max_numeric_text + 1];
      // Gathers the field as the reader does: blanks go, and zeros go as long as nothing has been
      // kept. "  0.05" leaves ".05", while the zeros of "1.00" stay because the 1 is already
      // there.
      int count = 0;
      for (char c : field)
        if (c != ' ' && !(c == '0' && count == 0)) kept[count++] = c;
      float item = float_of(0xDEADBEEF);
      const ScanResult sr = scan_real(kept, count, decimals);
      // Overflow needs no test of its own: the scan then returns infinity, which is above the
      // limit, and the field must be refused. The limit is applied to the 8-byte value, before it
      // is narrowed.
      if (sr.error == 0 && std::fabs(sr.value) <= max_real_input) {
        item = static_cast<float>(sr.value);
        ASSERT_EQ(r.error, 0) << '"' << field << '"';
        // Narrowing can leave a negative zero, from "-.00000" for instance, but the reader stores
        // positive zero; the comparison with 0 holds for both and replaces either by +0.
        ASSERT_EQ(hex(r.bits), hex(bits_of(item == 0 ? 0.0f : item))) << '"' << field << '"';
      } else {
        // Only that the field is refused is checked; which code it gets is the matter of the
        // tables above.
        ASSERT_NE(r.error, 0) << '"' << field << '"';
      }
      continue;
    }
    bool overflow = false;
    const double value =
        reference::decimal_to_double(digits.empty() ? "0" : digits, -decimals, overflow);
    // A zero is set directly to the bits of positive zero, and the sign bit is added below only to
    // other values, so " -.00000" is expected without its sign.
    uint32_t expected = value == 0 ? 0 : reference::narrow_bits(value);
    if (negative && expected != 0) expected |= 0x80000000u;
    ASSERT_EQ(r.error, 0) << '"' << field << '"';
    ASSERT_EQ(hex(r.bits), hex(expected)) << '"' << field << '"';
    ASSERT_EQ(r.consumed, width) << '"' << field << '"';
  }
  // One field in eight is spoilt, about 25000 of 200000, so this floor leaves room for chance and
  // still notices when the branch is hardly taken.
  EXPECT_GT(spoilt, 20000);
}

// ---- Output -----------------------------------------------------------------------------------

struct OutputRow {
  // Given as bits, so the row names one exact 4-byte real; many rows differ from their neighbour
  // in the last bit only.
  uint32_t bits;
  int width, decimals;
  const char *text;
  const char *why;
};

// The value is first cut to seven significant digits, rounded half up, and zeros fill the rest:
// 16777216 becomes 1677722 and a 0, written 16777220. A value below 1 has no 0 before the point
// unless d = 0, and a sign goes when all written digits are zero. What is too long for the width
// becomes asterisks.
const OutputRow output_rows[] = {
    {0x3F000000, 10, 4, "     .5000", "no digit before the point below 1"},
    {0x00000000, 10, 4, "     .0000", "zero"},
    {0x3EAAAAAB, 15, 9, "     .333333300", "seven significant digits, then zeros"},
    {0x3EAAAAAA, 15, 9, "     .333333300", "the neighbour below 1/3 writes alike"},
    {0x3F2AAAAB, 15, 9, "     .666666700", "half up at the seventh digit"},
    {0x3F2AAAAB, 10, 8, " .66666670", "F10.8"},
    {0x3EAAAAAB, 10, 8, " .33333330", "F10.8"},
    {0x3F000000, 10, 8, " .50000000", "F10.8"},
    {0x00000000, 10, 8, " .00000000", "F10.8 zero"},
    {0x3F800000, 3, 0, " 1.", "F3.0"},
    {0xBF800000, 3, 0, "-1.", "F3.0 negative fills the field"},
    {0x00000000, 3, 0, " 0.", "zero under d = 0 keeps its 0"},
    {0x3F000000, 3, 0, " 1.", "0.5 rounds up"},
    {0x40200000, 3, 0, " 3.", "2.5 rounds half up, not to even"},
    {0xBECCCCCD, 3, 0, " 0.", "-0.4 rounds to zero and loses its sign"},
    {0x40600000, 10, 2, "      3.50", "F10.2"},
    {0x40000000, 10, 2, "      2.00", "F10.2"},
    {0x42B40000, 10, 6, " 90.000000", "F10.6"},
    {0x42F00000, 10, 6, "120.000000", "exactly fills the field"},
    {0x42DAF0A4, 10, 6, "109.470000", "nearest to 109.47"},
    {0x447A0000, 10, 6, "**********", "1000 does not fit"},
    {0x3DFCD680, 10, 6, "   .123456", "nearest to 0.123456"},
    {0x3DFCD899, 10, 6, "   .123460", "nearest to 0.12346"},
    {0xBE800000, 10, 6, "  -.250000", "negative below 1"},
    {0x3A9D4952, 6, 5, ".00120", "F6.5"},
    {0x3FC00000, 6, 5, "******", "1.5 needs 7 characters"},
    {0xBA83126F, 6, 5, "******", "a negative value needs 7 characters"},
    {0x3F7FFFBD, 6, 5, "******", "0.999996 rounds to 1.00000"},
    {0xB827C5AC, 10, 4, "     .0000", "-0.00004 rounds to zero: no sign"},
    {0xB87BA882, 10, 4, "    -.0001", "-0.00006 rounds away from zero"},
    {0x411FFFD6, 10, 4, "   10.0000", "a carry through every digit"},
    {0x449A522B, 10, 4, " 1234.5680", "seven significant digits"},
    {0x4B800000, 10, 0, " 16777220.", "16777216: the eighth digit is written as 0"},
    {0x3E000000, 5, 2, "  .13", "0.125 rounds half up"},
    // Further edges.
    {0x80000000, 10, 4, "     .0000", "negative zero has no sign"},
    {0x80000000, 3, 0, " 0.", "negative zero under F3.0"},
    {0xBF000000, 6, 5, "******", "-0.5 under F6.5"},
    {0xB727C5AC, 6, 5, "******", "-0.00001 keeps its sign: 7 characters"},
    {std::bit_cast<uint32_t>(-4e-6f), 6, 5, ".00000", "-0.000004 rounds to zero under F6.5"},
    {0xB7A7C5AC, 6, 5, "******", "-0.00002 under F6.5 keeps its sign"},
    {0x3A83126F, 3, 0, " 0.", "a tiny value under d = 0"},
    {0x3727C5AC, 10, 4, "     .0000", "the value is below the first decimal"},
    {0x38D1B717, 10, 3, "      .000", "0.0001 below half of the last decimal"},
    {0x3A1D4952, 10, 3, "      .001", "0.0006: no digit kept, a carry gives 1"},
    {0x7F7FFFFF, 10, 2, "**********", "the largest 4-byte real"},
    {0x7F7FFFFF, 45, 2, "   340282300000000000000000000000000000000.00", "all 39 digits"},
    {0x00000001, 15, 9, "     .000000000", "the smallest subnormal"},
    {0x4479FFFF, 10, 4, "  999.9999", "just below 1000: seven digits fit"},
    {0x4479FFFF, 10, 6, "999.999900", "999.99994: the eighth digit is dropped"},
    {0x4B189680, 10, 2, "**********", "10^7 under F10.2 needs 11 characters"},
    {0x4B18967F, 10, 0, "  9999999.", "9999999 is exact"},
    {0x3F7FFFFF, 10, 8, " .99999990", "0.99999994: the eighth digit 4 does not carry"},
    {0x3F7FFFFF, 10, 6, "  1.000000", "the same with six decimals carries to 1"},
    // The limits of the compiled editors' short ways.
    {0x3F7FFFF7, 10, 6, "   .999999", "the largest real below 1 - 0.5E-6"},
    {0x3F7FFFF8, 10, 6, "  1.000000", "the smallest real that rounds to 1 under F10.6"},
    {0xBF7FFFF7, 10, 6, "  -.999999", "the same limit negative"},
    {0xBF7FFFF8, 10, 6, " -1.000000", "the same limit negative, rounded to 1"},
    {0x411FFFFF, 10, 6, "  9.999999", "the largest real below 10"},
    {0x41200000, 10, 6, " 10.000000", "10: two digits before the point"},
    {0xC11FFFFF, 10, 6, " -9.999999", "the largest below 10, negative"},
    {0xB50637BD, 10, 6, "   .000000", "-0.0000005 rounds to zero: no sign"},
    {0xB5210FB0, 10, 6, "  -.000001", "-0.0000006 rounds away from zero"},
    {0x3C000000, 10, 6, "   .007813", "2^-7 = 0.0078125: an exact half rounds up"},
    {0xBC000000, 10, 6, "  -.007813", "the same exact half negative"},
    {0x3C800000, 6, 5, ".01563", "2^-6 = 0.015625 under F6.5"},
    {0x3F7FFFAC, 6, 5, ".99999", "the largest real below 1 - 0.5E-5"},
    {0x3F7FFFAD, 6, 5, "******", "the smallest real that rounds to 1 under F6.5"},
    {0xBF7FFFAC, 8, 5, " -.99999", "F8.5 below the limit, negative"},
    {0x3F7FFFAD, 8, 5, " 1.00000", "F8.5 rounded to 1"},
    {0x3F7FFCB9, 10, 4, "     .9999", "the largest real below 1 - 0.5E-4"},
    {0x3F7FFCBA, 10, 4, "    1.0000", "the smallest real that rounds to 1 under F10.4"},
    {0xBF7FFCB9, 10, 4, "    -.9999", "the F10.4 limit negative"},
};

TEST(EditRealField, Table) {
  for (const OutputRow &row : output_rows) {
    SCOPED_TRACE(hex(row.bits) + " F" + std::to_string(row.width) + "." +
                 std::to_string(row.decimals) + ": " + row.why);
    EXPECT_EQ(edit_real(float_of(row.bits), row.width, row.decimals), row.text);
    // The editor compiled for the descriptor, where there is one, writes alike.
    for (const CompiledField &c : compiled_fields) {
      if (c.width != row.width || c.decimals != row.decimals) continue;
      std::string out(static_cast<size_t>(c.width), '?');
      // The compiled editor takes neither width nor decimals, so the buffer must have exactly the
      // width of its descriptor; the condition above makes sure that this is also the row's.
      c.edit(float_of(row.bits), out.data());
      EXPECT_EQ(out, row.text) << "compiled";
    }
  }
}

struct IntegerRow {
  int32_t value;
  int width;
  const char *text;
};

// The sign takes a place: -99 fills I3 and -100 no longer fits. INT32_MIN is there because its
// magnitude, 2147483648, is one more than an int32_t can hold, so an editor that simply negated
// the value would go wrong.
const IntegerRow integer_rows[] = {
    {0, 3, "  0"},
    {-1, 3, " -1"},
    {48, 3, " 48"},
    {1000, 3, "***"},
    {1, 1, "1"},
    {-1, 1, "*"},
    {999, 3, "999"},
    {-99, 3, "-99"},
    {-100, 3, "***"},
    {0, 1, "0"},
    {7, 5, "    7"},
    {INT32_MIN, 11, "-2147483648"},
    {INT32_MAX, 10, "2147483647"},
    {INT32_MIN, 10, "**********"},
};

TEST(EditIntegerField, Table) {
  for (const IntegerRow &row : integer_rows)
    EXPECT_EQ(edit_integer(row.value, row.width), row.text) << row.value << " I" << row.width;
}

TEST(EditIntegerField, MinimumDigits) {
  std::string out(6, '?');
  edit_integer_field(0, 6, 0, out.data());
  EXPECT_EQ(out, "      ") << "m = 0 writes no digit for zero";
  // The minimum counts digits without the sign: 7 is filled up to 007, the minus goes in front,
  // and blanks fill the two places left. The same buffer is used again, so the call has to write
  // the blanks itself.
  edit_integer_field(-7, 6, 3, out.data());
  EXPECT_EQ(out, "  -007");
}

TEST(PlaceNumericText, RightJustifiesOrFillsWithAsterisks) {
  // Four places without a terminator, hence the length in each comparison. The buffer is kept from
  // call to call, so the last one must replace the asterisks by blanks even though it has no text
  // to place.
  char out[4];
  place_numeric_text("12", 2, 4, out);
  EXPECT_EQ(std::string(out, 4), "  12");
  place_numeric_text("1234", 4, 4, out);
  EXPECT_EQ(std::string(out, 4), "1234");
  place_numeric_text("12345", 5, 4, out);
  EXPECT_EQ(std::string(out, 4), "****");
  place_numeric_text("", 0, 4, out);
  EXPECT_EQ(std::string(out, 4), "    ");
}

// Builds a digit string by hand, so that the rounding can be tested apart from the conversion. The
// digits stand after an imagined point: "15" with exponent 3 is 0.15 * 10^3 = 150. No terminator
// is copied; count alone says how many digits are valid.
DigitString digits_of(const char *d, int exponent, char sign = ' ') {
  DigitString s;
  s.sign = sign;
  s.count = static_cast<int>(std::strlen(d));
  std::memcpy(s.digits, d, static_cast<size_t>(s.count));
  s.exponent = exponent;
  return s;
}

struct RoundRow {
  const char *digits;
  char sign;
  int keep;
  const char *result;
  int exponent;
  // What round_digit_string returns: true when rounding up ran out at the front and left a leading
  // 1.
  bool carry;
  char result_sign;
  const char *why;
};

// With digits kept, a full carry lengthens the string and raises the exponent: 0.999 to 2 digits
// is 0.100 * 10^1. With none kept, "5" becomes "1" and the exponent stays 0, so the returned carry
// is the only sign that the 1 stands one place further left. When no digit remains, the sign goes
// too.
const RoundRow round_rows[] = {
    {"125", ' ', 2, "13", 0, false, ' ', "half up"},
    {"124999", ' ', 2, "12", 0, false, ' ', "only the first dropped digit counts"},
    {"125", '-', 2, "13", 0, false, '-', "away from zero for negatives"},
    {"999", ' ', 2, "100", 1, true, ' ', "all nines: one digit longer"},
    {"5", ' ', 0, "1", 0, true, ' ', "k = 0 rounding up: exponent stays"},
    {"4", '-', 0, "", 0, false, ' ', "k = 0 rounding down: no digit, no sign"},
    {"12", ' ', 2, "12", 0, false, ' ', "short enough: unchanged"},
    {"12", ' ', 5, "12", 0, false, ' ', "shorter: unchanged"},
    {"1999", ' ', 3, "200", 0, false, ' ', "a carry that stops"},
    {"9999999499999999", ' ', 7, "9999999", 0, false, ' ', "the eighth digit is 4"},
    {"9999999500000000", ' ', 7, "10000000", 1, true, ' ', "the eighth digit is 5"},
};

TEST(RoundDigitString, Table) {
  for (const RoundRow &row : round_rows) {
    SCOPED_TRACE(std::string(row.digits) + " to " + std::to_string(row.keep) + ": " + row.why);
    // A fresh string for each row, because the rounding changes digits, count, exponent and sign
    // in place.
    DigitString s = digits_of(row.digits, 0, row.sign);
    EXPECT_EQ(round_digit_string(s, row.keep), row.carry);
    EXPECT_EQ(std::string(s.digits, static_cast<size_t>(s.count)), row.result);
    EXPECT_EQ(s.exponent, row.exponent);
    EXPECT_EQ(s.sign, row.result_sign);
  }
}

struct DigitsRow {
  double value;
  const char *digits;
  int exponent;
  char sign;
  const char *why;
};

// At most 16 digits come out, without trailing zeros, and zero keeps a single 0 with exponent 0.
// So -150 gives 15 with exponent 3, and 1 + 2^-52 gives plain 1 because its difference from 1 lies
// beyond the 16th digit.
const DigitsRow digit_rows[] = {
    {0.0, "0", 0, ' ', "zero"},
    {-0.0, "0", 0, ' ', "negative zero"},
    {0.5, "5", 0, ' ', "trailing zeros removed"},
    {-150.0, "15", 3, '-', "exponent counts digits before the point"},
    {1.0, "1", 1, ' ', "1 is 0.1 * 10^1"},
    {static_cast<double>(0.1f), "1000000014901161", 0, ' ', "0.100000001490116119..."},
    {static_cast<double>(1.0f / 3), "3333333432674408", 0, ' ', "0.333333343267440795...: up"},
    {1 + 0x1p-52, "1", 1, ' ', "1.000000000000000222...: 16 digits give 1"},
    {9007199254740991.0, "9007199254740991", 16, ' ', "16 digits exactly"},
    {0.99999999999999989, "9999999999999999", 0, ' ', "the largest 8-byte real below 1"},
    {std::bit_cast<double>(uint64_t{0x44EA784379D99DB4}), "1", 25, ' ',
     "just below 10^24 but at or above the bound times 10^24: one place more"},
    {std::bit_cast<double>(uint64_t{0x44EA784379D99DB5}), "1", 25, ' ', "10^24 rounded up"},
    {static_cast<double>(std::bit_cast<float>(0x7F7FFFFFu)), "3402823466385289", 39, ' ',
     "the largest 4-byte real"},
    {static_cast<double>(std::bit_cast<float>(0x00000001u)), "1401298464324817", -44, ' ',
     "the smallest 4-byte subnormal"},
    {5e-324, "4940656458412465", -323, ' ', "the smallest 8-byte subnormal"},
    {1.7976931348623157e308, "1797693134862316", 309, ' ', "the largest 8-byte real"},
    {0x1.51eaae5f237c0p-24, "786773681640625", -7, ' ',
     "7.86773681640624950018...e-8: the remainder beyond the 16th digit is 0.50018 of its "
     "unit, which the added 922/2^64 carries up"},
    {5e43, "5", 44, ' ', "50000000000000004410...: far beyond the 16th digit, truncated"},
};

TEST(RealToDigits, Table) {
  for (const DigitsRow &row : digit_rows) {
    SCOPED_TRACE(row.why);
    const DigitString s = real_to_digits(row.value);
    EXPECT_EQ(std::string(s.digits, static_cast<size_t>(s.count)), row.digits);
    EXPECT_EQ(s.exponent, row.exponent);
    EXPECT_EQ(s.sign, row.sign);
  }
}

// ---- Output against the exact decimal expansion ------------------------------------------------

struct Descriptor {
  int width, decimals;
};
// Only the general editor is run through this list; the descriptors with compiled editors are
// taken from compiled_fields, so one added there is tested without a change here.
constexpr Descriptor output_descriptors[] = {{10, 2}, {10, 4}, {10, 6}, {6, 5},
                                             {10, 8}, {15, 9}, {3, 0}};

// A written field against the exact decimal expansion's; the first few differences are reported.
void check_field(float x, const reference::OutputDigits &ref, const char *way, int width,
                 int decimals, const std::string &got, int &failures) {
  const std::string expected = reference::fixed_field(ref, width, decimals);
  // The order of the conditions counts each difference but reports only the first nine; the
  // caller's counter runs on across values, and the test fails at its end if it is not 0.
  if (got != expected && ++failures < 10)
    ADD_FAILURE() << hex(bits_of(x)) << way << " F" << width << '.' << decimals << ": \"" << got
                  << "\", exact \"" << expected << '"';
}

// Holds one value to the reference in two stages: first the 16 digits and the exponent, then the
// text of each descriptor by the general and by the compiled editors.
void check_against_reference(float x, int &failures) {
  const reference::OutputDigits ref = reference::output_digits(x);
  const DigitString s = real_to_digits(static_cast<double>(x));
  // The reference gives 16 digits with their trailing zeros, while real_to_digits drops them; they
  // are removed here too, down to one digit so that zero stays "0".
  std::string want(ref.digits, 16);
  while (want.size() > 1 && want.back() == '0') want.pop_back();
  if (std::string(s.digits, static_cast<size_t>(s.count)) != want || s.exponent != ref.exponent) {
    if (++failures < 10)
      ADD_FAILURE() << hex(bits_of(x)) << ": digits " << std::string(s.digits, s.count) << " E"
                    << s.exponent << ", exact " << want << " E" << ref.exponent;
    // With wrong digits the fields would mostly differ as well, so the value is counted once and
    // its fields are passed over.
    return;
  }
  for (const Descriptor &d : output_descriptors)
    check_field(x, ref, "", d.width, d.decimals, edit_real(x, d.width, d.decimals), failures);
  for (const CompiledField &c : compiled_fields) {
    std::string got(static_cast<size_t>(c.width), '?');
    c.edit(x, got.data());
    check_field(x, ref, " compiled", c.width, c.decimals, got, failures);
  }
}

// Rounds in the reader's two steps, to 8 and then to 4 bytes. The overflow flag is dropped because
// the points built below stay far inside the 4-byte range.
float nearest_float(const std::string &digits, long exp10) {
  bool overflow = false;
  return float_of(reference::narrow_bits(reference::decimal_to_double(digits, exp10, overflow)));
}

TEST(EditRealField, RandomRealsAgreeWithExactDecimalExpansion) {
  std::mt19937_64 rng(99);
  int failures = 0;
  for (int i = 0; i < 1200000; ++i) {
    uint32_t b = static_cast<uint32_t>(rng());
    // Every second value keeps its sign and fraction but gets an exponent that puts it between
    // 2^-31 and 2^17, where the fields show digits; among plain random bits most would come out as
    // zeros or asterisks.
    if (i % 2) b = (b & 0x807FFFFF) | ((0x60 + static_cast<uint32_t>(rng() % 0x30)) << 23);
    const float x = float_of(b);
    // Infinities and NaNs have no decimal expansion to compare with.
    if (!std::isfinite(x)) continue;
    check_against_reference(x, failures);
  }
  EXPECT_EQ(failures, 0);
}

// The neighbourhoods of every value where an output field changes: decimal halves at the last
// written decimal and at the seventh significant digit, the carries of all-nine digits, the
// asterisk limits, and the powers of ten where the exponent steps.
TEST(EditRealField, RoundingBoundariesAgreeWithExactDecimalExpansion) {
  std::vector<std::pair<std::string, long>> points; // digits * 10^exp10
  std::mt19937_64 rng(5);
  for (int k = 1; k <= 8; ++k) {
    for (long e = -14; e <= 12; ++e) {
      // j.5 and 99..9.5 with k digits, at every scale.
      points.push_back({std::string(static_cast<size_t>(k), '9') + "5", e - 1});
      // The powers of ten, as a 1 and k - 1 zeros; their lower neighbours have one digit fewer
      // before the point, which is where the exponent steps.
      points.push_back({std::string(1, '1').append(static_cast<size_t>(k - 1), '0'), e});
      for (int r = 0; r < 60; ++r) {
        std::string j;
        for (int q = 0; q < k; ++q) j += static_cast<char>('0' + rng() % 10);
        if (j[0] == '0') j[0] = '1';
        // The added 5 stands one place below the last of the k digits: "123" at e = -2 becomes
        // 1235 * 10^-3 = 1.235, halfway between 1.23 and 1.24.
        points.push_back({j + "5", e - 1});
      }
    }
  }
  for (const Descriptor &d : output_descriptors) {
    // Field limits: the largest value that fits, positive and negative, and the zero limit.
    const int room = d.width - 1 - d.decimals;
    // A positive value may use all the places before the point, a negative one has one fewer
    // because of its sign, so both limits are taken. F10.2 has 7 places: 9999999.995 and
    // 999999.995 are the points. F6.5 has none, so only 0.999995 is left.
    for (int r = room - 1; r <= room; ++r)
      if (r >= 0)
        points.push_back(
            {std::string(static_cast<size_t>(r + d.decimals), '9') + "5", -d.decimals - 1});
    // Half a unit of the last decimal, 0.005 for two decimals: below it the field shows only zeros
    // and a negative value loses its sign.
    points.push_back({"5", -d.decimals - 1});
  }
  int failures = 0;
  long checked = 0;
  for (const auto &[digits, exp10] : points) {
    const uint32_t centre = bits_of(nearest_float(digits, exp10));
    for (int delta = -4; delta <= 4; ++delta) {
      // Neighbouring reals of one sign have consecutive bit patterns, so adding to the bits steps
      // through the four reals on either side of the point; a negative step wraps round correctly
      // in unsigned arithmetic.
      const uint32_t b = centre + static_cast<uint32_t>(delta);
      // With the sign bit masked off, patterns from 7F800000 on are infinity and NaN.
      if ((b & 0x7FFFFFFF) >= 0x7F800000) continue;
      check_against_reference(float_of(b), failures);
      check_against_reference(-float_of(b), failures);
      checked += 2;
    }
  }
  EXPECT_EQ(failures, 0);
  // Some 13400 points with nine neighbours each and both signs come to about 241000 checks, so the
  // floor fails if a good part of the points is lost.
  EXPECT_GT(checked, 200000);
}

// Fields outside the system's descriptors, on both sides of the limits where the writing takes
// its shorter way (9 decimals, 17 columns, values up to 2^64): the same text as the exact
// decimal expansion gives.
TEST(EditRealField, OtherDescriptorsAgreeWithExactDecimalExpansion) {
  constexpr Descriptor others[] = {{1, 0},   {2, 0},  {5, 2},  {8, 7},  {9, 9},  {10, 0}, {10, 10},
                                   {12, 11}, {16, 0}, {17, 9}, {17, 3}, {18, 9}, {20, 2}, {24, 12}};
  std::mt19937_64 rng(41);
  int failures = 0;
  for (int i = 0; i < 300000; ++i) {
    uint32_t b = static_cast<uint32_t>(rng());
    // Three values in four get a magnitude between 2^-47 and 2^33; the fourth keeps its random
    // exponent, and these are the ones that go beyond 2^64.
    if (i % 4) b = (b & 0x807FFFFF) | ((0x50 + static_cast<uint32_t>(rng() % 0x50)) << 23);
    const float x = float_of(b);
    if (!std::isfinite(x)) continue;
    // The expansion depends on the value alone, so it is made once and shared by all the
    // descriptors.
    const reference::OutputDigits ref = reference::output_digits(x);
    for (const Descriptor &d : others)
      check_field(x, ref, "", d.width, d.decimals, edit_real(x, d.width, d.decimals), failures);
  }
  EXPECT_EQ(failures, 0);
}

// Remainders beyond the 16th digit between one half and 0.50018 round down; just above, up.
TEST(RealToDigits, RemaindersNearTheSixteenthDigitThreshold) {
  // In units of the 16th digit. The conversion adds slightly less than one half before it cuts, so
  // a remainder has to exceed one half by a little before the digit goes up.
  const double threshold = reference::digit16_threshold();
  EXPECT_NEAR(threshold, 0.50018, 0.00001);
  std::mt19937_64 rng(3);
  int below = 0, above = 0, failures = 0;
  // Remainders in the two narrow bands are rare, so values are drawn until fifty of each are
  // found, with a fixed bound so that the loop ends in any case.
  for (int i = 0; i < 3000000 && (below < 50 || above < 50); ++i) {
    const float x = float_of((static_cast<uint32_t>(rng()) & 0x007FFFFF) |
                             ((0x70 + static_cast<uint32_t>(rng() % 0x18)) << 23));
    const reference::OutputDigits ref = reference::output_digits(x);
    // The margin of 1e-9 leaves out remainders so close to the threshold that comparing them as
    // 8-byte reals might put them on the wrong side.
    const bool in_gap = ref.remainder >= 0.5 && ref.remainder < threshold - 1e-9;
    const bool just_above = ref.remainder > threshold + 1e-9 && ref.remainder < 0.5005;
    if (!in_gap && !just_above) continue;
    (in_gap ? below : above) += 1;
    // First the reference itself is held to the rule, raising the digit above the threshold and
    // not in the gap; only then does its verdict on the converted digits mean anything.
    EXPECT_EQ(ref.raised, just_above);
    check_against_reference(x, failures);
  }
  // Both sides must really have been met, or the comparison would have passed without testing the
  // threshold.
  EXPECT_GT(below, 10);
  EXPECT_GT(above, 10);
  EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace rux
