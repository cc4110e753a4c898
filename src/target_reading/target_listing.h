// A target's records listed field by field (tov2cif --show, the page): each field's columns,
// name and text.
#pragma once

#include "target_reading/target_reader.h"

#include <string>

namespace target_reading {

// The listing of `target`'s records: per record a line with its number and kind ("record 4: atom
// 1 of 2"), then one line per field with its columns, its name and its text (blanks around a
// number left out, a text field in quotes with its trailing blanks left out).
std::string target_listing(const Target &target);

} // namespace target_reading
