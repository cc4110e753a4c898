// The line a signal writes: built in the handler from plain data, as only such data can be
// reached there; the file's path kept in two buffers, the one being filled never the one shown.
#include "cif2rux/interruption.h"

#include "conversion/conversion.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace cif2rux {

namespace {

constexpr size_t longest_path = 4096;
const int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction earlier_actions[4];
int error_output = -1;
int file_count = 0;
volatile sig_atomic_t current_file = 0;
volatile sig_atomic_t shown_path = 0;
char paths[2][longest_path];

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

void say_interruption() {
  char line[longest_path + 256];
  size_t at = 0;
  const size_t room = sizeof line - 1;
  if (current_file > 0) {
    put(line, at, room, "cif2rux: interrupted at file ");
    put_number(line, at, room, current_file);
    put(line, at, room, " of ");
    put_number(line, at, room, file_count);
    put(line, at, room, " (");
    put(line, at, room, paths[shown_path]);
    put(line, at, room,
        "): the lines above say what is in place; the same command with -n finishes the run\n");
  } else {
    put(line, at, room,
        "cif2rux: interrupted before the first file; the same command with -n "
        "finishes the run\n");
  }
  if (error_output >= 0) {
    const ssize_t ignored = write(error_output, line, at);
    (void)ignored;
  }
}

extern "C" void say_then_go_on(int sig) {
  say_interruption();
  for (int i = 0; i < 4; ++i)
    if (handled_signals[i] == sig && earlier_actions[i].sa_handler != SIG_DFL &&
        earlier_actions[i].sa_handler != SIG_IGN) {
      earlier_actions[i].sa_handler(sig);
      return;
    }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

} // namespace

void say_interruption_on_signals(int error_fd, int files) {
  error_output = error_fd;
  file_count = files;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = say_then_go_on;
  sigemptyset(&sa.sa_mask);
  for (int sig : handled_signals) sigaddset(&sa.sa_mask, sig);
  for (int i = 0; i < 4; ++i) sigaction(handled_signals[i], &sa, &earlier_actions[i]);
}

void end_on_closed_output() {
  sigset_t held; // no signal says the line a second time meanwhile
  sigemptyset(&held);
  for (int sig : handled_signals) sigaddset(&held, sig);
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
  say_interruption();
  rux::end_with_signal(SIGPIPE);
}

void at_file(int n, const std::string &path) {
  const int next = 1 - shown_path;
  const size_t length = std::min(path.size(), longest_path - 1);
  std::memcpy(paths[next], path.data(), length);
  paths[next][length] = '\0';
  shown_path = next;
  current_file = n;
}

} // namespace cif2rux
