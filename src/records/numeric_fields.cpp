// Numeric field editing: F input into 4-byte reals, F and I output, with exact integer arithmetic.
#include "records/numeric_fields.h"

#include "records/compiled_fields.h"
#include "records/record_io.h"
#include "records/text_helpers.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace rux {
namespace {

constexpr int bit_length(uint64_t v) { return 64 - std::countl_zero(v); }
constexpr int bit_length(u128 v) {
  const uint64_t hi = static_cast<uint64_t>(v >> 64);
  return hi ? 64 + bit_length(hi) : bit_length(static_cast<uint64_t>(v));
}

// 5^k for k = 0..55, the powers that fit in 128 bits.
constexpr int max_pow5_128 = 55;
struct Pow5Table {
  u128 value[max_pow5_128 + 1];
  int16_t bits[max_pow5_128 + 1];
};
constexpr Pow5Table make_pow5_table() {
  Pow5Table t{};
  u128 p = 1;
  for (int k = 0; k <= max_pow5_128; ++k) {
    t.value[k] = p;
    t.bits[k] = static_cast<int16_t>(bit_length(p));
    p *= 5;
  }
  return t;
}
constexpr Pow5Table pow5_128 = make_pow5_table();

// ---- A small unsigned big integer for the exact slow paths ---------------------------------
// Fixed capacity, no allocation: 1536 bits cover every product and shift these paths form.

class BigNum {
public:
  static constexpr int capacity = 48;

  explicit BigNum(uint64_t v = 0) { set(v); }

  void set(uint64_t v) {
    size_ = 0;
    while (v) {
      limb_[size_++] = static_cast<uint32_t>(v);
      v >>= 32;
    }
  }
  void set(u128 v) {
    size_ = 0;
    while (v) {
      limb_[size_++] = static_cast<uint32_t>(v);
      v >>= 32;
    }
  }
  bool is_zero() const { return size_ == 0; }

  void mul_small(uint32_t f) {
    uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const uint64_t p = static_cast<uint64_t>(limb_[i]) * f + carry;
      limb_[i] = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    if (carry) limb_[size_++] = static_cast<uint32_t>(carry);
  }
  void mul_u64(uint64_t f) {
    BigNum hi = *this;
    mul_small(static_cast<uint32_t>(f));
    hi.mul_small(static_cast<uint32_t>(f >> 32));
    hi.shift_left(32);
    add(hi);
  }
  void mul_pow5(int n) {
    constexpr uint32_t pow5_13 = 1220703125; // 5^13, the largest power of five below 2^32
    for (; n >= 13; n -= 13) mul_small(pow5_13);
    if (n > 0) mul_small(static_cast<uint32_t>(pow10_u64[n] >> n));
  }
  void add(const BigNum &o) {
    const int n = size_ > o.size_ ? size_ : o.size_;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const uint64_t s =
          static_cast<uint64_t>(i < size_ ? limb_[i] : 0) + (i < o.size_ ? o.limb_[i] : 0) + carry;
      limb_[i] = static_cast<uint32_t>(s);
      carry = s >> 32;
    }
    size_ = n;
    if (carry) limb_[size_++] = static_cast<uint32_t>(carry);
  }
  // *this -= o, with *this >= o.
  void sub(const BigNum &o) {
    int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      int64_t d = static_cast<int64_t>(limb_[i]) - (i < o.size_ ? o.limb_[i] : 0) - borrow;
      borrow = d < 0;
      limb_[i] = static_cast<uint32_t>(d + (borrow << 32));
    }
    trim();
  }
  void shift_left(int bits) {
    if (size_ == 0 || bits == 0) return;
    const int words = bits / 32, rest = bits % 32;
    if (rest) {
      uint32_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        const uint32_t v = limb_[i];
        limb_[i] = (v << rest) | carry;
        carry = v >> (32 - rest);
      }
      if (carry) limb_[size_++] = carry;
    }
    if (words) {
      for (int i = size_ - 1; i >= 0; --i) limb_[i + words] = limb_[i];
      for (int i = 0; i < words; ++i) limb_[i] = 0;
      size_ += words;
    }
  }
  void shift_right_one() {
    for (int i = 0; i < size_; ++i)
      limb_[i] = (limb_[i] >> 1) | (i + 1 < size_ ? limb_[i + 1] << 31 : 0);
    trim();
  }
  int bit_length() const {
    return size_ == 0 ? 0 : 32 * (size_ - 1) + (32 - std::countl_zero(limb_[size_ - 1]));
  }
  // Bits [from, from + 64) as an integer (bits below 0 read as 0).
  uint64_t bits_at(int from) const {
    if (from < 0) return from > -64 ? bits_at(0) << -from : 0;
    const int word = from / 32, rest = from % 32;
    const u128 r = static_cast<u128>(word_at(word + 2)) << 64 |
                   static_cast<u128>(word_at(word + 1)) << 32 | word_at(word);
    return static_cast<uint64_t>(r >> rest);
  }
  friend int compare(const BigNum &a, const BigNum &b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i)
      if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
    return 0;
  }

private:
  uint32_t word_at(int i) const { return i < size_ ? limb_[i] : 0; }
  void trim() {
    while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
  }

  uint32_t limb_[capacity + 2] = {};
  int size_ = 0;
};

// floor(num / den) for quotients below 2^128; num is used up.
u128 divide(BigNum &num, BigNum den) {
  const int shift = num.bit_length() - den.bit_length();
  if (shift < 0) return 0;
  den.shift_left(shift);
  u128 q = 0;
  for (int i = shift; i >= 0; --i) {
    q <<= 1;
    if (compare(num, den) >= 0) {
      num.sub(den);
      q |= 1;
    }
    den.shift_right_one();
  }
  return q;
}

// ---- Decimal to 8-byte real ------------------------------------------------------------------

// 128-bit approximations of 5^q for the decimal exponents a field can reach: 5^q lies in
// [hi:lo, hi:lo + 1) * 2^shift, with hi:lo normalized to 128 bits (exact for q in 0..55).
constexpr int min_dec_exp = -342; // below: at most 10^18 * 10^-343, which rounds to zero
constexpr int max_dec_exp = 308;  // above: at least 10^309, an overflow

struct Pow5Approx {
  uint64_t hi, lo;
  int16_t shift;
  bool exact;
};

struct Pow5ApproxTable {
  Pow5Approx entry[max_dec_exp - min_dec_exp + 1];
  Pow5ApproxTable() {
    BigNum p(uint64_t{1});
    for (int q = 0; q <= max_dec_exp; ++q) {
      const int len = p.bit_length();
      Pow5Approx &e = entry[q - min_dec_exp];
      e.shift = static_cast<int16_t>(len - 128);
      if (len <= 128) {
        const u128 v = static_cast<u128>(p.bits_at(64)) << 64 | p.bits_at(0);
        const u128 n = v << (128 - len);
        e.hi = static_cast<uint64_t>(n >> 64);
        e.lo = static_cast<uint64_t>(n);
        e.exact = true;
      } else {
        e.hi = p.bits_at(len - 64);
        e.lo = p.bits_at(len - 128);
        e.exact = false;
      }
      p.mul_small(5);
    }
    BigNum d(uint64_t{1});
    for (int n = 1; n <= -min_dec_exp; ++n) {
      d.mul_small(5);
      const int len = d.bit_length();
      BigNum num(uint64_t{1});
      num.shift_left(len + 127);
      const u128 t = divide(num, d); // in (2^127, 2^128)
      Pow5Approx &e = entry[-n - min_dec_exp];
      e.hi = static_cast<uint64_t>(t >> 64);
      e.lo = static_cast<uint64_t>(t);
      e.shift = static_cast<int16_t>(-(len + 127));
      e.exact = false;
    }
  }
};

const Pow5ApproxTable &pow5_approx() {
  static const Pow5ApproxTable table;
  return table;
}

struct Binary {
  uint64_t mantissa; // value = mantissa * 2^exponent
  int exponent;
};

Binary decompose(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v) & ~(uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (uint64_t{1} << 52), biased - 1075};
}

// Sign of M * 10^q - H * 2^f, exactly.
int compare_decimal(uint64_t m, int q, uint64_t h, int f) {
  BigNum left(m), right(h);
  if (q >= 0)
    left.mul_pow5(q);
  else
    right.mul_pow5(-q);
  // Both sides now carry their powers of two: left 2^q, right 2^f.
  if (q >= f)
    left.shift_left(q - f);
  else
    right.shift_left(f - q);
  return compare(left, right);
}

// Sign of M * 10^q minus the point halfway between the non-negative reals a < b, b the next one.
int compare_to_midpoint(uint64_t m, int q, double a, double b_or_inf) {
  Binary x = decompose(a);
  Binary y = std::isinf(b_or_inf) ? Binary{uint64_t{1} << 52, 972} : decompose(b_or_inf);
  const int e = x.exponent < y.exponent ? x.exponent : y.exponent;
  const uint64_t sum = (x.mantissa << (x.exponent - e)) + (y.mantissa << (y.exponent - e));
  return compare_decimal(m, q, sum, e - 1);
}

bool is_odd(double v) { return std::bit_cast<uint64_t>(v) & 1; }

// Corrects a candidate within a few units in the last place to the nearest 8-byte real of
// M * 10^q (ties to even) by exact comparisons with the midpoints around it.
double settle_candidate(uint64_t m, int q, double c, bool &overflow) {
  if (std::isinf(c)) c = DBL_MAX;
  for (int guard = 0; guard < 64; ++guard) {
    const double up = std::nextafter(c, INFINITY);
    const int above = compare_to_midpoint(m, q, c, up);
    if (above > 0 || (above == 0 && is_odd(c))) {
      if (std::isinf(up)) {
        overflow = true;
        return INFINITY;
      }
      c = up;
      continue;
    }
    if (c > 0) {
      const double down = std::nextafter(c, 0.0);
      const int below = compare_to_midpoint(m, q, down, c);
      if (below < 0 || (below == 0 && is_odd(c))) {
        c = down;
        continue;
      }
    }
    break;
  }
  return c;
}

// The nearest 8-byte real to m * 10^q, m > 0, q in [min_dec_exp, max_dec_exp].
double decimal_to_double(uint64_t m, int q, bool &overflow) {
  if constexpr (FLT_EVAL_METHOD == 0) {
    if (m <= (uint64_t{1} << 53) && q >= -22 && q <= 22) {
      const double d = static_cast<double>(m);
      return q >= 0 ? d * pow10_exact[q] : d / pow10_exact[-q];
    }
  }
  const Pow5Approx &p = pow5_approx().entry[q - min_dec_exp];
  const int lz = std::countl_zero(m);
  const uint64_t n = m << lz;
  // P = n * (hi:lo), 192 bits in p2:p1:p0; the exact product lies in [P, P + n).
  const u128 low = static_cast<u128>(n) * p.lo;
  const u128 high = static_cast<u128>(n) * p.hi;
  const u128 middle = (low >> 64) + static_cast<uint64_t>(high);
  const uint64_t p0 = static_cast<uint64_t>(low);
  const uint64_t p1 = static_cast<uint64_t>(middle);
  const uint64_t p2 = static_cast<uint64_t>(high >> 64) + static_cast<uint64_t>(middle >> 64);
  const int top = (p2 >> 63) ? 191 : 190;
  int exponent = top + p.shift + q - lz; // of the leading bit
  if (exponent > 1023) {
    overflow = true;
    return INFINITY;
  }
  const int dropped = top - 53 - 128; // bits of p2 below the rounding bit: 10 or 9
  const uint64_t dropped_mask = (uint64_t{1} << dropped) - 1;
  const bool may_carry = p1 == ~uint64_t{0} && (p2 & dropped_mask) == dropped_mask;
  if (!may_carry && exponent >= -1022) {
    const uint64_t head = p2 >> dropped; // 54 bits: the mantissa and the rounding bit
    uint64_t mantissa = head >> 1;
    if (head & 1) {
      const bool rest_zero = (p2 & dropped_mask) == 0 && p1 == 0 && p0 == 0;
      mantissa += (rest_zero && p.exact) ? (mantissa & 1) : 1;
    }
    if (mantissa >> 53) {
      mantissa >>= 1;
      ++exponent;
    }
    if (exponent > 1023) {
      overflow = true;
      return INFINITY;
    }
    return std::bit_cast<double>(static_cast<uint64_t>(exponent + 1023) << 52 |
                                 (mantissa & ((uint64_t{1} << 52) - 1)));
  }
  const double candidate = std::ldexp(static_cast<double>(p2), 128 + p.shift + q - lz);
  return settle_candidate(m, q, candidate, overflow);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---- 8-byte real to 16 decimal digits ---------------------------------------------------------

// The digits are floor(Y + c) with Y = |v| * 10^(16 - E) and c = 922 * 10^16 / 2^64, which is
// 922 * 5^16 / 2^48 exactly: the 16th digit goes up when Y's fraction reaches 1 - c.
constexpr uint64_t c48 = 922ULL * 152587890625ULL; // 922 * 5^16
constexpr uint64_t up_threshold48 = (uint64_t{1} << 48) - c48;
constexpr uint64_t too_many_digits = ~uint64_t{0};

// floor(m * 2^e * 10^k + c) with 128-bit arithmetic; false when the numbers do not fit.
bool scaled_digits_fast(uint64_t m, int e, int k, uint64_t &out) {
  if (k >= 0) {
    if (k > max_pow5_128 || bit_length(m) + pow5_128.bits[k] > 128) return false;
    const u128 n = static_cast<u128>(m) * pow5_128.value[k];
    const int j = -(e + k); // Y = n / 2^j
    if (j <= 0) {
      if (bit_length(n) - j > 60) {
        out = too_many_digits;
        return true;
      }
      out = static_cast<uint64_t>(n << -j);
      return true;
    }
    if (j >= 127) return false;
    const u128 whole = n >> j;
    if (whole >> 60) {
      out = too_many_digits;
      return true;
    }
    const u128 rest = n & ((static_cast<u128>(1) << j) - 1);
    const bool up = j <= 48 ? (rest << (48 - j)) >= up_threshold48
                            : rest >= (static_cast<u128>(up_threshold48) << (j - 48));
    out = static_cast<uint64_t>(whole) + up;
    return true;
  }
  const int q = -k;
  const int sh = e - q; // Y = m * 2^sh / 5^q
  if (q > 27 || sh < 0 || bit_length(m) + sh > 127) return false;
  const u128 p = static_cast<u128>(m) << sh;
  const uint64_t d = static_cast<uint64_t>(pow5_128.value[q]);
  const u128 whole = p / d;
  if (whole >> 60) {
    out = too_many_digits;
    return true;
  }
  const uint64_t rest = static_cast<uint64_t>(p - whole * d);
  const bool up = (static_cast<u128>(rest) << 48) >= static_cast<u128>(up_threshold48) * d;
  out = static_cast<uint64_t>(whole) + up;
  return true;
}

// The same with big integers: floor((A * 2^48 + c48 * B) / (B * 2^48)) for Y = A / B.
uint64_t scaled_digits_exact(uint64_t m, int e, int k) {
  BigNum a(m), b(uint64_t{1});
  int two = e; // Y = a * 2^two / b
  if (k >= 0 && e + k < 0) {
    // Y = a / 2^s: the whole part and the fraction's leading 48 bits are bits of a.
    a.mul_pow5(k);
    const int s = -(e + k);
    if (a.bit_length() - s > 60) return too_many_digits;
    const uint64_t whole = a.bits_at(s);
    const uint64_t fraction48 = a.bits_at(s - 48) & ((uint64_t{1} << 48) - 1);
    return whole + (fraction48 >= up_threshold48);
  }
  if (k >= 0) {
    a.mul_pow5(k);
    two += k;
  } else {
    b.mul_pow5(-k);
    two += k;
  }
  if (two >= 0)
    a.shift_left(two);
  else
    b.shift_left(-two);
  a.shift_left(48);
  BigNum cb = b;
  cb.mul_u64(c48);
  a.add(cb);
  b.shift_left(48);
  if (a.bit_length() - b.bit_length() > 62) return too_many_digits;
  return static_cast<uint64_t>(divide(a, b));
}

uint64_t scaled_digits(uint64_t m, int e, int k) {
  uint64_t out;
  if (scaled_digits_fast(m, e, k, out)) return out;
  return scaled_digits_exact(m, e, k);
}

void write_8_digits(uint32_t v, char *out) {
  const uint32_t hi = v / 10000, lo = v % 10000;
  std::memcpy(out, digit_pairs + 2 * (hi / 100), 2);
  std::memcpy(out + 2, digit_pairs + 2 * (hi % 100), 2);
  std::memcpy(out + 4, digit_pairs + 2 * (lo / 100), 2);
  std::memcpy(out + 6, digit_pairs + 2 * (lo % 100), 2);
}

// ---- Gathering a field ------------------------------------------------------------------------

template <class NextChar> int gather_field(NextChar next, int width, char *kept, int &consumed) {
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

// The conversion of a gathered field's text into the item's value, or the error code.
int convert_field(const char *kept, int count, int decimals, float &item) {
  const ScanResult r = scan_real(kept, count, decimals);
  if (r.error) return r.error;
  if (r.overflow || std::fabs(r.value) > max_real_input) return code_real_too_large;
  const float narrowed = static_cast<float>(r.value);
  item = narrowed == 0.0f ? 0.0f : narrowed; // an underflow stays as positive as a zero field
  return 0;
}

} // namespace

// ---- Input ------------------------------------------------------------------------------------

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

int gather_numeric_field(int width, char *kept, int &consumed) {
  return gather_field([] { return next_char(); }, width, kept, consumed);
}

int read_real_field(int width, int decimals, float &item) {
  int consumed = 0;
  // A field whose bytes stand whole in the buffer is read in place; the reading stops at a line
  // end inside them as the record's would.
  if (const char *field = bytes_in_buffer(width)) {
    float value = 0;
    if (const int error = read_real_text(field, width, width, decimals, value, consumed))
      fail_statement(error);
    skip_chars(consumed);
    item = value;
    return consumed;
  }
  char kept[max_numeric_text + 1];
  const int count = gather_numeric_field(width, kept, consumed);
  const int error = convert_field(kept, count, decimals, item);
  if (error) fail_statement(error);
  return consumed;
}

namespace {

// The common field in one pass: blanks, an optional leading sign, digits and one point, at most
// 18 significant digits, an exactly scaled result. Anything else (exponents, commas, tabs, line
// ends, more digits) returns false and takes the general way, which gives the same value.
bool read_plain_field(const char *p, int width, int decimals, float &item) {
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

// mantissa * 10^-fraction for a mantissa exact as an 8-byte real and fraction <= 22: one
// correctly rounded division, then the nearest 4-byte real; zero is +0 whatever the sign.
inline float scaled_value(uint64_t mantissa, int fraction, bool negative) {
  if (mantissa == 0) return 0.0f;
  const double v = static_cast<double>(mantissa) / pow10_exact[fraction];
  return static_cast<float>(negative ? -v : v);
}

// The layout F fields are most often written in: the point where the descriptor puts it, digits
// in every decimal place, before the point blanks, a sign and digits. The decimal places are
// checked and converted eight at a time. Anything else returns false; the value is the one the
// simple form below computes.
[[gnu::always_inline]] inline bool read_pointed_field(const char *p, int width, int decimals,
                                                      float &item) {
  if constexpr (std::endian::native != std::endian::little || FLT_EVAL_METHOD != 0) {
    return false;
  } else {
    const int point = width - decimals - 1;
    if (width < 8 || width > 16 || decimals < 1 || decimals > 8 || point < 0 || p[point] != '.')
      return false;
    constexpr uint64_t zeros = 0x3030303030303030;
    uint64_t lanes; // the last eight characters, the first of them in the lowest byte
    std::memcpy(&lanes, p + width - 8, 8);
    const uint64_t before = decimals == 8 ? 0 : (uint64_t{1} << (8 * (8 - decimals))) - 1;
    lanes = (lanes & ~before) | (zeros & before); // only the decimal places count
    // A lane holds a digit when its difference to '0' is 0..9: neither the difference nor the
    // difference plus 0x76 reaches 0x80. A borrow or carry only leaves a lane that fails itself.
    const uint64_t d = lanes - zeros;
    if (((d + 0x7676767676767676) | d) & 0x8080808080808080) return false;
    const uint32_t fraction = eight_lane_number(d);
    uint64_t head; // the first eight characters: the leading blanks at once
    std::memcpy(&head, p, 8);
    const uint64_t marks = head ^ blank_word;
    int i = marks == 0 ? 8 : std::countr_zero(marks) / 8;
    if (i > point) i = point;
    bool negative = false;
    if (i < point && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    uint64_t whole = 0;
    for (; i < point; ++i) {
      const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
      if (digit > 9) return false;
      whole = whole * 10 + digit;
    }
    // At most 15 digits: the mantissa is exact as an 8-byte real.
    item = scaled_value(whole * pow10_u64[decimals] + fraction, decimals, negative);
    return true;
  }
}

// The usual field in its tightest form: leading blanks, an optional sign, digits with at most
// one point running to the field's end, and few enough digits that the mantissa is exact as an
// 8-byte real. Anything else returns false and takes the general way, which agrees on these.
[[gnu::always_inline]] inline bool read_simple_field(const char *p, int width, int decimals,
                                                     float &item) {
  if constexpr (FLT_EVAL_METHOD != 0) {
    return false;
  } else {
    if (read_pointed_field(p, width, decimals, item)) return true;
    const char *const end = p + width;
    while (p < end && *p == ' ') ++p;
    if (p == end) {
      item = 0.0f;
      return true;
    }
    const bool negative = *p == '-';
    p += (*p == '-') | (*p == '+');
    const char *const first_digit = p;
    uint64_t mantissa = 0; // may wrap on a long run of digits, which is then refused below
    unsigned digit;
    while (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
      mantissa = mantissa * 10 + digit;
      ++p;
    }
    int fraction = decimals;
    bool point = false;
    if (p < end) {
      if (*p != '.') return false;
      point = true;
      const char *const after_point = ++p;
      while (p < end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9) {
        mantissa = mantissa * 10 + digit;
        ++p;
      }
      if (p != end) return false;
      fraction = static_cast<int>(end - after_point);
    }
    // Up to 15 digits the mantissa is below 2^53, and with them all kept no digit is dropped.
    if (end - first_digit - point > 15 || fraction > 22) return false;
    item = scaled_value(mantissa, fraction, negative);
    return true;
  }
}

// Every field the simple form refuses; kept out of line so that the simple form's caller needs
// no room for the gathered text.
[[gnu::noinline]] int read_real_text_general(const char *record, int length, int width,
                                             int decimals, float &item, int &consumed) {
  if (length >= width && read_plain_field(record, width, decimals, item)) {
    consumed = width;
    return 0;
  }
  char kept[max_numeric_text + 1];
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
  const int count = gather_field(next, width, kept, consumed);
  return convert_field(kept, count, decimals, item);
}

} // namespace

int read_real_text(const char *record, int length, int width, int decimals, float &item,
                   int &consumed) {
  if (length >= width && read_simple_field(record, width, decimals, item)) {
    consumed = width;
    return 0;
  }
  return read_real_text_general(record, length, width, decimals, item, consumed);
}

// ---- Output -----------------------------------------------------------------------------------

DigitString real_to_digits(double v) {
  DigitString s;
  if (std::signbit(v)) s.sign = '-';
  if (v == 0.0) {
    s.sign = ' ';
    s.digits[0] = '0';
    s.count = 1;
    return s;
  }
  Binary b = decompose(v);
  const int tz = std::countr_zero(b.mantissa);
  b.mantissa >>= tz;
  b.exponent += tz;
  const int log2 = bit_length(b.mantissa) - 1 + b.exponent;
  // floor(log2 * log10(2)) + 1 is never above the exponent sought and at most two below it.
  int exponent = ((log2 * 78913) >> 18) + 1;
  uint64_t digits;
  for (;;) {
    digits = scaled_digits(b.mantissa, b.exponent, 16 - exponent);
    if (digits < pow10_u64[16]) break;
    ++exponent;
  }
  s.exponent = exponent;
  write_8_digits(static_cast<uint32_t>(digits / 100000000), s.digits);
  write_8_digits(static_cast<uint32_t>(digits % 100000000), s.digits + 8);
  int count = 16;
  while (count > 1 && s.digits[count - 1] == '0') --count;
  s.count = count;
  return s;
}

bool round_digit_string(DigitString &s, int keep) {
  if (s.count <= keep) return false;
  const char first_dropped = s.digits[keep];
  s.count = keep;
  if (first_dropped < '5') {
    bool nonzero = false;
    for (int i = 0; i < keep; ++i) nonzero |= s.digits[i] != '0';
    if (!nonzero) s.sign = ' ';
    return false;
  }
  if (keep == 0) {
    s.digits[0] = '1';
    s.count = 1;
    return true;
  }
  for (int i = keep - 1; i >= 0; --i) {
    if (s.digits[i] != '9') {
      ++s.digits[i];
      return false;
    }
    s.digits[i] = '0';
  }
  s.digits[0] = '1';
  for (int i = 1; i <= keep; ++i) s.digits[i] = '0';
  s.count = keep + 1;
  ++s.exponent;
  return true;
}

void place_numeric_text(const char *text, int length, int width, char *out) {
  if (length > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return;
  }
  const int gap = width - length;
  std::memset(out, ' ', static_cast<size_t>(gap));
  std::memcpy(out + gap, text, static_cast<size_t>(length));
}

namespace {

// floor(p * log10(2)), checked below for every binary exponent the direct editing meets.
constexpr int floor_log10_pow2(int p) { return (p * 78913) >> 18; }

constexpr u128 pow10_u128(int n) {
  u128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

constexpr bool floor_log10_pow2_holds(int from, int to) {
  for (int p = from; p <= to; ++p) {
    const int j = floor_log10_pow2(p);
    if (p >= 0) {
      // 10^j <= 2^p < 10^(j+1)
      const u128 two = u128{1} << p;
      if (j < 0 || pow10_u128(j) > two || pow10_u128(j + 1) <= two) return false;
    } else {
      // 10^j <= 2^p < 10^(j+1) with j + 1 <= 0: 10^-(j+1) < 2^-p <= 10^-j
      const u128 two = u128{1} << -p;
      if (j + 1 > 0 || pow10_u128(-j) < two || pow10_u128(-(j + 1)) >= two) return false;
    }
  }
  return true;
}

constexpr int direct_min_binary = -40; // below 2^-40 every field of at most 9 decimals is zero
constexpr int direct_max_binary = 63;
static_assert(floor_log10_pow2_holds(direct_min_binary, direct_max_binary));

// Writes units / 10^decimals with `decimals` digits after the point, ending at `end`: no digit
// before the point when the whole part is 0, except "0." for a zero field without decimals.
template <class Unsigned> char *write_fixed(Unsigned units, int decimals, char *end) {
  char *p = end;
  Unsigned rest = units;
  int left = decimals;
  for (; left >= 2; left -= 2) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * (rest % 100), 2);
    rest /= 100;
  }
  if (left) {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  *--p = '.';
  if (rest == 0) {
    if (units == 0 && decimals == 0) *--p = '0';
    return p;
  }
  for (; rest >= 100; rest /= 100) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * (rest % 100), 2);
  }
  if (rest >= 10) {
    p -= 2;
    std::memcpy(p, digit_pairs + 2 * rest, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  return p;
}

// The F field of x written straight from its binary form, for the usual fields; false (out
// untouched) where it does not apply. With E the digit string's exponent, t = d + E and
// k = min(t, 7) the digits kept, rounding the 16 digits half up to k of them gives
//   R = floor(|x| * 10^(k-E) + 1/2 + 922 * 10^k / 2^64),
// because flooring twice is flooring once; the field then shows R * 10^(t-k) units of 10^-d,
// and R is 0 exactly when the field is zero (E < -d included). |x| * 10^(k-E) is an integer
// multiple of 2^-64 here, so E's bound and R come out of one exact 128-bit product.
[[gnu::noinline]] bool edit_real_field_direct(float x, int width, int decimals, char *out) {
  if (decimals > 9 || width > 16) return false;
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t magnitude = bits & 0x7FFFFFFF;
  const int binary = static_cast<int>(magnitude >> 23) - 127; // |x| in [2^binary, 2^(binary+1))
  uint64_t units = 0;                                         // of 10^-decimals
  if (binary >= direct_min_binary) {
    if (binary > direct_max_binary) return false; // also every infinity and NaN
    const uint64_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
    const int shift = binary - 23 + 64; // |x| * 2^64 = mantissa * 2^shift, shift >= 1
    // 10^(E0-1) <= 2^binary < 10^E0, so E is E0 or E0 + 1.
    int exponent = floor_log10_pow2(binary) + 1;
    int total = decimals + exponent;
    u128 scaled = 0; // |x| * 10^(keep - exponent) * 2^64
    int keep = 0;
    for (int step = 0;; ++step) {
      if (exponent >= width - decimals) {
        // At least `exponent` digits before the point: no room even without a sign.
        std::memset(out, '*', static_cast<size_t>(width));
        return true;
      }
      if (total < -1) break; // E < -d: zero
      keep = total < 7 ? total : 7;
      const int scale = keep - exponent; // at most decimals
      if (scale < 0) return false;
      // Below 2 * 10^keep * 2^64 < 2^89.
      scaled = static_cast<u128>(mantissa * pow10_u64[scale]) << shift;
      // Is |x| * 10^-exponent below 1 - 922/2^64, that is the scaled value below
      // (1 - 922/2^64) * 10^keep?
      const bool below = keep < 0 ? scaled * 10 < (u128{1} << 64) - 922
                                  : scaled < (static_cast<u128>(pow10_u64[keep]) << 64) -
                                                 static_cast<u128>(922) * pow10_u64[keep];
      if (below) break;
      if (step) return false; // never: E is at most E0 + 1
      ++exponent;
      ++total;
    }
    if (total >= 0) {
      const uint64_t whole = static_cast<uint64_t>(scaled >> 64);
      const uint64_t fraction = static_cast<uint64_t>(scaled);
      const uint64_t rounded =
          whole + (fraction >= (uint64_t{1} << 63) - uint64_t{922} * pow10_u64[keep]);
      units = rounded * pow10_u64[total - keep];
    }
  }
  char text[32];
  char *const end = text + sizeof text;
  std::memset(end - 24, ' ', 24); // the blanks before the text, at most 24 - 1 of them
  char *p = units >> 32 ? write_fixed(units, decimals, end)
                        : write_fixed(static_cast<uint32_t>(units), decimals, end);
  if ((bits >> 31) && units != 0) *--p = '-';
  const int length = static_cast<int>(end - p);
  if (length > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return true;
  }
  // The blanks and the text as one right-justified block of `width` characters.
  copy_bytes(out, end - width, width);
  return true;
}

// The F field of a real below 1 in magnitude under 1 to 7 decimals: only the point and the
// decimals, units = floor(|x| * 10^d + 1/2 + 922 * 10^t / 2^64) with t = d + E <= 7 digits kept.
// |x| * 10^d is m * 10^d / 2^s with s >= 24, and the last term times 2^s stays below 1/10, so
// it never moves the floor of an integer over 2^s: units = (m * 10^d + 2^(s-1)) >> s. A real
// that rounds up to 1 (units = 10^d) is left to the direct way, as are all others.
// Eight decimal digits of v < 10^8 as characters, the first of them in the lowest byte: the
// number is split in halves, quarters and single digits inside the lanes of one word, each step
// by a multiply-and-shift division that is exact in the range of its lanes.
uint64_t eight_digit_lanes(uint32_t v) {
  uint64_t x = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32); // two lanes below 10^4
  uint64_t q = ((x * 10486) >> 20) & 0x0000007F0000007F;               // lane / 100
  x = q | ((x - q * 100) << 16);                                       // four lanes below 100
  q = ((x * 103) >> 10) & 0x000F000F000F000F;                          // lane / 10
  x = q | ((x - q * 10) << 8);                                         // eight digits
  return x + 0x3030303030303030;
}

[[gnu::always_inline]] inline bool edit_fraction_field(float x, int width, int decimals,
                                                       char *out) {
  if (std::endian::native != std::endian::little || decimals < 1 || decimals > 7 || width > 16)
    return false;
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t magnitude = bits & 0x7FFFFFFF;
  if (magnitude >= 0x3F800000) return false; // 1 and above, infinities and NaN
  const int biased = static_cast<int>(magnitude >> 23);
  uint64_t units = 0;
  const int shift = 150 - biased; // |x| = m * 2^-shift
  if (biased > 0 && shift < 64) {
    const uint64_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
    units = (mantissa * pow10_u64[decimals] + (uint64_t{1} << (shift - 1))) >> shift;
    if (units >= pow10_u64[decimals]) return false;
  }
  const bool minus = (bits >> 31) && units != 0;
  if (1 + decimals + minus > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return true;
  }
  // Sixteen characters: blanks, the sign, the point in byte 15 - decimals, the decimals.
  const int point = 8 * (7 - decimals); // bit position of the point in the last eight
  const uint64_t before = (uint64_t{1} << point) - 1;
  const uint64_t last =
      (eight_digit_lanes(static_cast<uint32_t>(units)) & ~(before | (uint64_t{0xFF} << point))) |
      (blank_word & before) | (uint64_t{'.'} << point);
  u128 text = (static_cast<u128>(last) << 64) | blank_word;
  if (minus) text ^= static_cast<u128>('-' ^ ' ') << (56 + point);
  char bytes[16];
  std::memcpy(bytes, &text, 16);
  copy_bytes(out, bytes + 16 - width, width);
  return true;
}

// Every field the direct way leaves: through the digit string. Out of line so that the direct
// way's caller needs no room for it.
[[gnu::noinline]] void edit_real_field_digits(float x, int width, int decimals, char *out) {
  if (!std::isfinite(x)) {
    std::memset(out, '*', static_cast<size_t>(width));
    return;
  }
  edit_digit_string_field(real_to_digits(static_cast<double>(x)), width, decimals, out);
}

} // namespace

void edit_digit_string_field(DigitString s, int width, int decimals, char *out) {
  int before = s.exponent;           // digits before the point
  int total = decimals + s.exponent; // digits to write in all
  bool minus = false;
  if (s.exponent < -decimals) {
    before = -decimals;
    total = 0;
  } else {
    if (round_digit_string(s, total < 7 ? total : 7)) {
      ++before;
      ++total;
    }
    minus = s.sign == '-';
  }
  const int leading_zero = before == 0 && total == 0;
  const int whole = before > 0 ? before : 0;
  const int zeros = before < 0 ? -before : 0;
  const int length = minus + leading_zero + whole + 1 + zeros + (total - whole);
  if (length > width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return;
  }
  char *p = out;
  for (int gap = width - length; gap > 0; --gap) *p++ = ' ';
  if (minus) *p++ = '-';
  if (leading_zero) *p++ = '0';
  int next = 0;
  const auto digit = [&] { return next < s.count ? s.digits[next++] : '0'; };
  for (int i = 0; i < whole; ++i) *p++ = digit();
  *p++ = '.';
  for (int i = 0; i < zeros; ++i) *p++ = '0';
  for (int i = whole; i < total; ++i) *p++ = digit();
}

void edit_real_field(float x, int width, int decimals, char *out) {
  if (edit_fraction_field(x, width, decimals, out)) return;
  if (!edit_real_field_direct(x, width, decimals, out))
    edit_real_field_digits(x, width, decimals, out);
}

template <int W, int D> bool read_plain_field_rest(const char *p, float &item) {
  return read_simple_field(p, W, D, item);
}

void edit_real_field_rest(float x, int width, int decimals, char *out) {
  edit_real_field(x, width, decimals, out);
}

#define RUX_INSTANTIATE_FIELD(W, D)                                                                \
  template bool read_plain_field_rest<W, D>(const char *, float &);
RUX_COMPILED_FIELDS(RUX_INSTANTIATE_FIELD)
#undef RUX_INSTANTIATE_FIELD

void edit_integer_field(int32_t i, int width, int min_digits, char *out) {
  char text[integer_text_room + max_field_width];
  const int length =
      integer_text(i, min_digits < max_field_width ? min_digits : max_field_width, text);
  place_numeric_text(text, length, width, out);
}

} // namespace rux
