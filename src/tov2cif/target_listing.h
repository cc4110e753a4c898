// --show: every record of a target file with its fields' columns and names.
#pragma once

#include "target_reading/target_reader.h"

#include <string>

namespace tov2cif {

// The listing of `target`'s records: per record a line with its number and kind ("record 4: atom
// 1 of 2"), then one line per field with its columns, its name and its text (blanks around a
// number left out, a text field in quotes with its trailing blanks left out).
std::string target_listing(const target_reading::Target &target);

} // namespace tov2cif
