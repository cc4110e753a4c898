// Makes large valid structure files for the benchmarks, and knows the size of the target file a
// conversion of them gives.
#pragma once

#include <cstdint>

namespace rux_bench {

struct StructureShape {
  int64_t atoms = 1000;      // coordinate lines, and as many deviation lines
  int symmetry_lines = 10;   // 0 to 48
  char centre_mark = 'N';    // '-', 'C', '+' or 'N'
  char lattice_letter = 'P'; // P, A, B, C, I, F or R
  bool crlf = true;          // line ends CR LF (as the files come from the original system)
  bool grouped = false;      // all coordinate lines first, then all deviation lines
  uint64_t seed = 1;         // same seed, same file
};

// Number of centring records that a lattice letter gives (0 for an unknown letter).
int centring_count(char lattice_letter);

// Bytes of the target file that converting a file of this shape writes (records end in CR LF).
int64_t target_bytes(const StructureShape &shape);

// Bytes each of the two scratch files receives: one 60-character record per atom plus CR LF.
int64_t scratch_bytes(const StructureShape &shape);

// Writes the structure file; returns its size in bytes, or -1 when it cannot be written.
int64_t generate_structure_file(const char *path, const StructureShape &shape);

} // namespace rux_bench
