// Field reading: the F field's text gathered and scanned into its decimal value, and the forms
// that read it into a 4-byte real, tightest first, each handing what it does not take to the next.
#include "records/numeric/numeric_fields.h"

#include "records/numeric/compiled_fields.h"
#include "records/numeric/decimal_to_binary.h"
#include "records/numeric/numeric_field_forms.h"

#include <cmath>

namespace rux {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

int convert_numeric_text(const char *kept, int count, int decimals, float &item) {
  const ScanResult r = scan_real(kept, count, decimals);
  if (r.error) return r.error;
  if (r.overflow || std::fabs(r.value) > max_real_input) return code_real_too_large;
  const float narrowed = static_cast<float>(r.value);
  item = narrowed == 0.0f ? 0.0f : narrowed; // an underflow stays as positive as a zero field
  return 0;
}

ScanResult scan_real(const char *text, int length, int decimals) {
  ScanResult r;
  if (length > max_numeric_text) {
    r.error = code_bad_number;
    return r;
  }
  int i = 0;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  uint64_t mantissa = 0; // the first 18 significant digits
  int kept = 0;
  int scale = 0; // power of ten of the mantissa's last kept digit
  bool point = false, any_digit = false;
  for (; i < length; ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      any_digit = true;
      if (kept == 0 && c == '0') {
        scale -= point;
      } else if (kept < 18) {
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        ++kept;
        scale -= point;
      } else {
        scale += !point;
      }
    } else if (c == '.') {
      if (point) {
        if (!any_digit) {
          r.error = code_second_point;
          return r;
        }
        break;
      }
      point = true;
    } else {
      break;
    }
  }

  int64_t exponent = 0;
  if (i < length) {
    const char c = text[i];
    bool begun = false, exponent_negative = false;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      begun = true;
      if (++i < length && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    } else if (c == '+' || c == '-') {
      begun = true; // 1.5+2: a sign with no letter before it
      exponent_negative = c == '-';
      ++i;
    }
    if (begun) {
      const int first = i;
      for (; i < length && is_digit(text[i]); ++i)
        if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
      if (i == first) {
        r.error = code_bad_number;
        return r;
      }
      if (exponent_negative) exponent = -exponent;
    }
    if (i < length) {
      r.error = code_bad_number;
      return r;
    }
  }

  if (mantissa == 0) return r; // no digit, or only zeros: positive zero
  const int64_t q = scale + exponent - (point ? 0 : decimals);
  double v;
  if (q < min_dec_exp) {
    v = 0.0;
  } else if (q > max_dec_exp) {
    v = INFINITY;
    r.overflow = true;
  } else {
    v = decimal_to_double(mantissa, static_cast<int>(q), r.overflow);
  }
  r.value = negative && v != 0.0 ? -v : v;
  return r;
}

namespace {

// Takes a field of blanks anywhere in it (they count for nothing), an optional leading sign,
// digits and one point, at most 18 significant digits, whose value one correctly rounded
// division gives: stores the value and returns true. Anything else (exponents, commas, tabs,
// line ends, more digits) returns false with item untouched, and read_any_field gathers it,
// giving the same value.
bool read_spaced_field(const char *p, int width, int decimals, float &item) {
  if (width > max_numeric_text) return false;
  uint64_t mantissa = 0;
  int significant = 0, fraction = 0;
  bool point = false, negative = false, begun = false;
  for (int i = 0; i < width; ++i) {
    const char c = p[i];
    if (c == ' ') continue;
    const unsigned digit = static_cast<unsigned char>(c) - '0';
    if (digit <= 9) {
      begun = true;
      fraction += point;
      if (mantissa == 0 && digit == 0) continue;
      if (++significant > 18) return false;
      mantissa = mantissa * 10 + digit;
    } else if (c == '.' && !point) {
      point = begun = true;
    } else if ((c == '-' || c == '+') && !begun) {
      negative = c == '-';
      begun = true;
    } else {
      return false;
    }
  }
  const int q = fraction + (point ? 0 : decimals);
  if (mantissa == 0) {
    item = 0.0f;
    return true;
  }
  if constexpr (FLT_EVAL_METHOD == 0) {
    if (mantissa <= (uint64_t{1} << 53) && q <= 22) {
      const double v = static_cast<double>(mantissa) / pow10_exact[q];
      item = static_cast<float>(negative ? -v : v);
      return true;
    }
  }
  return false;
}

// Takes every field: read_spaced_field's first, the others gathered as the running record's would
// be and scanned. Returns 0 and stores into item, or the error code (6102, 6103 or 6104) with
// item untouched. Out of line so that read_justified_field's caller needs no room for the
// gathered text.
[[gnu::noinline]] int read_any_field(const char *record, int length, int width, int decimals,
                                     float &item, int &consumed) {
  if (length >= width && read_spaced_field(record, width, decimals, item)) {
    consumed = width;
    return 0;
  }
  int at = 0;
  const auto next = [&]() -> int {
    if (at >= length) {
      ++at;
      return ' ';
    }
    const unsigned char c = static_cast<unsigned char>(record[at]);
    if (c == '\r' || c == '\n') return line_end_mark;
    ++at;
    return c;
  };
  return read_real_chars(next, width, decimals, item, consumed);
}

} // namespace

int read_real_text(const char *record, int length, int width, int decimals, float &item,
                   int &consumed) {
  if (length >= width && read_justified_field(record, width, decimals, item)) {
    consumed = width;
    return 0;
  }
  return read_any_field(record, length, width, decimals, item, consumed);
}

template <int W, int D> bool read_justified_field_of(const char *p, float &item) {
  return read_justified_field(p, W, D, item);
}

#define RUX_INSTANTIATE_FIELD(W, D)                                                                \
  template bool read_justified_field_of<W, D>(const char *, float &);
RUX_COMPILED_FIELDS(RUX_INSTANTIATE_FIELD)
#undef RUX_INSTANTIATE_FIELD

} // namespace rux
