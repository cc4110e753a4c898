// Process set-up at the entry: the standard handles, and deleting the scratch files when the run
// is ended by a signal.
#pragma once

namespace rux::platform {

// The files a signal removes: two scratch files for each run of the process (runs side by side on
// threads among them), and the files of a program that runs conversions in-process.
inline constexpr int max_scratch_paths = 64;

// Opens /dev/null on any of the standard handles 0, 1 and 2 that is closed.
void keep_standard_handles();

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that delete the registered scratch
// files and then end the process with the signal's usual status; SIGPIPE is ignored so that a
// closed console pipe shows as a failed write instead of killing the run before its files are
// closed.
void install_signal_cleanup();
// Registers the file `path` in `directory` (a handle that stays open while the file is
// registered, or current_directory) for deletion by the handlers; false when the registry is
// full or the path too long. Callable from several threads at once.
bool register_scratch_path(int directory, const char *path);
bool register_scratch_path(const char *path);
// Takes the file out again (one registration of that directory and path).
void forget_scratch_path(int directory, const char *path);
void forget_scratch_path(const char *path);

// Does what the handlers do, from ordinary code: deletes the registered files (once the stretches
// under CleanupSignalsHeld on other threads have ended) and ends the process with `sig` at its
// default action (for SIGPIPE: killed by it, which a shell shows as 141). Call outside any such
// stretch of this thread.
[[noreturn]] void end_with_cleanup(int sig);

// While it lives, and only when made with `hold`, the signals of install_signal_cleanup wait for
// it: a file made and registered under it is never left behind by a signal that falls between
// the two, on this thread (the signals are blocked here) or on another (the handler waits until
// every such stretch has ended; one begun after the handler started waits for the end of the
// process instead). A signal that arrived meanwhile on this thread is handled when it ends, the
// mask then as it was before.
class CleanupSignalsHeld {
public:
  explicit CleanupSignalsHeld(bool hold);
  ~CleanupSignalsHeld();
  CleanupSignalsHeld(const CleanupSignalsHeld &) = delete;
  CleanupSignalsHeld &operator=(const CleanupSignalsHeld &) = delete;

private:
  bool held_;
};

} // namespace rux::platform
