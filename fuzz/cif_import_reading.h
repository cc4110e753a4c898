// The gemmi side of the importer's fuzz check, apart from the conversion's code (which needs a
// newer language level than gemmi's headers allow with some compilers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rux::fuzz {

// Imports the input into the current directory and checks the messages and every file written
// by reading it back against its block. Returns "" or the fault; `written` gets the names.
std::string import_and_read_back(const uint8_t *data, size_t size,
                                 std::vector<std::string> &written);

} // namespace rux::fuzz
