// The input side is checked two ways against each other: the scan of the kept text and the field
// conversion over memory; plain decimal numbers are also checked against the C library's
// correctly rounded conversion. The output side is read back. The numeric fields alone: the read
// through a running record is checked by numeric_record.cpp.
#include "numeric_field.h"

#include "records/numeric/numeric_fields.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace rux::fuzz {

namespace {

// Splits a fuzz input into decimals, width and record text and puts the text through the input
// check twice, then takes its first four bytes as a real and as an integer for the output checks.
// On the input side, gather builds the kept text and the position count, scan_real reads that
// text, and read_real_text must reach the same error, count and bits straight from the record. On
// the output side the edited field is inspected as text, and a real is scanned again. Faults
// travel up as strings, the first non-empty one ending the check; bit patterns are shown in hex.
std::string hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
  return b;
}

// The kept text of a field as the numeric fields gather it, with the positions it uses.
std::string gather(std::string_view record, int width, int &consumed) {
  std::string kept;
  consumed = 0;
  for (int i = 0; i < width; ++i) {
    // Positions past the record's end count as blanks, so a short record still yields a field of
    // the full width.
    const char c = static_cast<size_t>(i) < record.size() ? record[static_cast<size_t>(i)] : ' ';
    // A line end stops the field without being counted, while the comma below is counted before it
    // stops the field.
    if (c == '\r' || c == '\n') return kept;
    ++consumed;
    if (c == ',') return kept;
    if (c == ' ' || c == '\t') continue;
    // Zeros are dropped only while nothing is kept: " 0 1,2" in width 6 keeps "1" and uses 5
    // positions, and "-05" keeps its 0.
    if (c == '0' && kept.empty()) continue;
    kept.push_back(c);
  }
  return kept;
}

// A plain decimal number (sign, digits with at most one point, an exponent after E or D) against
// strtod on its first 18 significant digits. Other texts are left to the other checks.
std::string check_against_strtod(const std::string &text, int decimals, const ScanResult &r) {
  if (text.size() > static_cast<size_t>(max_numeric_text)) return {};
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  // Stays -1 while no point has been seen. A second point ends the digit loop, and the exponent
  // letter test then leaves the text unjudged.
  long before_point = -1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      digits.push_back(c);
    else if (c == '.' && before_point < 0)
      before_point = static_cast<long>(digits.size());
    else
      break;
  }
  long exponent = 0;
  if (i < text.size()) {
    // Clearing this bit folds e and d to capitals, so one comparison serves both cases.
    const char c = static_cast<char>(text[i] & ~0x20);
    if (c != 'E' && c != 'D') return {};
    ++i;
    bool minus = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    const size_t start = i;
    // At most four exponent digits are taken, which bounds the sum; a fifth leaves i short of the
    // end and the text is not judged.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4)
      exponent = exponent * 10 + (text[i++] - '0');
    if (i == start || i != text.size()) return {};
    if (minus) exponent = -exponent;
  }
  if (digits.empty()) return {};
  if (r.error != 0) return "plain number " + text + " rejected with " + std::to_string(r.error);
  // The value is 0.DIGITS times ten to this power. "1.25E1" gives 1 + 1 = 2, so 0.125e2 is 12.5;
  // "12345" without a point and with 4 decimals gives 5 - 4 = 1, so 1.2345.
  long point = before_point >= 0 ? before_point + exponent
                                 : static_cast<long>(digits.size()) + exponent - decimals;
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  // Each leading zero removed moves the point one place left: ".005" becomes digits "5" with point
  // -2. The 18 digits kept below are thus significant ones.
  digits.erase(0, lead);
  point -= static_cast<long>(lead);
  if (digits.empty()) {
    // The sign is ignored here on purpose of the rule that zero is read as +0, even from a text
    // with a minus.
    if (r.value != 0.0 || std::signbit(r.value)) return "zero text " + text + " not read as +0";
    return {};
  }
  if (digits.size() > 18) digits.resize(18);
  const std::string decimal = "0." + digits + "e" + std::to_string(point);
  double expected = std::strtod(decimal.c_str(), nullptr);
  if (negative) expected = -expected;
  const double magnitude = std::fabs(expected);
  if (!(magnitude >= 1e-300 && magnitude <= 1e300)) return {};
  // Besides the exact value, its direct neighbour is accepted: one step from the expected double
  // towards the scanned one must land on it.
  if (r.value != expected && std::nextafter(expected, r.value) != r.value)
    return "text " + text + " scanned as " + hex(std::bit_cast<uint64_t>(r.value)) +
           ", nearest is " + hex(std::bit_cast<uint64_t>(expected));
  return {};
}

std::string check_input(std::string_view record, int width, int decimals) {
  int consumed_expected = 0;
  const std::string kept = gather(record, width, consumed_expected);
  const ScanResult scan = scan_real(kept.data(), static_cast<int>(kept.size()), decimals);
  // The scan itself may report only these two codes. A number that is too large comes back through
  // its overflow flag or its value and gets its code further down.
  if (scan.error != 0 && scan.error != code_second_point && scan.error != code_bad_number)
    return "scan gave error " + std::to_string(scan.error);
  if (kept.size() > static_cast<size_t>(max_numeric_text) && scan.error != code_bad_number)
    return "text longer than the scan allows was accepted";
  if (scan.error == 0 && !scan.overflow && !std::isfinite(scan.value))
    return "scan gave a value that is not finite without overflow";
  if (scan.error == 0 && scan.value == 0.0 && std::signbit(scan.value))
    return "scan gave a negative zero";
  if (std::string fault = check_against_strtod(kept, decimals, scan); !fault.empty()) return fault;

  int expected_error = scan.error;
  // The field conversion must turn either form of excess into code_real_too_large, but an error
  // from the scan takes precedence.
  if (expected_error == 0 && (scan.overflow || std::fabs(scan.value) > max_real_input))
    expected_error = code_real_too_large;
  const float expected_value = static_cast<float>(scan.value);

  // A marker value: after a failed conversion the item must still hold these bits.
  float in_memory = -7.0f;
  int consumed = -1;
  const int error = read_real_text(record.data(), static_cast<int>(record.size()), width, decimals,
                                   in_memory, consumed);
  if (error != expected_error)
    return "field conversion gave " + std::to_string(error) + ", the scan " +
           std::to_string(expected_error);
  // The count has to match for failed fields too, since it is compared before success is looked
  // at.
  if (consumed != consumed_expected)
    return "field used " + std::to_string(consumed) + " positions, not " +
           std::to_string(consumed_expected);
  // Below the smallest normal 4-byte real the rounding (and the sign of a zero) is the
  // conversion's own choice; only the agreement with the internal read (numeric_record.cpp) is
  // checked there.
  const bool below_normal = std::fabs(scan.value) < 1.17549435e-38;
  if (error == 0 && !below_normal &&
      std::bit_cast<uint32_t>(in_memory) != std::bit_cast<uint32_t>(expected_value))
    return "field stored " + hex(std::bit_cast<uint32_t>(in_memory)) + ", not " +
           hex(std::bit_cast<uint32_t>(expected_value));
  if (error != 0 && std::bit_cast<uint32_t>(in_memory) != std::bit_cast<uint32_t>(-7.0f))
    return "a failed field changed its item";
  return {};
}

std::string check_real_output(float x, int width, int decimals) {
  char out[160];
  // The whole buffer is filled with '#', so a write beyond the width shows up in the columns after
  // it. The widths given here end at 40, well inside 160.
  std::memset(out, '#', sizeof out);
  edit_real_field(x, width, decimals, out);
  for (int i = width; i < static_cast<int>(sizeof out); ++i)
    if (out[i] != '#') return "real output wrote past its width";
  const std::string text(out, static_cast<size_t>(width));
  // Infinities and NaN are held only to the width; the form of their field is left open.
  if (!std::isfinite(x)) return {};
  if (text.find_first_not_of('*') == std::string::npos) {
    // Asterisks only when the rounded number really needs more columns: at least one digit per
    // power of ten before the point, the point and the decimals.
    const double magnitude = std::fabs(static_cast<double>(x));
    // Digits before the point: 999.5 has a logarithm just under 3, so the floor gives 2 and the
    // count is 3. Below 1 none are needed.
    const int before =
        magnitude >= 1.0 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
    // One column is added for a minus or a rounding carry. 12.3 with 2 decimals gives 2 + 1 + 2 +
    // 1 = 6, so asterisks are a fault in width 7 but pass in width 6.
    if (before + 1 + decimals + 1 < width)
      return "asterisks for " + hex(std::bit_cast<uint32_t>(x)) + " in " + text;
    return {};
  }
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "real output is all blank";
  const std::string number = text.substr(start);
  const size_t point = number.find('.');
  if (point == std::string::npos) return "no decimal point in " + text;
  if (number.size() - point - 1 != static_cast<size_t>(decimals))
    return "wrong number of decimals in " + text;
  const size_t digits_from = number[0] == '-' ? 1 : 0;
  for (size_t i = digits_from; i < number.size(); ++i)
    if (i != point && (number[i] < '0' || number[i] > '9')) return "stray character in " + text;
  // A fraction has to start at its point, as in ".50". Only with no decimals may zero stand as
  // "0.", which would otherwise hold no digit.
  if (number[digits_from] == '0' && number.substr(digits_from) != "0.")
    return "a 0 before the point in " + text;
  float back = 0;
  int consumed = 0;
  if (read_real_text(text.data(), width, width, decimals, back, consumed) != 0)
    return "written field " + text + " cannot be read back";
  double shown = 0;
  {
    // The comparison uses the scan's double, because the 4-byte value read back above would add
    // its own rounding.
    const ScanResult r = scan_real(number.data(), static_cast<int>(number.size()), decimals);
    shown = r.value;
  }
  const double magnitude = std::fabs(static_cast<double>(x));
  const int exponent = magnitude > 0 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 0;
  // Allows the larger of half a unit in the last decimal and one unit in the seventh significant
  // digit. For 123456.7 with 2 decimals the exponent is 6, so 0.1 outweighs 0.005.
  const double tolerance =
      std::fmax(0.5 * std::pow(10.0, -decimals), std::pow(10.0, exponent - 7)) * 1.001 + 1e-300;
  if (std::fabs(shown - static_cast<double>(x)) > tolerance)
    return "real " + hex(std::bit_cast<uint32_t>(x)) + " written as " + text;
  if (number[0] == '-' && shown == 0.0) return "a minus before a zero in " + text;
  return {};
}

std::string check_integer_output(int32_t value, int width, int min_digits) {
  char out[160];
  std::memset(out, '#', sizeof out);
  edit_integer_field(value, width, min_digits, out);
  for (int i = width; i < static_cast<int>(sizeof out); ++i)
    if (out[i] != '#') return "integer output wrote past its width";
  // Negating as unsigned after widening keeps the lowest value in range: -2147483648 gives
  // 2147483648.
  const uint64_t magnitude = value < 0
                                 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value))
                                 : static_cast<uint64_t>(value);
  // Zero starts with no digits, so with min_digits 0 the expected field is all blanks.
  std::string digits = magnitude == 0 ? "" : std::to_string(magnitude);
  if (digits.size() < static_cast<size_t>(min_digits))
    digits.insert(0, static_cast<size_t>(min_digits) - digits.size(), '0');
  if (value < 0) digits.insert(digits.begin(), '-');
  // The sign counts towards the width but not towards min_digits: -5 with 3 digits is "-005",
  // which fills width 4 and turns into "***" in width 3.
  const std::string expected =
      digits.size() > static_cast<size_t>(width)
          ? std::string(static_cast<size_t>(width), '*')
          : std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
  if (std::string(out, static_cast<size_t>(width)) != expected)
    return "integer " + std::to_string(value) + " written as '" +
           std::string(out, static_cast<size_t>(width)) + "'";
  return {};
}

} // namespace

std::string check_numeric_field(const uint8_t *data, size_t size) {
  if (size < 2) return {};
  const int width = 1 + data[1] % 120;
  // Decimals stay below both the width and 20: bytes 7 and 4 give width 5 and 7 % 5 = 2 decimals.
  const int decimals = data[0] % (width < 20 ? width : 20);
  const std::string_view record(reinterpret_cast<const char *>(data + 2), size - 2);
  if (std::string fault = check_input(record, width, decimals); !fault.empty()) return fault;
  // The same text goes through one fixed shape as well, whatever the first two bytes choose.
  if (std::string fault = check_input(record, 10, 4); !fault.empty()) return fault;

  if (record.size() >= 4) {
    uint32_t bits = 0;
    std::memcpy(&bits, record.data(), 4);
    const float x = std::bit_cast<float>(bits);
    const int out_width = 1 + data[1] % 40;
    const int out_decimals = data[0] % out_width;
    if (std::string fault = check_real_output(x, out_width, out_decimals); !fault.empty())
      return fault;
    // The modulus is one more than the width, so min_digits runs from 0 up to the full width.
    if (std::string fault =
            check_integer_output(static_cast<int32_t>(bits), out_width, data[0] % (out_width + 1));
        !fault.empty())
      return fault;
  }
  return {};
}

} // namespace rux::fuzz
