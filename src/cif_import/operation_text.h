// One symmetry operation as a CIF writes it ("x,y,z", "-x+1/2,y,0.5-z") read into a gemmi
// operation, decimal translations taken as the 24ths they stand for.
#pragma once

#include "cif_import/messages.h"

#include <gemmi/symmetry.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace cif2rux {

// A decimal that is a 24th only rounded, as "0.6667" is 2/3: worth a word to the user.
struct RoundedDecimal {
  std::string decimal;  // as written, without its sign: "0.6667"
  std::string fraction; // the fraction taken, in lowest terms: "2/3"
};

struct OperationReading {
  bool read = false;
  gemmi::Op op; // wrapped into [0, 1), when read
  // When not read: the refusal, whose text takes the operation's place in its list, its text and
  // `detail` (the number or decimal at fault, or gemmi's reason).
  Message fault = Message::operation_unreadable;
  std::string detail;
  std::vector<RoundedDecimal> rounded; // in the order written; empty when every decimal is exact
};

// Reads one operation's text (the value as cif::as_string gives it). A decimal is taken as the
// k/24 it equals exactly, or, written with at least three decimals, as the one k/24 that rounds
// to it; any other decimal, and a number of more than four digits before the point, leaves the
// reading unread with the text named in its fault (gemmi multiplies the numbers it reads
// without a bound, so no longer number reaches it). Everything else is gemmi's triplet syntax,
// its faults given in the operation's own words. Holds no state between calls.
OperationReading read_operation(std::string_view text);

} // namespace cif2rux
