// The centre mark and the lattice letter of the space-group line, decoded by table.
#pragma once

namespace rux {

struct CentreRow {
  char mark;
  int code;
};

struct CentringRow {
  char letter;
  int count;           // valid vectors, the (0, 0, 0) vector included
  float vectors[3][3]; // vectors 2 to 4
};

extern const CentreRow centre_rows[];
extern const CentringRow centring_rows[];

// Sets centre_code from the mark (- or C: 1, + or N: 2), or stops the run with
// "Zentriersymbol nicht: + bzw N oder - bzw C".
void decode_centre_mark(char centre_mark);
// Sets centring_count and centring_vectors from the lattice letter (P A B C I F R), or stops the
// run with "FALSCHES ZENTRIERSYMBOL".
void decode_lattice_letter(char lattice_letter);

} // namespace rux
