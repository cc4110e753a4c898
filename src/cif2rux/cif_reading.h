// A CIF data block read into a plain structure: cell, operations, sites with their uncertainties.
#pragma once

#include "cif2rux/decimal.h"

#include <gemmi/cifdoc.hpp>
#include <gemmi/symmetry.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cif2rux {

// One line of standard error: the line of the CIF when known (0 otherwise) and the reason.
struct Note {
  int line = 0;
  std::string text;
};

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

struct BlockReading {
  bool refused = false;
  Note refusal;
  std::vector<Note> warnings;
  Structure structure;
};

// Whether the block is meant to hold a structure: it has a cell length or a fractional
// coordinate. Other blocks (publication data, global blocks) are passed over.
bool holds_structure(const gemmi::cif::Block &block);

// Reads a structure block; a fault in it refuses it with the reason.
BlockReading read_block(const gemmi::cif::Block &block);

} // namespace cif2rux
