// Fuzz check of the format walk: the system's input formats over random records (internal records
// and a text file), and its output formats with random values into a text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// Byte 0 picks the kind of walk and byte 1 a format or item size; the rest is the record text,
// the file's bytes or the values to write.
std::string check_format_walk(const uint8_t *data, size_t size);

} // namespace rux::fuzz
