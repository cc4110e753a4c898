// Small helpers on characters, one home for each: eight characters in one word, digit pairs,
// short copies and the digits of an integer.
#pragma once

#include <cstdint>
#include <cstring>

namespace rux {

// Eight blanks as one word: eight characters loaded at once compare against it lane by lane.
inline constexpr uint64_t blank_word = 0x2020202020202020;

// A word of eight lanes, lane i in byte i: on a little-endian machine the characters in memory
// order, the first in the lowest byte.
template <class LaneValue> constexpr uint64_t lanes_of(LaneValue lane_value) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(lane_value(i) & 0xFF) << (8 * i);
  return v;
}

// The top bit of every lane of x that is not zero; a lane's carry never reaches the next lane.
constexpr uint64_t nonzero_lanes(uint64_t x) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
  return (((x & low7) + low7) | x) & ~low7;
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

// Copies n bytes: up to 16 in two overlapping moves, longer ones through memcpy.
inline void copy_bytes(char *to, const char *from, int n) {
  if (n >= 8 && n <= 16) {
    __builtin_memcpy(to, from, 8);
    __builtin_memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    __builtin_memcpy(to, from, 4);
    __builtin_memcpy(to + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (int i = 0; i < n; ++i) to[i] = from[i];
  } else {
    __builtin_memcpy(to, from, static_cast<size_t>(n));
  }
}

// Room integer_text needs beyond min_digits: a minus and the 19 digits of the largest magnitude.
inline constexpr int integer_text_room = 20;

// Writes v in decimal to out: a minus when v is negative, then its digits with zeros before them
// up to min_digits (no digit at all for 0 under min_digits 0). Returns the characters written,
// at most integer_text_room + min_digits.
inline int integer_text(int64_t v, int min_digits, char *out) {
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char reversed[integer_text_room];
  int count = 0;
  for (; magnitude != 0; magnitude /= 10)
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
  int length = 0;
  if (v < 0) out[length++] = '-';
  for (int z = count; z < min_digits; ++z) out[length++] = '0';
  while (count > 0) out[length++] = reversed[--count];
  return length;
}

} // namespace rux
