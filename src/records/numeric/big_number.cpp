// The big integer's long division, the one step of it too long to inline.
#include "records/numeric/big_number.h"

namespace rux {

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

} // namespace rux
