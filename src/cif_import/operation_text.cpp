// Reads an operation's text: decimals become the 24ths gemmi counts in, the rest is gemmi's.
#include "cif_import/operation_text.h"

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace cif2rux {

namespace {

constexpr long den = gemmi::Op::DEN;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// n/24 as a whole part and `places` decimals, cut there; the remainder says what was cut.
struct Expansion {
  long whole = 0;
  std::string digits;
  long remainder = 0; // of 24
};

Expansion expand(long n, size_t places) {
  Expansion e{n / den, std::string(), n % den};
  e.digits.reserve(places);
  for (size_t i = 0; i < places; ++i) {
    e.remainder *= 10;
    e.digits += static_cast<char>('0' + e.remainder / den);
    e.remainder %= den;
  }
  return e;
}

bool equals(long n, long whole, const std::string &digits) {
  const Expansion e = expand(n, digits.size());
  return e.remainder == 0 && e.whole == whole && e.digits == digits;
}

// A 24th with three or more decimals never ends in a 5 just past them (its exact decimals stop
// at three), so rounding half up meets no tie.
bool rounds_to(long n, long whole, const std::string &digits) {
  Expansion e = expand(n, digits.size());
  if (2 * e.remainder >= den) {
    size_t i = e.digits.size();
    while (i > 0 && e.digits[i - 1] == '9') e.digits[--i] = '0';
    if (i == 0)
      ++e.whole;
    else
      ++e.digits[i - 1];
  }
  return e.whole == whole && e.digits == digits;
}

enum class Fit { exact, rounded, none };

// The numerator over 24 of the decimal whole.digits: a 24th lies within 1/48 of its value, and
// so is one of the three nearest to the value's approximation.
Fit fit_decimal(long whole, const std::string &digits, long &n) {
  const std::string head = "0." + digits.substr(0, 17);
  const long nearest = std::lround(
      (static_cast<double>(whole) + std::strtod(head.c_str(), nullptr)) * static_cast<double>(den));
  for (long k = std::max(0L, nearest - 1); k <= nearest + 1; ++k)
    if (equals(k, whole, digits)) {
      n = k;
      return Fit::exact;
    }
  // Three decimals tell the 24ths apart (they are 0.0417 apart); two do not.
  if (digits.size() >= 3)
    for (long k = std::max(0L, nearest - 1); k <= nearest + 1; ++k)
      if (rounds_to(k, whole, digits)) {
        n = k;
        return Fit::rounded;
      }
  return Fit::none;
}

std::string lowest_terms(long n) {
  const long g = std::gcd(n, den);
  return den / g == 1 ? std::to_string(n / g)
                      : std::to_string(n / g) + "/" + std::to_string(den / g);
}

std::string_view part(std::string_view text, int k) {
  for (; k > 0; --k) text.remove_prefix(std::min(text.size(), text.find(',') + 1));
  return text.substr(0, text.find(','));
}

// gemmi's faults end with the part of the triplet they are about: shown as the CIF wrote it.
std::string in_own_words(std::string fault, std::string_view written, std::string_view given) {
  if (written == given) return fault;
  for (int k = 0; k < 3; ++k) {
    const std::string_view w = part(written, k);
    if (fault.size() >= w.size() && fault.compare(fault.size() - w.size(), w.size(), w) == 0) {
      fault.replace(fault.size() - w.size(), w.size(), part(given, k));
      break;
    }
  }
  return fault;
}

} // namespace

OperationReading read_operation(std::string_view text) {
  OperationReading r;
  std::string written; // the text with each decimal as its numerator over 24
  written.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size();) {
    const bool point_first = text[i] == '.' && i + 1 < text.size() && is_digit(text[i + 1]);
    if (!is_digit(text[i]) && !point_first) {
      written += text[i++];
      continue;
    }
    const size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const size_t whole_end = i;
    if (whole_end - start > 4) {
      r.fault = Message::operation_long_number;
      return r;
    }
    if (i == text.size() || text[i] != '.') {
      written.append(text.substr(start, i - start));
      continue;
    }
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::string_view decimal = text.substr(start, i - start);
    if (i < text.size() && text[i] == '.') {
      r.fault = Message::operation_not_a_number;
      r.detail = text.substr(start, i + 1 - start);
      return r;
    }
    const long whole =
        whole_end == start
            ? 0
            : std::strtol(std::string(text.substr(start, whole_end - start)).c_str(), nullptr, 10);
    const std::string digits(text.substr(whole_end + 1, i - whole_end - 1));
    long n = 0;
    const Fit fit = fit_decimal(whole, digits, n);
    if (fit == Fit::none) {
      r.fault = Message::operation_decimal_not_fraction;
      r.detail = decimal;
      return r;
    }
    if (fit == Fit::rounded) r.rounded.push_back({std::string(decimal), lowest_terms(n)});
    written.append(std::to_string(n)).append("/24");
  }
  try {
    r.op = gemmi::parse_triplet(written);
  } catch (const std::exception &e) {
    r.fault = Message::operation_unreadable;
    r.detail = in_own_words(e.what(), written, text);
    r.rounded.clear();
    return r;
  }
  r.op.wrap();
  r.read = true;
  return r;
}

} // namespace cif2rux
