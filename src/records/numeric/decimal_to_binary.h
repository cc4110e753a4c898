// Decimal to binary: the nearest 8-byte real to a decimal mantissa times a power of ten, the
// value every F field read comes to before it is narrowed.
#pragma once

#include <cstdint>

namespace rux {

// The decimal exponents a field's value can reach with a chance of a finite non-zero result.
inline constexpr int min_dec_exp = -342; // below: at most 10^18 * 10^-343, which rounds to zero
inline constexpr int max_dec_exp = 308;  // above: at least 10^309, an overflow

// The nearest 8-byte real to m * 10^q (ties to even), for m > 0 and q in [min_dec_exp,
// max_dec_exp]. A result beyond the largest 8-byte real comes back as infinity with `overflow`
// set; `overflow` is otherwise left alone. Pure; never ends the run.
double decimal_to_double(uint64_t m, int q, bool &overflow);

} // namespace rux
