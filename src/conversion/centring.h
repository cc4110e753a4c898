// The centre mark and the lattice letter of the space-group line, decoded by table.
#pragma once

#include "conversion/conversion.h" // CentringRow, centring_rows

namespace rux {

struct CentreRow {
  char mark;
  int code;
};

extern const CentreRow centre_rows[];

// Sets centre_code from the mark (- or C: 1, + or N: 2), or stops the run with
// "Zentriersymbol nicht: + bzw N oder - bzw C".
void decode_centre_mark(char centre_mark);
// Sets centring_count and centring_vectors from the lattice letter (P A B C I F R), or stops the
// run with "FALSCHES ZENTRIERSYMBOL".
void decode_lattice_letter(char lattice_letter);

} // namespace rux
