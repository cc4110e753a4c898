// Reads a written structure file back by the structure file's own column rules, independently
// of cif2rux's writer, and compares it with the CIF block it came from.
#pragma once

#include <gemmi/cifdoc.hpp>

#include <string>

namespace cif2rux::test {

// "" when the structure file gives back the block's cell, symmetry (the widened lines equal the
// CIF's operations, none twice), sites and uncertainties; otherwise the first difference.
std::string check_readback(const std::string &rux, const gemmi::cif::Block &block);

// The structure file's layout alone: sections, columns, ASCII, LF line ends; "" or the fault.
std::string check_layout(const std::string &rux);

} // namespace cif2rux::test
