// The word arithmetic and digit helpers of the numeric fields: the 128-bit unsigned integer, the
// powers of ten, eight characters in the lanes of one word, and the digit pairs.
#pragma once

#include <cstdint>

#if !defined(__SIZEOF_INT128__)
#error "numeric field editing needs a 128-bit unsigned integer type"
#endif

namespace rux {

__extension__ typedef unsigned __int128 u128;

inline constexpr uint64_t pow10_u64[20] = {1ULL,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL,
                                           10000000000000000ULL,
                                           100000000000000000ULL,
                                           1000000000000000000ULL,
                                           10000000000000000000ULL};

// Every power of ten up to 10^22 is an 8-byte real, so one correctly rounded multiplication or
// division by it gives the correctly rounded result when the mantissa is exact too.
inline constexpr double pow10_exact[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Eight blanks as one word: eight characters loaded at once compare against it lane by lane.
inline constexpr uint64_t blank_word = 0x2020202020202020;

// A word of eight lanes, lane i in byte i: on a little-endian machine the characters in memory
// order, the first in the lowest byte.
template <class LaneValue> constexpr uint64_t lanes_of(LaneValue lane_value) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(lane_value(i) & 0xFF) << (8 * i);
  return v;
}

// The number in eight lanes of digit values, the first lane the most significant: pairs, groups
// of four, then all eight, each step one product that adds every other lane times its weight to
// the lane before it. No sum leaves its lane: 99, 9999 and 10^8 - 1 at most.
inline uint32_t eight_lane_number(uint64_t v) {
  v = ((v * (1 + (10 << 8))) >> 8) & 0x00FF00FF00FF00FF;
  v = ((v * (1 + (100 << 16))) >> 16) & 0x0000FFFF0000FFFF;
  return static_cast<uint32_t>((v * (1 + (uint64_t{10000} << 32))) >> 32);
}

// The two characters of every number below 100, at 2 * n.
inline constexpr char digit_pairs[201] = "00010203040506070809"
                                         "10111213141516171819"
                                         "20212223242526272829"
                                         "30313233343536373839"
                                         "40414243444546474849"
                                         "50515253545556575859"
                                         "60616263646566676869"
                                         "70717273747576777879"
                                         "80818283848586878889"
                                         "90919293949596979899";

} // namespace rux
