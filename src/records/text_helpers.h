// Small helpers of the record layer and the dialogue on characters, one home for each: the lanes
// of a word that are not zero, short copies and the digits of an integer. The word and digit
// helpers they share with the numeric fields live in numeric/numeric_base.h.
#pragma once

#include "records/numeric/numeric_base.h"

#include <cstdint>
#include <cstring>

namespace rux {

// The top bit of every lane of x that is not zero; a lane's carry never reaches the next lane.
constexpr uint64_t nonzero_lanes(uint64_t x) {
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
  return (((x & low7) + low7) | x) & ~low7;
}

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
