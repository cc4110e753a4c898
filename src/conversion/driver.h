// The conversion run: its working set and its stages in their fixed order.
#pragma once

#include <cstdint>

namespace rux {

struct RunSetup;

inline constexpr int max_symmetry_matrices = 48;
inline constexpr int title_length = 80;

// The one working set of a run; every field zero (the title blank) at the start.
struct ConversionState {
  char title[title_length];
  float cell[6]; // a, b, c, alpha, beta, gamma
  char centre_mark;
  char lattice_letter;
  int32_t centre_code;                                  // 1 or 2
  int32_t centring_count;                               // 1 to 4
  float centring_vectors[4][3];                         // vector 1 stays (0, 0, 0)
  int32_t symmetry_count;                               // 0 to 48
  float symmetry_matrices[max_symmetry_matrices][3][4]; // row r: rotation 1, 2, 3, translation
  int32_t coordinate_count;
  int32_t deviation_count;
};

// The run's state, valid during a run.
ConversionState &conversion_state();

// A stage: no arguments, no result; it returns or ends the run.
struct Stage {
  const char *name;
  void (*run)();
};

extern const Stage stages[];
extern const int stage_count;

// Runs one whole conversion with the given console and arguments; returns the exit status.
// Every unit is closed when it returns, so runs can follow one another in one process.
int run_conversion(const RunSetup &setup);

// The program's entry: the conversion on the process's own console.
int run_program(int argc, char **argv);

} // namespace rux
