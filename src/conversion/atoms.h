// The ATOMS section: coordinate and deviation lines collected into two scratch files, checked,
// and paired back into the target file's atom records.
#pragma once

namespace rux {

inline constexpr int atom_name_length = 4;

// Moves the non-blank characters of an 8-character name field to the left, in order; the first
// four make the atom name.
void compact_name(const char (&raw)[8], char (&name)[atom_name_length]);

// Finds "ATOMS " and copies every " ATCO" line to unit 3 and every " ATCE" line to unit 4 as
// scratch records, up to a "*EOS " line; sets coordinate_count and deviation_count.
void collect_atoms();
// Stops the run with "ATOM PARAMETER LINES ARE IMBALANCED" when the counts differ.
void check_atom_balance();
// Rewinds unit 3, then unit 4.
void rewind_atom_scratch();
// Reads the scratch files back in step and writes one atom record per pair; stops the run with
// "ATOM-KOORDINATEN UND STD.ABW. NICHT IN GLEICHER FOLGE" at the first pair whose names differ.
void write_atom_records();

} // namespace rux
