// The signal cleanup, a platform service for programs: the standard handles at the entry, the
// registry of files that a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) removes before it ends the
// process, the hold that makes a file's making and registering one step as far as a signal can
// tell, and the end of the process as by a signal for a cause of the program's own.
#pragma once

#include "platform/platform.h"

namespace rux::platform {

// The files a signal removes: two scratch files for each run of the process (runs side by side on
// threads among them), and the files of a program that runs conversions in-process.
inline constexpr int max_scratch_paths = 64;

// Opens the null device on any of the standard handles that is closed.
void keep_standard_handles();

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that delete the registered scratch
// files and then end the process with the signal's usual status (130, 143, 129, 131); SIGPIPE is
// ignored so that a closed console pipe shows as a failed write instead of killing the run before
// its files are closed. Calling it again changes nothing.
void install_signal_cleanup();
// Makes those handlers, and end_for_lost_output, call `notice` first, before they remove the
// files: one line that says how far the program got. It runs in a signal handler: it may only
// touch plain data and write through write_all. nullptr: none.
void set_signal_notice(void (*notice)());
// Registers the file `path` in `directory` (a handle that stays open while the file is
// registered, or current_directory) for deletion by the handlers; false when the registry is
// full or the path too long. Callable from several threads at once.
bool register_scratch_path(Handle directory, const char *path);
bool register_scratch_path(const char *path);
// Takes the file out again (one registration of that directory and path).
void forget_scratch_path(Handle directory, const char *path);
void forget_scratch_path(const char *path);

// Ends the process as a signal for an output whose reader has gone ends it, from ordinary code:
// the notice, then the registered files deleted (once the stretches under CleanupSignalsHeld on
// other threads have ended), then the process killed by SIGPIPE (a shell shows 141). Call outside
// any such stretch of this thread.
[[noreturn]] void end_for_lost_output();

// While it lives, and only when made with `hold`, the signals of install_signal_cleanup wait for
// it: a file made and registered under it is never left behind by a signal that falls between
// the two, on this thread (the signals are held here) or on another (the handler waits until
// every such stretch has ended; one begun after the handler started waits for the end of the
// process instead). A signal that arrived meanwhile on this thread is handled when it ends.
// Stretches nest on a thread; nothing under one may wait without end.
class CleanupSignalsHeld {
public:
  explicit CleanupSignalsHeld(bool hold = true);
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld &) = delete;
  CleanupSignalsHeld &operator=(const CleanupSignalsHeld &) = delete;

private:
  bool held_;
};

// While it lives, threads that this thread starts begin with the signals of
// install_signal_cleanup held, so that those signals come to the threads that did not (the
// program's first): a handler then never runs on a worker. This thread's own signals are as
// before once it ends.
class ThreadsWithoutSignals {
public:
  ThreadsWithoutSignals();
  ~ThreadsWithoutSignals();
  ThreadsWithoutSignals(const ThreadsWithoutSignals &) = delete;
  ThreadsWithoutSignals &operator=(const ThreadsWithoutSignals &) = delete;

private:
  alignas(8) unsigned char before_[128]; // the thread's signals as they were, in the system's form
};

} // namespace rux::platform
