// The short ways of the F fields compiled for one descriptor each, inline so that a record plan
// takes them into its own code; every field they do not cover goes out of line to the general
// way, which gives the same value or text.
#pragma once

#include "records/numeric/numeric_base.h"
#include "records/numeric/numeric_fields.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rux {

// The descriptors with compiled short ways, as one list for the table and the instantiations.
// Every real field of the system's file formats that a short way can take is in it (checked in
// record_plans.h).
#define RUX_COMPILED_FIELDS(X) X(8, 5) X(10, 6) X(6, 5) X(10, 4) X(10, 2)

// The descriptors whose fields the short ways take in one word: reading the usual layout, and
// editing a real below 1.
constexpr bool reads_in_one_word(int width, int decimals) {
  return width >= 8 && width <= 16 && decimals >= 1 && decimals <= 6;
}
constexpr bool edits_in_one_word(int width, int decimals) {
  return decimals >= 1 && decimals <= 7 && width >= decimals + 1 && width <= 16;
}

// Whether F(width).(decimals) has compiled short ways.
constexpr bool is_compiled_field(int width, int decimals) {
#define RUX_IS_COMPILED(W, D)                                                                      \
  if (width == W && decimals == D) return true;
  RUX_COMPILED_FIELDS(RUX_IS_COMPILED)
#undef RUX_IS_COMPILED
  return false;
}

// Every other field of a compiled descriptor; out of line, so that the short ways need no frame.
template <int W, int D> bool read_justified_field_of(const char *p, float &item);
#define RUX_DECLARE_FIELD(W, D)                                                                    \
  extern template bool read_justified_field_of<W, D>(const char *, float &);
RUX_COMPILED_FIELDS(RUX_DECLARE_FIELD)
#undef RUX_DECLARE_FIELD

// The pieces of the short ways.
namespace detail {

// Whether p[0..N) are blanks; reads at most eight characters, all of them inside a field of at
// least eight.
template <int N> bool blanks_before(const char *p) {
  if constexpr (N == 0) {
    return true;
  } else if constexpr (N == 2) {
    uint16_t h;
    std::memcpy(&h, p, 2);
    return h == static_cast<uint16_t>(blank_word);
  } else {
    uint64_t h;
    std::memcpy(&h, p, 8);
    return ((h ^ blank_word) << (8 * (8 - N))) == 0;
  }
}

// mantissa / 10^D as a 4-byte real, the value the general way gives (one rounding of exact
// operands is as good as two: docs/numeric-fields.md, section 6). A zero is +0 whatever the sign.
template <int D> float scaled_mantissa(int32_t mantissa) {
  return static_cast<float>(mantissa) / static_cast<float>(pow10_u64[D]);
}

// The layouts of a compiled F field that most records hold: blanks, in the place before the
// point a blank, a sign or one digit, the point where the descriptor puts it and a digit in every
// decimal place ("   .469700", " -.06053", " 0.99237"). The last eight characters are checked
// lane by lane in one word: after the xor with the layout a blank or point lane must be 0 and a
// decimal lane at most 9, which adding 0x7F or 0x76 carries into the lane's top bit. A carry out
// of a lane only comes from a lane that fails itself.
template <int W, int D> struct UsualLayout {
  static constexpr int first = W - 8;            // the field position of the word's first lane
  static constexpr int lead = W - D - 2 - first; // the lane before the point
  static constexpr uint64_t text = lanes_of([](int i) {
    return i <= lead ? ' ' : i == lead + 1 ? '.' : '0';
  });
  static constexpr uint64_t lead_mask = uint64_t{0xFF} << (8 * lead);
  // The checks with the lead lane held to a blank, and with it let free.
  static constexpr uint64_t carry_blank =
      lanes_of([](int i) { return i <= lead + 1 ? 0x7F : 0x76; });
  static constexpr uint64_t tops_blank = 0x8080808080808080;
  static constexpr uint64_t carry_free = carry_blank & ~lead_mask;
  static constexpr uint64_t tops_free = tops_blank & ~lead_mask;
};

template <uint64_t Carry, uint64_t Tops> bool lanes_fit(uint64_t v) {
  return (((v + Carry) | v) & Tops) == 0;
}

// A field not of the usual layout with a blank before the point (v: its last eight characters
// xor the layout): with a sign or a digit there, or else the general way.
template <int W, int D>
[[gnu::noinline]] bool read_led_field_of(const char *p, uint64_t v, float &item) {
  using L = UsualLayout<W, D>;
  if (!lanes_fit<L::carry_free, L::tops_free>(v)) return read_justified_field_of<W, D>(p, item);
  const char c = static_cast<char>(((v & L::lead_mask) >> (8 * L::lead)) ^ ' ');
  const int32_t digits = static_cast<int32_t>(eight_lane_number(v & ~L::lead_mask));
  int32_t mantissa = digits;
  if (c == '-')
    mantissa = -digits;
  else if (c >= '0' && c <= '9')
    mantissa += (c - '0') * static_cast<int32_t>(pow10_u64[D]);
  else if (c != '+')
    return read_justified_field_of<W, D>(p, item);
  item = scaled_mantissa<D>(mantissa);
  return true;
}

template <int W, int D>
[[gnu::always_inline]] inline bool read_usual_field_of(const char *p, float &item) {
  using L = UsualLayout<W, D>;
  static_assert(W >= 8 && W <= 16 && D >= 1 && L::lead >= 0);
  if (!blanks_before<L::first>(p)) return read_justified_field_of<W, D>(p, item);
  uint64_t word;
  std::memcpy(&word, p + L::first, 8);
  const uint64_t v = word ^ L::text;
  if (!lanes_fit<L::carry_blank, L::tops_blank>(v)) [[unlikely]]
    return read_led_field_of<W, D>(p, v, item);
  item = scaled_mantissa<D>(static_cast<int32_t>(eight_lane_number(v)));
  return true;
}

// The digits of units < 10^N in pairs, a single digit first for N odd: the leading digit or pair
// is the high word of units times ceil(2^64 / 10^k), k the digits after it, and each further pair
// the high word of the low word times 100 (why the ceiling's excess never moves a digit:
// docs/numeric-fields.md, section 4).
template <int N> struct DigitPairs {
  static constexpr int lead = N % 2 ? 1 : 2; // digits in the first
  static constexpr int count = (N + 1) / 2;
  uint64_t top[count];
  // The pairs after the first at to[0], to[2], ...
  [[gnu::always_inline]] void store_rest(char *to) const {
#pragma GCC unroll 4
    for (int i = 1; i < count; ++i) std::memcpy(to + 2 * (i - 1), digit_pairs + 2 * top[i], 2);
  }
};

template <int N> [[gnu::always_inline]] inline DigitPairs<N> digit_pairs_of(uint64_t units) {
  using P = DigitPairs<N>;
  P p;
  if constexpr (N <= 2) {
    p.top[0] = units;
  } else {
    // All products before any store: the compiler then keeps each low word in place.
    u128 t = static_cast<u128>(units) * (~uint64_t{0} / pow10_u64[N - P::lead] + 1);
    p.top[0] = static_cast<uint64_t>(t >> 64);
#pragma GCC unroll 4
    for (int i = 1; i < P::count; ++i) {
      t = static_cast<u128>(static_cast<uint64_t>(t)) * 100;
      p.top[i] = static_cast<uint64_t>(t >> 64);
    }
  }
  return p;
}

// The D digits of units < 10^D at to[0..D); with D odd the first digit goes out together with the
// point before it, at to[-1].
template <int D> [[gnu::always_inline]] inline void write_decimals(uint64_t units, char *to) {
  const DigitPairs<D> p = digit_pairs_of<D>(units);
  if constexpr (DigitPairs<D>::lead == 1) {
    uint16_t pair;
    std::memcpy(&pair, digit_pairs + 2 * p.top[0], 2);
    pair ^= '0' ^ '.'; // "0d" to ".d"
    std::memcpy(to - 1, &pair, 2);
  } else {
    std::memcpy(to, digit_pairs + 2 * p.top[0], 2);
  }
  p.store_rest(to + DigitPairs<D>::lead);
}

// The blanks of an F field of width W before Place, and at Place a minus (when minus is -1)
// or a blank: one word of blanks and the sign with the point after it, stored at `at`, and what
// lies beyond the point is written over afterwards. W >= Place + 2.
template <int W, int Place>
[[gnu::always_inline]] inline void write_sign_and_point(int64_t minus, char *out) {
  constexpr int at = Place > 6 ? Place - 6 : 0;
  constexpr int lane = Place - at;
  constexpr uint64_t text = lanes_of([](int i) { return i == lane + 1 ? '.' : ' '; });
  const uint64_t word = text ^ (static_cast<uint64_t>(minus) & (uint64_t{'-' ^ ' '} << (8 * lane)));
  if constexpr (at > 0) std::memset(out, ' ', at);
  if constexpr (W >= 8)
    std::memcpy(out + at, &word, 8);
  else
    std::memcpy(out, &word, Place + 2);
}

// The F field, under six decimals, of a real that rounds to 1 <= units / 10^6 < 10: one digit
// before the point, units = floor(|x| * 10^6 + 1/2) from y as below (docs/numeric-fields.md,
// section 3).
template <int W, int D> [[gnu::noinline]] void edit_unit_field_of(double y, float x, char *out) {
  static_assert(D == 6 && W >= D + 3 && W <= 16);
  if (!(std::fabs(y) < 20 * pow10_exact[D] - 1)) return edit_real_field(x, W, D, out);
  const uint64_t units = (static_cast<uint64_t>(static_cast<int64_t>(std::fabs(y))) + 1) >> 1;
  const DigitPairs<D + 1> p = digit_pairs_of<D + 1>(units);
  write_sign_and_point<W, W - D - 3>(static_cast<int64_t>(y) >> 63, out);
  const uint16_t whole = static_cast<uint16_t>(('0' + p.top[0]) | ('.' << 8));
  std::memcpy(out + W - D - 2, &whole, 2);
  p.store_rest(out + W - D);
}

// The F field of a real that rounds below 1, units = floor(|x| * 10^D + 1/2) as in
// edit_fraction_field: the half, rounded up, of the truncation of y = x * 2 * 10^D, which is
// exact and negative exactly when the field shows a minus (docs/numeric-fields.md, section 2). A
// real for which units would reach 10^D, infinities and NaN take the other ways. True when the
// field is asterisks.
template <int W, int D>
[[gnu::always_inline]] inline bool edit_fraction_field_of(float x, char *out) {
  static_assert(D >= 1 && D <= 7 && W >= D + 1 && W <= 16);
  constexpr double twice_scale = 2 * pow10_exact[D];
  const double y = static_cast<double>(x) * twice_scale;
  if (!(std::fabs(y) < twice_scale - 1)) {
    if constexpr (D == 6 && W >= D + 3)
      edit_unit_field_of<W, D>(y, x, out);
    else
      edit_real_field(x, W, D, out);
    return out[0] == '*';
  }
  const int64_t twice = static_cast<int64_t>(y);
  if constexpr (W == D + 1) {
    if (twice < 0) { // no room for the minus
      std::memset(out, '*', W);
      return true;
    }
    if constexpr (D % 2 == 0) out[0] = '.';
    write_decimals<D>((static_cast<uint64_t>(twice) + 1) >> 1, out + 1);
  } else {
    const uint64_t units = (static_cast<uint64_t>(static_cast<int64_t>(std::fabs(y))) + 1) >> 1;
    write_sign_and_point<W, W - D - 2>(twice >> 63, out);
    write_decimals<D>(units, out + W - D);
  }
  return false;
}

template <int W, int D> constexpr bool usual_read_layout = reads_in_one_word(W, D);
template <int W, int D> constexpr bool fraction_edit_layout = edits_in_one_word(W, D);
constexpr bool lanes_in_order = std::endian::native == std::endian::little && FLT_EVAL_METHOD == 0;

} // namespace detail

// Reads the F(W).(D) field at field[0..W) when it is plain and stores its value (what
// read_real_text gives); false, with item untouched, when read_real_text must decide.
template <int W, int D>
[[gnu::always_inline]] inline bool read_plain_field_of(const char *field, float &item) {
  if constexpr (detail::lanes_in_order && detail::usual_read_layout<W, D>)
    return detail::read_usual_field_of<W, D>(field, item);
  else
    return read_justified_field_of<W, D>(field, item);
}

// Writes x under F(W).(D) to out[0..W), as edit_real_field does; true when the field is
// asterisks (the short way's own result is then a constant false).
template <int W, int D> [[gnu::always_inline]] inline bool edit_real_field_of(float x, char *out) {
  if constexpr (detail::lanes_in_order && detail::fraction_edit_layout<W, D>) {
    return detail::edit_fraction_field_of<W, D>(x, out);
  } else {
    edit_real_field(x, W, D, out);
    return out[0] == '*';
  }
}

// The short ways of each descriptor, by its width and decimals, for the tests and sweeps that
// check them against the general routines (a record plan calls them directly).
using PlainFieldReader = bool (*)(const char *field, float &item);
using FieldEditor = bool (*)(float x, char *out);
struct CompiledField {
  int16_t width;
  int16_t decimals;
  PlainFieldReader read;
  FieldEditor edit;
};

#define RUX_FIELD_ROUTINES(W, D) {W, D, &read_plain_field_of<W, D>, &edit_real_field_of<W, D>},
inline constexpr CompiledField compiled_fields[] = {RUX_COMPILED_FIELDS(RUX_FIELD_ROUTINES)};
#undef RUX_FIELD_ROUTINES

} // namespace rux
