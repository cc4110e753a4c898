// The record layer's own state, shared by its files and by no one else: the one RecordLayer of a
// run (its console units, file units, internal record, running statement, stop status and
// overflow count).
#pragma once

#include "records/format.h"
#include "records/record_io.h"

#include <cstdint>

namespace rux {

// The running statement: what an error report names. Its unit, which the record primitives act
// on, is the run's RunUnits::running.
struct Statement {
  const char *name = "";
  FormatWalk walk;
  bool want_end = false;
  bool hit_end = false;
  int32_t source_line = 0; // internal records: the file line they came from
  Unit *named = nullptr;   // a write: the unit it names, whose records it counts
};

// The numeric fields of a run's files that were written as asterisks, and where the first is.
struct Overflow {
  int64_t count = 0;
  int32_t record = 0;
  int first_column = 0;
  int last_column = 0;
};

// The record layer's part of a run object, built in the run's RecordLayerRoom; made afresh at the
// start of each run so no state leaks between runs.
struct RecordLayer : RunUnits {
  RecordLayerRoom *room = nullptr; // where it is built
  void *run = nullptr;             // the whole run object, for the layers above
  RunSetup setup;
  Unit console_in;
  Unit console_out;
  Unit *console_input = nullptr;
  Unit *console_output = nullptr;
  char console_in_buffer[console_buffer_size];
  char console_out_buffer[console_buffer_size];
  Unit internal;
  Statement statement;
  int stop_status = 0;
  Overflow overflow;
  // The file units' buffers, each with room before it for the first part of a record that runs
  // past the buffer's end (gather_record).
  char file_buffers[max_file_units][carry_room + text_buffer_size];
};

static_assert(sizeof(RecordLayer) <= sizeof(RecordLayerRoom::bytes) &&
                  alignof(RecordLayer) <= alignof(RecordLayerRoom),
              "the record layer outgrew its room in the run object: raise record_layer_size");

// The running run's record layer, on this thread.
inline RecordLayer &layer() { return static_cast<RecordLayer &>(*running_units); }

} // namespace rux
