// The dialogue's part of a run object, and the record layer's beneath it: what the file dialogue
// remembers and what the opening keeps, for the whole run.
#pragma once

#include "dialogue/file_dialogue.h"
#include "dialogue/opening.h"
#include "records/record_io.h"

namespace rux {

struct DialogueRun {
  RecordLayerRoom records;
  DialogueState dialogue;
  OpeningState opening;
};

// The running run's part, on this thread: the run object given to start_record_layer, which is
// a DialogueRun wherever the dialogue or the opening runs.
inline DialogueRun &dialogue_run() { return *static_cast<DialogueRun *>(running_run()); }

} // namespace rux
