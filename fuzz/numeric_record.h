// Fuzz check of one F field read from a running record: an internal read through the format walk
// against the numeric fields' conversion over memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// The input as for check_numeric_field: byte 0 picks the decimals, byte 1 the width, the rest is
// the field's record text.
std::string check_numeric_record(const uint8_t *data, size_t size);

} // namespace rux::fuzz
