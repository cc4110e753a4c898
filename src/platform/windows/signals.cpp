// The console's control events in place of signals: Ctrl-C, Ctrl-Break and the console's close
// remove the run's registered files and end the process with the statuses a shell gives the
// signals they stand for. The system runs each event's handler on a thread of its own.
#include "platform/signals.h"

#include "platform/file_registry.h"
#include "platform/windows/wide_text.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>

namespace rux::platform {

namespace {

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

// The first to end waits for the files being made and registered on other threads; any later
// one waits for the process's end. The registry stays as it is from here on.
void wait_for_held_stretches() {
  if (ending.exchange(1) != 0) {
    for (;;) Sleep(INFINITE);
  }
  while (holding.load() > 0) Sleep(0);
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
  wait_for_held_stretches();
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
  wait_for_held_stretches();
  say_notice();
  delete_registered_files();
  ExitProcess(static_cast<UINT>(status_lost_output));
}

void wait_to_write(Handle output) {
  // Only a pipe waits without end here (a console write returns once shown; a device's ends
  // with its own timeout): while it holds as much as it can, the stretch is let go, so that the
  // events' handler does not wait for it.
  if (held_depth == 0 || GetFileType(windows::system_handle(output)) != FILE_TYPE_PIPE) return;
  const HANDLE h = windows::system_handle(output);
  DWORD buffer = 0;
  if (!GetNamedPipeInfo(h, nullptr, &buffer, nullptr, nullptr) || buffer == 0) return;
  bool let_go = false;
  for (;;) {
    // What the reader has not read yet, against the room the pipe keeps for it.
    DWORD waiting = 0;
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &waiting, nullptr) || waiting < buffer) break;
    if (!let_go) {
      holding.fetch_sub(1);
      let_go = true;
    }
    Sleep(1);
  }
  if (!let_go) return;
  holding.fetch_add(1);
  if (ending.load() != 0) {
    holding.fetch_sub(1);
    for (;;) Sleep(INFINITE);
  }
}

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
