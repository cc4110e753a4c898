// The console's control events in place of signals: Ctrl-C, Ctrl-Break and the console's close
// remove the run's registered files and end the process with the statuses a shell gives the
// signals they stand for. The system runs each event's handler on a thread of its own.
#include "platform/signals.h"

#include "platform/windows/wide_text.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>

namespace rux::platform {

namespace {

constexpr int path_size = 1024; // a path in a folder of an importer's choosing

// A slot of the registry: free, being filled by its owner, armed (the handler removes its file),
// or armed and being compared by a thread that looks for a path.
enum SlotState : int { slot_free, slot_filling, slot_armed, slot_compared };

struct Slot {
  std::atomic<int> state{slot_free};
  Handle directory = current_directory;
  char path[path_size];
};

Slot slots[max_scratch_paths];
// Stretches under CleanupSignalsHeld now running, and whether the files are being removed.
std::atomic<int> holding{0};
std::atomic<int> ending{0};
// How deep this thread is in stretches under CleanupSignalsHeld.
thread_local int held_depth = 0;
// What the handler says first (set_signal_notice).
std::atomic<void (*)()> notice{nullptr};

// The statuses of the signals that these events stand for elsewhere (128 + the signal's number).
constexpr int status_interrupt = 130;   // Ctrl-C, as SIGINT
constexpr int status_quit = 131;        // Ctrl-Break, as SIGQUIT
constexpr int status_hang_up = 129;     // the console closed, the user logged off: as SIGHUP
constexpr int status_lost_output = 141; // the reader of the output gone, as SIGPIPE

void say_notice() {
  if (void (*say)() = notice.load()) say();
}

bool claim_for_comparison(Slot &s) {
  for (;;) {
    int expected = slot_armed;
    if (s.state.compare_exchange_weak(expected, slot_compared)) return true;
    if (expected != slot_compared && expected != slot_armed) return false;
  }
}

void delete_registered_files() {
  // The first to end removes the files; any later one waits for the process's end.
  if (ending.exchange(1) != 0) {
    for (;;) Sleep(INFINITE);
  }
  while (holding.load() > 0) Sleep(0);
  for (Slot &s : slots) {
    const int state = s.state.load();
    if (state == slot_armed || state == slot_compared) (void)delete_file_at(s.directory, s.path);
  }
}

BOOL WINAPI on_console_event(DWORD event) {
  int status = 0;
  switch (event) {
  case CTRL_C_EVENT:
    status = status_interrupt;
    break;
  case CTRL_BREAK_EVENT:
    status = status_quit;
    break;
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    status = status_hang_up;
    break;
  default:
    return FALSE;
  }
  say_notice();
  delete_registered_files();
  ExitProcess(static_cast<UINT>(status));
}

} // namespace

void keep_standard_handles() {
  // A process started without one of the standard handles would write its console output
  // nowhere: the null device takes its place. The C library's streams of the three handles move
  // bytes as they are, as on every other system, instead of its text mode's line ends and
  // Ctrl-Z.
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD std_handle : which) {
    const HANDLE h = GetStdHandle(std_handle);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    const DWORD access = std_handle == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE;
    const HANDLE null = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(std_handle, null);
  }
  for (std::FILE *stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

void install_signal_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void set_signal_notice(void (*say)()) { notice.store(say); }

void end_for_lost_output() {
  say_notice();
  delete_registered_files();
  ExitProcess(static_cast<UINT>(status_lost_output));
}

bool register_scratch_path(Handle directory, const char *path) {
  const size_t n = std::strlen(path);
  if (n >= path_size) return false;
  const CleanupSignalsHeld held(true);
  for (Slot &s : slots) {
    int expected = slot_free;
    if (!s.state.compare_exchange_strong(expected, slot_filling)) continue;
    s.directory = directory;
    std::memcpy(s.path, path, n + 1);
    s.state.store(slot_armed);
    return true;
  }
  return false;
}

bool register_scratch_path(const char *path) {
  return register_scratch_path(current_directory, path);
}

void forget_scratch_path(Handle directory, const char *path) {
  for (Slot &s : slots) {
    if (!claim_for_comparison(s)) continue;
    const bool same = s.directory == directory && std::strcmp(s.path, path) == 0;
    s.state.store(same ? slot_free : slot_armed);
    if (same) return;
  }
}

void forget_scratch_path(const char *path) { forget_scratch_path(current_directory, path); }

CleanupSignalsHeld::CleanupSignalsHeld(bool hold) : held_(hold) {
  // The events' handler runs on a thread of its own and waits for every stretch on the others.
  if (!held_ || held_depth++ > 0) return;
  holding.fetch_add(1);
  if (ending.load() != 0) {
    // The handler may have passed the files already: nothing more is made; the process ends.
    holding.fetch_sub(1);
    for (;;) Sleep(INFINITE);
  }
}

CleanupSignalsHeld::~CleanupSignalsHeld() {
  if (!held_ || --held_depth > 0) return;
  holding.fetch_sub(1);
}

// The events' handler runs on a thread of its own whatever the others do: nothing to hold.
ThreadsWithoutSignals::ThreadsWithoutSignals() : before_{} {}
ThreadsWithoutSignals::~ThreadsWithoutSignals() = default;

} // namespace rux::platform
