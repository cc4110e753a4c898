// A space-group symbol as CIFs spell it, or the group's number alone, to one entry of gemmi's
// table of space groups.
#pragma once

#include "cif_import/messages.h"

#include <gemmi/symmetry.hpp>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace cif2rux {

// A message about the lookup; its text takes the symbol or number looked up, then `detail`.
struct LookupNote {
  Message message;
  std::string detail;
};

struct GroupLookup {
  const gemmi::SpaceGroup *group = nullptr; // the entry, or null when refused
  // When refused: the refusal, whose text takes the symbol or number, then `details`.
  Message fault = Message::hm_unknown;
  std::array<std::string, 2> details;
  std::vector<LookupNote> notes; // the warnings due on the entry taken
};

// The cell as far as the lookup needs it: its angles alpha and gamma in degrees, which tell
// gemmi's hexagonal and rhombohedral settings apart, and whether a = b = c and
// alpha = beta = gamma.
struct CellShape {
  double alpha = 90;
  double gamma = 90;
  bool rhombohedral = false;
};

// Finds the entry of an H-M symbol (as cif::as_string gives it). What gemmi finds by itself is
// taken as gemmi finds it; otherwise the spellings CIFs use are read (subscripts as "2_1" or
// "2(1)", blanks around "/", the cubic "m3" for "m-3", a bar written after its digit as in
// "P1-", the axis marks "H", "R", "{hexagonal axes}", "{rhombohedral axes}"), and taken only
// where all readings give one entry. An axis mark, ":H" and ":R" among them, overrides what the
// cell's angles suggest and is refused when the cell disagrees. A symbol of a group with two
// origin choices that does not say which is refused, unless `origin_choice` (1 or 2; 0 for
// none) picks one, which a note then says. Holds no state between calls.
GroupLookup find_group_by_symbol(const std::string &symbol, const CellShape &cell,
                                 int origin_choice);

// Finds the entry of a space-group number as its tag holds it (blanks around it allowed): taken
// only when gemmi's table has one entry of that number (for 1 and 2 its primitive one, P 1 and
// P -1), with a note that it is the standard setting; otherwise refused.
GroupLookup find_group_by_number(std::string_view number);

} // namespace cif2rux
