// The dialogue's part of a run object: what the file dialogue remembers and what the opening
// keeps, for the whole run.
#pragma once

#include "dialogue/file_dialogue.h"
#include "dialogue/opening.h"

namespace rux {

struct DialogueRun {
  DialogueState dialogue;
  OpeningState opening;
};

// The running run's part, on this thread: valid between enter_dialogue_run and the run's end.
DialogueRun &dialogue_run();
// Makes `run` the running one on this thread; returns the one that ran before (nullptr for none).
DialogueRun *enter_dialogue_run(DialogueRun *run);

} // namespace rux
