// rux_generate: writes a large valid structure file.
//   rux_generate FILE ATOMS [SYMMETRY_LINES [MARK LETTER [SEED]]] [--lf] [--grouped]
#include "generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Sorts the arguments into flags, which may stand anywhere, and positional values, fills a
// StructureShape from them and hands it to generate_structure_file. Values not given keep the
// defaults of the shape. Exits with 2 for bad arguments and 1 when writing fails.
int main(int argc, char **argv) {
  rux_bench::StructureShape shape;
  const char *positional[6] = {};
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lf") == 0)
      shape.crlf = false;
    else if (std::strcmp(argv[i], "--grouped") == 0)
      shape.grouped = true;
    else if (count < 6)
      positional[count++] = argv[i];
  }
  if (count < 2) {
    std::fprintf(stderr, "usage: rux_generate FILE ATOMS [SYMMETRY_LINES [MARK LETTER [SEED]]] "
                         "[--lf] [--grouped]\n");
    return 2;
  }
  shape.atoms = std::atoll(positional[1]);
  if (count > 2) shape.symmetry_lines = std::atoi(positional[2]);
  // Mark and letter are taken only as a pair.
  if (count > 4) {
    shape.centre_mark = positional[3][0];
    shape.lattice_letter = positional[4][0];
  }
  if (count > 5) shape.seed = std::strtoull(positional[5], nullptr, 10);
  // Checked before the generator opens the path, so a refused shape leaves an existing file
  // untouched.
  if (shape.atoms < 0 || shape.symmetry_lines < 0 || shape.symmetry_lines > 48 ||
      rux_bench::centring_count(shape.lattice_letter) == 0) {
    std::fprintf(stderr, "rux_generate: atoms >= 0, 0 to 48 symmetry lines, a known letter\n");
    return 2;
  }
  const long long bytes = rux_bench::generate_structure_file(positional[0], shape);
  if (bytes < 0) {
    std::perror(positional[0]);
    return 1;
  }
  // The target size is computed, not measured: 1000 atoms, 10 symmetry lines and P give 80989
  // bytes.
  std::printf("%s: %lld bytes, %lld atoms, %d symmetry lines; target %lld bytes\n", positional[0],
              bytes, static_cast<long long>(shape.atoms), shape.symmetry_lines,
              static_cast<long long>(rux_bench::target_bytes(shape)));
  return 0;
}
