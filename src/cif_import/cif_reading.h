// A CIF data block read into a Structure: cell, title, symmetry (symmetry_reading) and sites.
#pragma once

#include "cif_import/messages.h"
#include "cif_import/run_memo.h"
#include "cif_import/structure.h"

#include <gemmi/cifdoc.hpp>

#include <vector>

namespace cif2rux {

// Whether the block is meant to hold a structure: it has a cell length or a fractional
// coordinate. Other blocks (publication data, global blocks) are passed over.
bool holds_structure(const gemmi::cif::Block &block);

// Whether the block has any item of the _atom_site_ category. A block that holds a structure by
// holds_structure but has none (reflections, publication data with a cell) is passed over with a
// note rather than refused.
bool has_atom_sites(const gemmi::cif::Block &block);

// Reads a structure block: checks what gemmi checks over a whole document (every tag with a
// value, no tag twice), then reads the cell, the title, the symmetry (`origin_choice` as
// read_symmetry takes it) and the sites. Appends its warnings to `warnings`; a fault ends the
// block through refuse().
Structure read_block(const gemmi::cif::Block &block, int origin_choice, RunMemo &memo,
                     std::vector<Note> &warnings);

} // namespace cif2rux
