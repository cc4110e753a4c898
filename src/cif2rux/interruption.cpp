// The line a signal writes: built in the handler from plain data, as only such data can be
// reached there; the file's path kept in two buffers, the one being filled never the one shown.
#include "cif2rux/interruption.h"

#include "cif_import/messages.h"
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
std::atomic<int> current_file{0};
std::atomic<int> shown_path{0};
static_assert(std::atomic<int>::is_always_lock_free, "atomics a signal handler may read");
char paths[2][longest_path];
// The progress line is on the terminal.
std::atomic<int> progress_shown{0};
// The line of a file that replaced one of the user's, before and after its path.
char replaced_before[128], replaced_after[128];

void put(char *line, size_t &at, size_t room, const char *text, size_t length) {
  for (size_t i = 0; i < length && at < room; ++i) line[at++] = text[i];
}
void put(char *line, size_t &at, size_t room, const char *text) {
  put(line, at, room, text, std::strlen(text));
}
void put_number(char *line, size_t &at, size_t room, int n) {
  char digits[16];
  size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && k < sizeof digits);
  while (k > 0 && at < room) line[at++] = digits[--k];
}

void write_text(const char *text, size_t length) {
  if (error_output != pf::no_handle)
    (void)pf::write_all(error_output, text, static_cast<int64_t>(length));
}

void say_replaced(const char *path) {
  write_text(replaced_before, std::strlen(replaced_before));
  write_text(path, std::strlen(path));
  write_text(replaced_after, std::strlen(replaced_after));
}

void say_interruption() {
  if (progress_shown.load() != 0) write_text("\r\033[K", 4);
  pf::visit_replacing_paths(say_replaced);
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
  write_text(line, at);
}

// Copies `text` into `to` (of `room` bytes, cut to fit).
void keep_text(char *to, size_t room, const std::string &text) {
  const size_t n = std::min(text.size(), room - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

} // namespace

void say_interruption_on_signals(pf::Handle error_output_handle, int files) {
  error_output = error_output_handle;
  file_count = files;
  // The handler cannot fill a template: its text around the path is made here.
  const std::string line = "cif2rux: " + message_text<Message::replaced_and_kept>("\n") + "\n";
  const size_t path_at = line.find('\n');
  keep_text(replaced_before, sizeof replaced_before, line.substr(0, path_at));
  keep_text(replaced_after, sizeof replaced_after, line.substr(path_at + 1));
  pf::set_signal_notice(say_interruption);
}

void end_on_closed_output() { pf::end_for_lost_output(); }

void progress_line_shown(bool shown) { progress_shown.store(shown ? 1 : 0); }

void at_file(int n, const std::string &path) {
  const int next = 1 - shown_path.load();
  const size_t length = std::min(path.size(), longest_path - 1);
  std::memcpy(paths[next], path.data(), length);
  paths[next][length] = '\0';
  shown_path.store(next);
  current_file.store(n);
}

} // namespace cif2rux
