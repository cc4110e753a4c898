// The exact integer arithmetic of the numeric fields' slow paths: a small unsigned big integer
// and the integer form of an 8-byte real that those paths take apart.
#pragma once

#include "records/numeric/numeric_base.h"

#include <bit>
#include <cstdint>

namespace rux {

// An unsigned big integer of fixed capacity, without allocation: 1536 bits cover every product
// and shift the slow paths of reading and editing form.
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

// floor(num / den) for quotients below 2^128; num is left holding the remainder.
u128 divide(BigNum &num, BigNum den);

// A finite non-negative 8-byte real as value = mantissa * 2^exponent, the mantissa with its
// implicit leading bit (none for a subnormal).
struct Binary {
  uint64_t mantissa;
  int exponent;
};

// The integer form of |v| for a finite v (the sign bit is ignored).
inline Binary decompose(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v) & ~(uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (uint64_t{1} << 52), biased - 1075};
}

} // namespace rux
