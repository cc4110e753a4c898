// A CIF structure block as plain data: the cell, the group's operations, the sites with their
// uncertainties, and the CIF's lines for messages.
#pragma once

#include "cif_import/decimal.h"

#include <gemmi/symmetry.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cif2rux {

struct Site {
  std::string label; // as in the CIF, cut to 8 characters
  std::array<Measured, 3> xyz;
};

struct Structure {
  std::string title;                    // ASCII, at most 80 characters
  std::array<Measured, 6> cell;         // a, b, c, alpha, beta, gamma
  std::vector<gemmi::Op> operations;    // the group, wrapped, in the CIF's order, x,y,z first
  std::vector<uint64_t> operation_keys; // key_if_fits of each operation, made once
  std::string symbol;                   // the H-M symbol for people (ASCII), may be empty
  char symbol_letter = 0;         // the lattice letter of the block's H-M or Hall symbol, or 0
  bool rhombohedral_cell = false; // a = b = c and alpha = beta = gamma
  std::vector<Site> sites;
  // Lines of the CIF for messages (0 when unknown).
  std::array<int, 6> cell_lines{};
  int symmetry_line = 0;
  int sites_line = 0;
};

} // namespace cif2rux
