// Exact references for the numeric field tests: decimal expansion of 4-byte reals, the output
// digit rule in decimal, F field layout by decimal rounding, and rational rounding of input.
#include "support/numeric_reference.h"

#include <bit>
#include <cstring>
#include <sstream>
#include <vector>

namespace rux::reference {
namespace {

// ---- Exact decimal expansion ---------------------------------------------------------------

constexpr uint32_t base = 1000000000; // limbs of nine decimal digits, least significant first

void multiply(uint32_t *limbs, int &n, uint32_t f) {
  uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    const uint64_t p = static_cast<uint64_t>(limbs[i]) * f + carry;
    limbs[i] = static_cast<uint32_t>(p % base);
    carry = p / base;
  }
  while (carry) {
    limbs[n++] = static_cast<uint32_t>(carry % base);
    carry /= base;
  }
}

// 922/2^64 = 922 * 5^64 / 10^64: its digits after the point, positions 1..64.
struct Offset {
  char digit[65] = {}; // digit[1..64]
  Offset() {
    uint32_t limbs[16] = {922};
    int n = 1;
    for (int i = 0; i < 64; ++i) multiply(limbs, n, 5);
    char text[160];
    int len = 0;
    for (int i = n - 1; i >= 0; --i) {
      char nine[10];
      for (int k = 8; k >= 0; --k) {
        nine[k] = static_cast<char>('0' + limbs[i] % 10);
        limbs[i] /= 10;
      }
      std::memcpy(text + len, nine, 9);
      len += 9;
    }
    int first = 0;
    while (text[first] == '0') ++first;
    const int digits = len - first; // 922 * 5^64 has fewer than 64 digits
    for (int p = 1; p <= 64; ++p) {
      const int from = p - (64 - digits) - 1;
      digit[p] = from >= 0 ? text[first + from] - '0' : 0;
    }
  }
};
const Offset &offset() {
  static const Offset o;
  return o;
}

// ---- A plain big integer for the rational rounding ------------------------------------------

struct Big {
  std::vector<uint32_t> w; // least significant first, no leading zero limbs

  static Big of(uint64_t v) {
    Big b;
    while (v) {
      b.w.push_back(static_cast<uint32_t>(v));
      v >>= 32;
    }
    return b;
  }
  void trim() {
    while (!w.empty() && w.back() == 0) w.pop_back();
  }
  void mul(uint32_t f) {
    uint64_t carry = 0;
    for (auto &x : w) {
      const uint64_t p = static_cast<uint64_t>(x) * f + carry;
      x = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    if (carry) w.push_back(static_cast<uint32_t>(carry));
  }
  void add_small(uint32_t a) {
    uint64_t carry = a;
    for (size_t i = 0; carry && i < w.size(); ++i) {
      const uint64_t s = static_cast<uint64_t>(w[i]) + carry;
      w[i] = static_cast<uint32_t>(s);
      carry = s >> 32;
    }
    if (carry) w.push_back(static_cast<uint32_t>(carry));
  }
  void shl(long bits) {
    if (w.empty() || bits <= 0) return;
    const size_t words = static_cast<size_t>(bits / 32);
    const int rest = static_cast<int>(bits % 32);
    w.insert(w.begin(), words, 0);
    if (rest) {
      uint32_t carry = 0;
      for (size_t i = words; i < w.size(); ++i) {
        const uint32_t v = w[i];
        w[i] = (v << rest) | carry;
        carry = v >> (32 - rest);
      }
      if (carry) w.push_back(carry);
    }
  }
  long bits() const {
    if (w.empty()) return 0;
    return 32L * static_cast<long>(w.size() - 1) + (32 - std::countl_zero(w.back()));
  }
  void sub(const Big &o) {
    int64_t borrow = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      int64_t d = static_cast<int64_t>(w[i]) - (i < o.w.size() ? o.w[i] : 0) - borrow;
      borrow = d < 0 ? 1 : 0;
      w[i] = static_cast<uint32_t>(d + borrow * (int64_t{1} << 32));
    }
    trim();
  }
};

int cmp(const Big &a, const Big &b) {
  if (a.w.size() != b.w.size()) return a.w.size() < b.w.size() ? -1 : 1;
  for (size_t i = a.w.size(); i-- > 0;)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  return 0;
}

// Quotient (below 2^62) and remainder of num / den, one bit at a time.
uint64_t long_divide(Big num, const Big &den, Big &rem) {
  uint64_t q = 0;
  const long shift = num.bits() - den.bits();
  if (shift >= 0) {
    for (long s = shift; s >= 0; --s) {
      Big d = den;
      d.shl(s);
      q <<= 1;
      if (cmp(num, d) >= 0) {
        num.sub(d);
        q |= 1;
      }
    }
  }
  rem = num;
  return q;
}

void decimal_string_increment(std::string &s) {
  int i = static_cast<int>(s.size()) - 1;
  for (; i >= 0 && s[i] == '9'; --i) s[i] = '0';
  if (i < 0)
    s.insert(s.begin(), '1');
  else
    ++s[i];
}

} // namespace

ExactDecimal exact_decimal(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x) & 0x7FFFFFFF;
  const int biased = static_cast<int>(bits >> 23);
  uint32_t mantissa = bits & 0x7FFFFF;
  int e = -149;
  if (biased) {
    mantissa |= 0x800000;
    e = biased - 150;
  }
  uint32_t limbs[16] = {mantissa % base, mantissa / base};
  int n = mantissa >= base ? 2 : 1;
  // m * 2^e = m * 2^e (e >= 0) or m * 5^-e / 10^-e.
  int shift10 = 0;
  if (e >= 0) {
    int left = e;
    for (; left >= 29; left -= 29) multiply(limbs, n, 1u << 29);
    multiply(limbs, n, 1u << left);
  } else {
    int left = -e;
    for (; left >= 13; left -= 13) multiply(limbs, n, 1220703125); // 5^13
    for (; left > 0; --left) multiply(limbs, n, 5);
    shift10 = -e;
  }
  char text[16 * 9];
  int len = 0;
  for (int i = n - 1; i >= 0; --i) {
    uint32_t v = limbs[i];
    char nine[9];
    for (int k = 8; k >= 0; --k) {
      nine[k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    std::memcpy(text + len, nine, 9);
    len += 9;
  }
  int first = 0;
  while (first < len - 1 && text[first] == '0') ++first;
  ExactDecimal d;
  int last = len;
  while (last > first + 1 && text[last - 1] == '0') --last;
  d.count = last - first;
  std::memcpy(d.digits, text + first, static_cast<size_t>(d.count));
  d.point = (len - first) - shift10;
  return d;
}

double digit16_threshold() {
  // 1 - 0.d17 d18 ... of the offset, in units of the 16th digit.
  double frac = 0, unit = 0.1;
  for (int p = 17; p <= 64; ++p, unit /= 10) frac += offset().digit[p] * unit;
  return 1.0 - frac;
}

OutputDigits output_digits(float x) {
  OutputDigits r;
  r.negative = std::signbit(x);
  if (x == 0.0f) {
    r.zero = true;
    r.negative = false;
    std::memset(r.digits, '0', 16);
    return r;
  }
  const ExactDecimal e = exact_decimal(x);
  const Offset &off = offset();
  // f's digits after the point, positions 1..n (n covers the offset's 64 positions too).
  for (int lead = 0;; ++lead) {
    int f[200] = {};
    const int n = 1 + lead + e.count > 64 ? 1 + lead + e.count : 64;
    for (int i = 0; i < e.count; ++i) f[1 + lead + i] = e.digits[i] - '0';
    int g[200] = {};
    int carry = 0;
    for (int p = n; p >= 1; --p) {
      const int s = f[p] + (p <= 64 ? off.digit[p] : 0) + carry;
      g[p] = s % 10;
      carry = s / 10;
    }
    if (carry) continue; // f reached the bound: one more place
    r.exponent = e.point + lead;
    for (int p = 1; p <= 16; ++p) r.digits[p - 1] = static_cast<char>('0' + g[p]);
    double rem = 0, unit = 0.1;
    for (int p = 17; p <= 32 && p <= n; ++p, unit /= 10) rem += f[p] * unit;
    r.remainder = rem;
    r.raised = g[16] != f[16];
    return r;
  }
}

OutputDigits other_rounding(const OutputDigits &d) {
  OutputDigits o = d;
  if (d.zero) return o;
  std::string s(d.digits, 16);
  if (d.raised) {
    int i = 15;
    for (; s[i] == '0'; --i) s[i] = '9';
    --s[i];
    if (s[0] == '0') { // 1000000000000000 down: 16 nines one place lower
      s = std::string(16, '9');
      --o.exponent;
    }
  } else {
    decimal_string_increment(s);
    if (s.size() > 16) {
      s.resize(16);
      ++o.exponent;
    }
  }
  std::memcpy(o.digits, s.data(), 16);
  o.raised = !d.raised;
  return o;
}

std::string fixed_field(const OutputDigits &digits, int width, int decimals) {
  // Unit U = 10^-decimals; the field holds round(value / 10^place) * 10^(place + decimals) U.
  std::string units;
  if (!digits.zero) {
    const int place = -decimals > digits.exponent - 7 ? -decimals : digits.exponent - 7;
    const int kept = digits.exponent - place; // digits with weight 10^place or more
    std::string r;
    bool up = false;
    if (kept >= 0) {
      r.assign(digits.digits, static_cast<size_t>(kept < 16 ? kept : 16));
      if (kept > 16) r.append(static_cast<size_t>(kept - 16), '0');
      up = kept < 16 && digits.digits[kept] >= '5';
    }
    if (r.empty()) r.push_back('0'); // not r = "0": GCC 12 misreports it under -Wrestrict
    if (up) decimal_string_increment(r);
    units = r + std::string(static_cast<size_t>(place + decimals), '0');
    const size_t nz = units.find_first_not_of('0');
    units = nz == std::string::npos ? "" : units.substr(nz);
  }
  std::string text;
  if (digits.negative && !units.empty()) text += '-';
  const size_t d = static_cast<size_t>(decimals);
  if (units.size() > d)
    text += units.substr(0, units.size() - d);
  else if (decimals == 0)
    text += '0';
  text += '.';
  if (units.size() >= d)
    text += units.substr(units.size() - d);
  else
    text += std::string(d - units.size(), '0') + units;
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

double decimal_to_double(const std::string &digits, long exp10, bool &overflow) {
  overflow = false;
  Big num = Big::of(0);
  for (char c : digits) {
    num.mul(10);
    num.add_small(static_cast<uint32_t>(c - '0'));
  }
  if (num.w.empty()) return 0.0;
  Big den = Big::of(1);
  for (long i = 0; i < (exp10 > 0 ? exp10 : -exp10); ++i) (exp10 > 0 ? num : den).mul(10);
  // value = num / den = q * 2^e with q of 53 bits (fewer below the normal range).
  long e = num.bits() - den.bits() - 53;
  uint64_t q = 0;
  Big rem, scaled_den;
  for (;;) {
    if (e < -1074) e = -1074;
    Big n = num;
    scaled_den = den;
    if (e >= 0)
      scaled_den.shl(e);
    else
      n.shl(-e);
    q = long_divide(n, scaled_den, rem);
    if (q >> 53) {
      ++e;
      continue;
    }
    if (!(q >> 52) && e > -1074) {
      --e;
      continue;
    }
    break;
  }
  Big twice = rem;
  twice.shl(1);
  const int half = cmp(twice, scaled_den);
  if (half > 0 || (half == 0 && (q & 1))) ++q;
  if (q >> 53) {
    q >>= 1;
    ++e;
  }
  if (!(q >> 52)) return std::bit_cast<double>(q); // subnormal: exponent field 0
  const long biased = e + 1075;
  if (biased >= 2047) {
    overflow = true;
    return std::bit_cast<double>(uint64_t{0x7FF} << 52);
  }
  return std::bit_cast<double>(static_cast<uint64_t>(biased) << 52 |
                               (q & ((uint64_t{1} << 52) - 1)));
}

uint32_t narrow_bits(double v) {
  const uint64_t b = std::bit_cast<uint64_t>(v);
  const uint32_t sign = static_cast<uint32_t>(b >> 63) << 31;
  const int biased = static_cast<int>((b >> 52) & 0x7FF);
  uint64_t m = b & ((uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return sign | 0x7F800000;
  if (biased == 0) return sign; // 8-byte subnormals are far below the 4-byte range
  m |= uint64_t{1} << 52;
  int e = biased - 1075; // |v| = m * 2^e
  // The 4-byte grid: 24 bits, but never finer than 2^-149.
  const int lead = 52 + e;
  int grid = lead - 23;
  if (grid < -149) grid = -149;
  const int drop = grid - e;
  uint64_t q = m;
  if (drop > 0) {
    if (drop > 60) return sign;
    q = m >> drop;
    const uint64_t rest = m & ((uint64_t{1} << drop) - 1);
    const uint64_t halfway = uint64_t{1} << (drop - 1);
    if (rest > halfway || (rest == halfway && (q & 1))) ++q;
  } else {
    q = m << -drop;
  }
  if (q >> 24) {
    q >>= 1;
    ++grid;
  }
  if (q == 0) return sign;
  if (!(q >> 23)) return sign | static_cast<uint32_t>(q); // subnormal
  const int fbiased = grid + 150;
  if (fbiased >= 255) return sign | 0x7F800000;
  return sign | static_cast<uint32_t>(fbiased) << 23 | static_cast<uint32_t>(q & 0x7FFFFF);
}

// ---- Random input fields ----------------------------------------------------------------------

std::string InputCase::describe() {
  std::ostringstream o;
  o << "record \"";
  for (char c : record) {
    if (c == '\t')
      o << "\\t";
    else if (c == '\n')
      o << "\\n";
    else if (c == '\r')
      o << "\\r";
    else
      o << c;
  }
  o << "\" F" << width << '.' << decimals;
  return o.str();
}

InputCase random_input_case(std::mt19937_64 &rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  auto chance = [&](int percent) { return pick(100) < percent; };
  auto digits = [&](int n, bool leading_zeros) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
    if (leading_zeros && n > 0 && chance(30)) s[0] = '0';
    return s;
  };
  InputCase c;
  static const int system_decimals[] = {4, 0, 7, 5, 6};
  c.decimals = chance(70) ? system_decimals[pick(5)] : pick(12);

  // The number's parts.
  const char sign = chance(25) ? '-' : chance(15) ? '+' : 0;
  const int int_len = chance(10) ? 19 + pick(20) : pick(9);
  const bool point = chance(60);
  const int frac_len = point ? (chance(10) ? 19 + pick(20) : pick(9)) : 0;
  std::string whole = digits(int_len, true);
  if (chance(15)) whole = std::string(static_cast<size_t>(1 + pick(4)), '0') + whole;
  const std::string fraction = digits(frac_len, false);
  int exp_form = chance(65) ? 0 : 1 + pick(6); // none, E, e, D, d, sign only
  long exponent = 0;
  std::string exp_text;
  if (exp_form) {
    exponent = chance(5) ? 400 + pick(100000) : pick(chance(20) ? 60 : 8);
    const bool negative = chance(50);
    std::string ed = std::to_string(exponent);
    if (chance(10)) ed = std::string(static_cast<size_t>(1 + pick(20)), '0') + ed;
    const char *letters = "EeDd";
    if (exp_form <= 4) {
      exp_text += letters[exp_form - 1];
      if (negative)
        exp_text += '-';
      else if (chance(40))
        exp_text += '+';
    } else {
      exp_text += negative ? '-' : '+';
    }
    exp_text += ed;
    if (negative) exponent = -exponent;
  }

  // What the mantissa part keeps once the zeros in front of it are dropped.
  std::string mantissa_text;
  if (sign) mantissa_text += sign;
  mantissa_text += whole;
  if (point) mantissa_text += '.';
  mantissa_text += fraction;
  const bool nothing_kept = mantissa_text.find_first_not_of('0') == std::string::npos;
  // 0-1 and +5: with nothing kept before it, a lone exponent sign is the mantissa's sign.
  std::string value_digits = whole + fraction;
  int value_fraction = static_cast<int>(fraction.size());
  bool value_point = point, value_negative = sign == '-';
  long value_exponent = exponent;
  if (nothing_kept && exp_form >= 5) {
    value_digits = exp_text.substr(1);
    value_fraction = 0;
    value_point = false;
    value_negative = exp_text[0] == '-';
    value_exponent = 0;
  }

  // A fault, sometimes.
  int error = 0;
  std::string number = mantissa_text;
  const size_t first_kept = mantissa_text.find_first_not_of('0');
  const bool has_digit = first_kept != std::string::npos &&
                         mantissa_text.find_first_of("0123456789", first_kept) != std::string::npos;
  const int fault = chance(12) ? 1 + pick(4) : 0;
  if (fault == 1) { // ..5: a second point before any digit
    number = sign ? std::string(1, sign) : std::string();
    number += "..";
    number += digits(1 + pick(3), false);
    error = 6102;
  } else if (fault == 2) { // a character left over
    static const char junk[] = "X.+-EqD/";
    char j = junk[pick(8)];
    // A point is left over only after a mantissa point and a digit (and not after +5, a
    // mantissa when nothing is kept before it).
    if (j == '.' &&
        ((exp_text.empty() && (!point || !has_digit)) || (nothing_kept && exp_form >= 5)))
      j = 'X';
    if ((j == '+' || j == '-') && exp_text.empty() && nothing_kept) number = "1" + number;
    number += exp_text;
    number += j;
    error = 6103;
  } else if (fault == 3) { // an exponent letter or sign without digits
    static const char *bare[] = {"E", "d", "E+", "D-", "+", "-"};
    const int b = pick(6);
    if (b >= 4 && nothing_kept) number = "1" + number;
    number += bare[b];
    error = 6103;
  } else {
    number += exp_text;
  }
  if (fault == 4) { // more than 100 characters kept
    number = "1" + digits(100 + pick(20), false);
    error = 6103;
  }

  // Blanks and tabs between the characters, leading zeros in front.
  std::string field;
  if (chance(30))
    for (int i = pick(3); i >= 0; --i) field += chance(50) ? '0' : ' ';
  for (char ch : number) {
    if (chance(6)) field += chance(80) ? ' ' : '\t';
    field += ch;
  }
  // Its end: blanks to the width, a comma, or a line end.
  const int end = pick(10);
  int width = static_cast<int>(field.size());
  std::string after;
  if (end < 6) {
    const int pad = pick(5);
    width += pad;
    if (chance(50))
      field.insert(0, static_cast<size_t>(pad), ' ');
    else
      field.append(static_cast<size_t>(pad), ' ');
    after = chance(50) ? "9" : "";
  } else if (end < 8) {
    width += 1 + pick(10);
    field += ',';
    after = "12345678901";
  } else {
    width += 1 + pick(10);
    after = chance(50) ? "\r\n5" : "\n5";
  }
  if (width > 132) width = 132;
  if (static_cast<int>(field.size()) > 132) { // too long for any field: keep the case plain
    return random_input_case(rng);
  }
  c.record = field + after;
  c.width = width;

  // Positions used: the field's characters; a line end stops, a comma counts.
  c.consumed = end < 6 ? width : static_cast<int>(field.size());

  // The kept characters: no blank or tab, no 0 before the first kept one.
  int kept = 0;
  for (char ch : field) {
    if (ch == ' ' || ch == '\t' || ch == ',') continue;
    if (ch == '0' && kept == 0) continue;
    ++kept;
  }
  if (kept > 100) {
    c.error = 6103;
    return c;
  }
  if (error) {
    c.error = error;
    return c;
  }
  // The value: the significant digits, the first 18 of them, and the power of ten.
  const size_t nz = value_digits.find_first_not_of('0');
  if (nz == std::string::npos) return c; // no digit or only zeros: +0
  std::string sig = value_digits.substr(nz);
  long exp10 = value_exponent - value_fraction - (value_point ? 0 : c.decimals);
  if (sig.size() > 18) {
    exp10 += static_cast<long>(sig.size() - 18);
    sig.resize(18);
  }
  const long magnitude = exp10 + static_cast<long>(sig.size());
  if (magnitude < -400) return c; // rounds to zero
  if (magnitude > 400) {
    c.error = 6104;
    return c;
  }
  bool overflow = false;
  const double v = decimal_to_double(sig, exp10, overflow);
  const double max_input = std::bit_cast<double>(uint64_t{0x47EFFFFFE0000001});
  if (overflow || v > max_input) {
    c.error = 6104;
    return c;
  }
  c.bits = narrow_bits(value_negative ? -v : v);
  if ((c.bits & 0x7FFFFFFF) == 0) c.bits = 0; // zero is always positive
  return c;
}

} // namespace rux::reference
