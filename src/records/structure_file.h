// Readers of the structure file's title, cell, space-group and symmetry sections (unit 1).
#pragma once

namespace rux {

inline constexpr int symmetry_line_length = 66;

// Each finds its section (ending the run when it is missing), reads its body into the run's
// ConversionState and leaves unit 1 after the last body line read. The end of the file inside a
// body or a malformed number ends the run with an error report.

// Reads the title line (1X,A80) and writes it as the target file's first record (A80).
void read_title_section();
// Reads a, b, c, alpha, beta, gamma (10X,6F10.4).
void read_cell_section();
// Reads the centre mark and the lattice letter (10X,2A1).
void read_space_group_section();
// Reads symmetry lines up to a line beginning "*EOS"; the 49th line stops the run with
// "TOO MANY SYMMETRY LINES".
void read_symmetry_section();

} // namespace rux
