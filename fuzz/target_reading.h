// Fuzz check of the target-file reader and tov2cif's CIF writing: arbitrary bytes as a target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// Reads the input as a target file. A read error names a line of the input (or the one after
// its last, where the file ends too soon) and a reason. A target that reads holds the records its
// header counts, in their order, and each record's columns re-read by the check give its fields;
// its records joined again read as the same target. Its CIF is written or refused (refused
// exactly when the target holds what a CIF cannot take); a written CIF reads with gemmi as one
// block whose cell, operations and atom sites are the target's, each value written as asterisks
// a ? with a warning at its record.
std::string check_target_reading(const uint8_t *data, size_t size);

} // namespace rux::fuzz
