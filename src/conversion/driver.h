// The conversion run: its working set and its stages in their fixed order.
#pragma once

#include "dialogue/dialogue_run.h"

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

// Everything one conversion owns: the dialogue's and the opening's state and the working set. Made
// and owned by its caller; one run at a time on a thread, any number side by side on threads.
struct Run : DialogueRun {
  ConversionState state;
};

// The running run's working set, on this thread.
ConversionState &conversion_state();

// While it lives, `run` is this thread's running run, started afresh: the record layer's console
// and files from `setup`, the dialogue and the opening as before their first call, the working
// set zero. The run that was running before on this thread is the running one again at its end.
// For the statements of a run without its stages (tests, fuzzers); run_conversion makes one.
class RunScope {
public:
  RunScope(Run &run, const RunSetup &setup);
  ~RunScope();
  RunScope(const RunScope &) = delete;
  RunScope &operator=(const RunScope &) = delete;

private:
  RecordLayerRoom *before_;
};

// A stage: no arguments, no result; it returns or ends the run.
struct Stage {
  const char *name;
  void (*run)();
};

extern const Stage stages[];
extern const int stage_count;

// Runs one whole conversion in `run` with the console, files and arguments of `setup`; returns
// the exit status. Every unit is closed when it returns, so runs can follow one another in one
// run object, and runs in run objects of their own side by side on threads.
int run_conversion(Run &run, const RunSetup &setup);
// The same in a run object of its own.
int run_conversion(const RunSetup &setup);

// The program's entry: the conversion on the process's own console.
int run_program(int argc, char **argv);

} // namespace rux
