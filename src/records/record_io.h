// The record layer's face: units and sequential record input and output on text files, the
// console and internal records, the record primitives for the format walk, and the end of the
// run. Each job has its own header, all brought in here: the unit table (unit_table.h), the
// statements and record primitives (record_statements.h), the end of the run (run_end.h) and the
// statements' inline bodies (record_plans.h).
#pragma once

#include "records/format.h"
#include "records/record_statements.h"
#include "records/run_end.h"
#include "records/unit_table.h"

namespace rux {

// Where a run goes for its console and its command-line arguments. A whole run can be driven
// in-process with other handles (tests, fuzzers).
struct RunSetup {
  int input_fd = 0;
  int output_fd = 1;
  int error_fd = 2;
  int argc = 0;
  char **argv = nullptr;
  // End the process at the end of the run instead of unwinding to the entry: the program itself
  // has nothing to unwind, and a first throw costs a static binary more than the whole example.
  bool exit_process = false;
  // Walk every format item by item, also where a record plan would do: the reference the plans
  // are checked against.
  bool walk_only = false;
};

// Starts a run's record layer: no file unit, the console from `setup` (one console unit when
// standard input and output are both terminals, two otherwise). Drops all state of a run before.
void start_record_layer(const RunSetup &setup);
const RunSetup &run_setup();

} // namespace rux

// The statements' inline bodies: a record goes by its format's plan where it can.
#include "records/record_plans.h"
