// Fuzz check of the numeric input scan of one field and of the output of one real or integer field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// Byte 0 picks the decimals, byte 1 the width, the rest is the field's record text; its first
// four bytes are also taken as the bits of a real for output.
std::string check_numeric_field(const uint8_t *data, size_t size);

} // namespace rux::fuzz
