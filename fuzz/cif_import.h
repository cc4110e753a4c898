// Fuzz check of cif2rux's importer: arbitrary bytes as a CIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// Imports the input in a private directory; no crash, and every structure file written reads
// back as its CIF block and converts with rux2tov (in-process) with exit status 0, no other
// file is left, and each message line has the shape "FILE[:LINE]: text".
std::string check_cif_import(const uint8_t *data, size_t size);

} // namespace rux::fuzz
