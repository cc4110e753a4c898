// The record layer's face: units and sequential record input and output on text files, the
// console and internal records, the record primitives for the format walk, and the end of the
// run. Each job has its own header, all brought in here: the unit table (unit_table.h), the
// statements and record primitives (record_statements.h), the end of the run (run_end.h) and the
// statements' inline bodies (record_plans.h).
#pragma once

#include "platform/platform.h"
#include "records/format.h"
#include "records/record_statements.h"
#include "records/run_end.h"
#include "records/unit_table.h"

namespace rux {

class MemoryFile;
class MemoryFolder;

// Where a run goes for its console, its files and its command-line arguments. A whole run can be
// driven in-process with other handles (tests, fuzzers), in a directory of its own, or wholly in
// memory.
struct RunSetup {
  platform::Handle input_handle = platform::standard_input();
  platform::Handle output_handle = platform::standard_output();
  platform::Handle error_handle = platform::standard_error();
  // The directory the run's file names are taken in: a handle that stays open for the run, or
  // the current directory.
  platform::Handle directory = platform::current_directory;
  // A run in memory: its files in `folder` instead of the directory, its console read from
  // `input` and written to `output` and `errors` instead of the three handles. All four or none.
  MemoryFolder *folder = nullptr;
  MemoryFile *input = nullptr;
  MemoryFile *output = nullptr;
  MemoryFile *errors = nullptr;
  int argc = 0;
  char **argv = nullptr;
  // End the process at the end of the run instead of unwinding to the entry: the program itself
  // has nothing to unwind, and a first throw costs a static binary more than the whole example.
  bool exit_process = false;
  // Walk every format item by item, also where a record plan would do: the reference the plans
  // are checked against.
  bool walk_only = false;
};

// The record layer's part of a run object: its units, their buffers, the running statement and
// the run's end, fixed in size. Plain room here; what it holds is the layer's own.
inline constexpr int record_layer_size = 35 * 1024;
struct RecordLayerRoom {
  alignas(16) unsigned char bytes[record_layer_size];
};

// Starts a run's record layer in `room` and makes it this thread's running one: no file unit,
// the console from `setup` (one console unit when standard input and output are both terminals,
// two otherwise). Drops all state of a run before in that room. `run` is the whole run object,
// for the layers above (running_run).
void start_record_layer(RecordLayerRoom &room, const RunSetup &setup, void *run = nullptr);
const RunSetup &run_setup();
// The run object given to start_record_layer for this thread's running run.
void *running_run();
// This thread's running record layer (nullptr before any), and making one started before (or
// none) the running one again, for a run that ends while another waits on the same thread.
RecordLayerRoom *running_record_layer();
void resume_record_layer(RecordLayerRoom *room);

} // namespace rux

// The statements' inline bodies: a record goes by its format's plan where it can.
#include "records/record_plans.h"
