// The target files of the structure files just written, made by the conversion itself as a whole
// run in the output folder: in a few worker processes beside the importer, so that converting
// one file overlaps reading the next, or in this process where workers cannot be had.
#pragma once

#include "cif2rux/run_report.h"

#include <sys/types.h>

#include <deque>
#include <string>
#include <vector>

namespace cif2rux {

// How the conversion of one structure file ended: its exit status, and what it said (its stop
// text or error report on one line; nothing for the plain stop).
struct TargetRun {
  int status = 0;
  std::string said;
};

// A block whose target file is to be made, and what its report says when it is.
struct TargetJob {
  std::string name;                  // the structure file's name without ".RUX"
  std::string line;                  // the block's line for standard output
  std::string shown_target;          // the target's path as the line shows it
  std::string refusal_head;          // "FILE: block NAME: ", which starts the block's refusal
  LineKind kind = LineKind::written; // of the line: target_of_kept for a kept structure file
};

class TargetMaking {
public:
  // For the structure files of `directory`: finds the folder's absolute path, by which a signal
  // finds the files whatever the current directory, and starts up to `workers` worker processes
  // (none: every target is made in this process). Call after rux::remove_files_on_signals: the
  // signals then first end the workers, which remove the files of the runs they are in, and
  // remove the structure and target files of the blocks not said yet.
  TargetMaking(const std::string &directory, int workers);
  // Ends the workers; call finish() before.
  ~TargetMaking();
  TargetMaking(const TargetMaking &) = delete;
  TargetMaking &operator=(const TargetMaking &) = delete;

  // Waits for the oldest targets until another block can be in flight: call before the block's
  // file is placed, so that watch() finds a slot for it.
  void make_room(RunReport &report);

  // Registers the structure file `name`.RUX, just put in place, and its target for removal by a
  // signal until the block's line is written: a signal while the target is made, or before the
  // line, then leaves neither, as the report has not said them. Call with the signals held, just
  // before start() of the same block.
  void watch(const std::string &name);

  // Makes the target of `job`: the block's lines wait in `report` (and the lines after them)
  // until it is made. A run that does not end with status 0 refuses the block; its structure
  // file stays and is said, the target stays as the run left it.
  void start(TargetJob job, RunReport &report);

  // Waits for every target being made and says the lines that waited for them: before the run
  // reads what can wait without end (standard input, a FIFO), and at its end.
  void finish(RunReport &report);

private:
  struct Worker {
    pid_t pid;
    int job_fd, result_fd;
    std::deque<size_t> jobs; // its runs not answered yet, by sequence number
    std::string batch;       // the jobs not sent yet
    bool alive;
  };
  struct InFlight {
    size_t sequence, place;
    int slot; // in the signal handlers' list, or -1
    TargetJob job;
    TargetRun run;
    bool done;
  };
  TargetRun run_here(const std::string &folder, const std::string &name);
  TargetRun run_in_own_folder(const std::string &name);
  [[noreturn]] void serve(int job_fd, int result_fd);
  InFlight &by_sequence(size_t sequence);
  void send(Worker &w);
  bool take_result(Worker &w, bool sent);
  void collect_ready();
  void complete_done(RunReport &report);
  void complete_oldest(RunReport &report);

  std::string directory_, absolute_;
  std::string own_folder_; // a worker's: where its runs are made
  int console_fd_ = -1, error_fd_ = -1;
  std::string fault_; // why the conversion's console could not be made
  std::vector<Worker> workers_;
  std::deque<InFlight> in_flight_;
  size_t next_sequence_ = 0;
  int watched_slot_ = -1; // watch()'s slot for the next start()
};

} // namespace cif2rux
