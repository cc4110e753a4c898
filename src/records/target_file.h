// Writers of the target file's header, cell, centring and symmetry records (unit 2).
#pragma once

namespace rux {

// Header record, 71 columns:
//   1-10 3.50 | 11-13 atoms | 14-16 centring vectors | 17-19 symmetry matrices
//   20-22 centre code | 23-25 -1 | 26-35 2.00 | 36-38 1 | 39-41 3 | 42-44 1 | 45-70 blank | 71 1
void write_header_record();
// Cell record: 1-30 a, b, c (F10.4); 31-60 alpha, beta, gamma (F10.6).
void write_cell_record();
// One record per centring vector: 1-30 x, y, z (F10.8).
void write_centring_records();
// One record per symmetry matrix, 72 columns: per row 15 columns translation (F15.9), then the
// three rotation elements (F3.0).
void write_symmetry_records();

} // namespace rux
