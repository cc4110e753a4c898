// The line a signal writes: built in the handler from plain data, as only such data can be
// reached there; the file's path kept in two buffers, the one being filled never the one shown.
#include "cif2rux/interruption.h"

#include "platform/platform.h"
#include "platform/signals.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace cif2rux {

namespace {

namespace pf = rux::platform;

constexpr size_t longest_path = 4096;
pf::Handle error_output = pf::no_handle;
int file_count = 0;
// Stays 0 until the first at_file, and say_interruption picks its wording by that, so files are
// numbered from 1.
std::atomic<int> current_file{0};
std::atomic<int> shown_path{0};
static_assert(std::atomic<int>::is_always_lock_free, "atomics a signal handler may read");
char paths[2][longest_path];

// Text beyond `room` is dropped without a word, so a handler can never write past its line.
void put(char *line, size_t &at, size_t room, const char *text, size_t length) {
  for (size_t i = 0; i < length && at < room; ++i) line[at++] = text[i];
}
void put(char *line, size_t &at, size_t room, const char *text) {
  put(line, at, room, text, std::strlen(text));
}
// Digits come out lowest first and are written back in reverse: 407 is held as 7, 0, 4. The do
// loop gives 0 its one digit; `n` must not be negative.
void put_number(char *line, size_t &at, size_t room, int n) {
  char digits[16];
  size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && k < sizeof digits);
  while (k > 0 && at < room) line[at++] = digits[--k];
}

void say_interruption() {
  char line[longest_path + 256];
  size_t at = 0;
  const size_t room = sizeof line - 1;
  if (current_file.load() > 0) {
    put(line, at, room, "cif2rux: interrupted at file ");
    put_number(line, at, room, current_file.load());
    put(line, at, room, " of ");
    put_number(line, at, room, file_count);
    put(line, at, room, " (");
    put(line, at, room, paths[shown_path.load()]);
    put(line, at, room,
        "): the lines above say what is in place; the same command with -n finishes the run\n");
  } else {
    put(line, at, room,
        "cif2rux: interrupted before the first file; the same command with -n "
        "finishes the run\n");
  }
  if (error_output != pf::no_handle)
    (void)pf::write_all(error_output, line, static_cast<int64_t>(at));
}

} // namespace

// The handle and the count are set before the notice is registered, since a signal may call it at
// once.
void say_interruption_on_signals(pf::Handle error_output_handle, int files) {
  error_output = error_output_handle;
  file_count = files;
  pf::set_signal_notice(say_interruption);
}

void end_on_closed_output() { pf::end_for_lost_output(); }

// The path is complete in the hidden buffer before shown_path turns to it, and the number follows
// last. Two calls at once would fill the same buffer, so callers must take turns.
void at_file(int n, const std::string &path) {
  const int next = 1 - shown_path.load();
  // A path over 4095 bytes is cut, which keeps a byte for the end mark that strlen needs in the
  // handler.
  const size_t length = std::min(path.size(), longest_path - 1);
  std::memcpy(paths[next], path.data(), length);
  paths[next][length] = '\0';
  shown_path.store(next);
  current_file.store(n);
}

} // namespace cif2rux
