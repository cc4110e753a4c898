// The console's control events in place of signals: Ctrl-C, Ctrl-Break and the console's close
// remove the run's registered files and end the process with the statuses a shell gives the
// signals they stand for. The system runs each event's handler on a thread of its own.
#include "platform/signals.h"

#include "platform/windows/wide_text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <io.h>
#include <new>

namespace rux::platform {

namespace {

// A slot of the registry: free, being filled by its owner, armed (the handler removes its file,
// or leaves and names it when it replaced one), or armed and being compared by a thread that
// looks for a path.
enum SlotState : int { slot_free, slot_filling, slot_armed, slot_compared };

struct Slot {
  std::atomic<int> state{slot_free};
  Handle directory = current_directory;
  bool replacing = false; // a file that replaced one of the user's: named, never removed
  char *path = nullptr;   // its own buffer, grown (outside the handler) to fit each path
  size_t room = 0;
};

// The registry's slots in chunks: the first made with the process, each further one made by the
// registration that finds every slot taken and linked behind the last, never freed, so that the
// handler follows the links without a lock and finds every slot there is.
struct Chunk {
  Slot slots[max_scratch_paths];
  std::atomic<Chunk *> next{nullptr};
};

Chunk first_chunk;
std::atomic<int> chunks_made{1};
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

// The first to end waits for the files being made and registered on other threads; any later
// one waits for the process's end. The registry stays as it is from here on.
void wait_for_held_stretches() {
  if (ending.exchange(1) != 0) {
    for (;;) Sleep(INFINITE);
  }
  while (holding.load() > 0) Sleep(0);
}

void delete_registered_files() {
  for (Chunk *c = &first_chunk; c != nullptr; c = c->next.load())
    for (Slot &s : c->slots) {
      const int state = s.state.load();
      if ((state == slot_armed || state == slot_compared) && !s.replacing)
        (void)delete_file_at(s.directory, s.path);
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

namespace {

// Takes a free slot for `path` and arms it; false when no memory is left for a chunk or a path.
bool register_path(Handle directory, const char *path, bool replacing) {
  const size_t n = std::strlen(path);
  // A slot being filled is not read by the handler: the handler waits until this stretch ends.
  const CleanupSignalsHeld held(true);
  for (Chunk *c = &first_chunk;;) {
    for (Slot &s : c->slots) {
      int expected = slot_free;
      if (!s.state.compare_exchange_strong(expected, slot_filling)) continue;
      if (s.room < n + 1) {
        const size_t room = std::max<size_t>(n + 1, 256);
        char *grown = new (std::nothrow) char[room];
        if (grown == nullptr) {
          s.state.store(slot_free);
          return false;
        }
        delete[] s.path;
        s.path = grown;
        s.room = room;
      }
      s.directory = directory;
      s.replacing = replacing;
      std::memcpy(s.path, path, n + 1);
      s.state.store(slot_armed);
      return true;
    }
    Chunk *next = c->next.load();
    if (next == nullptr) {
      // Every slot taken: one more chunk, unless another thread has just linked one.
      Chunk *made = new (std::nothrow) Chunk;
      if (made == nullptr) return false;
      if (c->next.compare_exchange_strong(next, made)) {
        chunks_made.fetch_add(1);
        next = made;
      } else {
        delete made;
      }
    }
    c = next;
  }
}

} // namespace

bool register_scratch_path(Handle directory, const char *path) {
  return register_path(directory, path, false);
}

bool register_scratch_path(const char *path) {
  return register_scratch_path(current_directory, path);
}

bool register_replacing_path(const char *path) {
  return register_path(current_directory, path, true);
}

void visit_replacing_paths(void (*visit)(const char *path)) {
  for (Chunk *c = &first_chunk; c != nullptr; c = c->next.load())
    for (Slot &s : c->slots) {
      const int state = s.state.load();
      if ((state == slot_armed || state == slot_compared) && s.replacing) visit(s.path);
    }
}

int scratch_path_room() { return chunks_made.load() * max_scratch_paths; }

void forget_scratch_path(Handle directory, const char *path) {
  for (Chunk *c = &first_chunk; c != nullptr; c = c->next.load())
    for (Slot &s : c->slots) {
      if (!claim_for_comparison(s)) continue;
      const bool same = s.directory == directory && std::strcmp(s.path, path) == 0;
      s.state.store(same ? slot_free : slot_armed);
      if (same) return;
    }
}

void forget_scratch_path(const char *path) { forget_scratch_path(current_directory, path); }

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
