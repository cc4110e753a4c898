// Child-process runs of the program: pipes or a pseudo-terminal, input written as the program
// reads, output drained while it runs, a wait condition and a signal for runs stopped midway.
#include "support/run_binary.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace rux::test {

namespace {

using Clock = std::chrono::steady_clock;

void make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
}

void close_fd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Appends what is there; false once the other side has gone (EOF, or EIO on a terminal).
bool drain(int fd, std::string &into) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

[[noreturn]] void exec_child(const BinaryRun &run, const std::string &program, int sync[2],
                             int in_fd, int out_fd, int err_fd, int terminal_slave) {
  ::close(sync[1]); // else the child's own copy keeps the wait below from ever ending
  const int sync_read = sync[0];
  char go = 0;
  while (::read(sync_read, &go, 1) < 0 && errno == EINTR) {}
  if (terminal_slave >= 0) {
    if (::login_tty(terminal_slave) != 0) ::_exit(126);
  } else {
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
  }
  ::dup2(err_fd, 2);
  if (::chdir(run.directory.c_str()) != 0) ::_exit(126);
  // The test process may ignore SIGPIPE; the program starts with every signal at its default.
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : run.arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

} // namespace

RunOutcome run_binary(const BinaryRun &run) {
  const std::string program = run.program.empty() ? std::string(RUX_BINARY) : run.program;
  std::signal(SIGPIPE, SIG_IGN); // a program that stops reading must not end the test process

  int sync[2], err[2];
  make_pipe(sync);
  make_pipe(err);
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  int master = -1, slave = -1;
  if (run.terminal) {
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    if (!run.echo) {
      termios t;
      ::tcgetattr(slave, &t);
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
      t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(slave, TCSANOW, &t);
    }
  } else {
    make_pipe(in);
    make_pipe(out);
  }

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) exec_child(run, program, sync, in[0], out[1], err[1], slave);

  close_fd(sync[0]);
  close_fd(err[1]);
  // A terminal kept open by the test never reports the program's end: its end is waited for.
  int kept_slave = -1;
  if (run.terminal && run.read_terminal_after)
    kept_slave = slave;
  else
    close_fd(slave);
  close_fd(in[0]);
  close_fd(out[1]);
  if (run.before_start) run.before_start(static_cast<int>(pid));
  close_fd(sync[1]); // lets the child go on to the program

  int to_child = run.terminal ? master : in[1];
  const int from_child = run.terminal ? master : out[0];
  set_nonblocking(to_child);
  set_nonblocking(from_child);
  set_nonblocking(err[0]);

  RunOutcome outcome;
  std::string pending = run.input;
  bool holding = static_cast<bool>(run.wait_until); // stdin kept open for the wait
  bool out_open = true;
  bool err_open = true;
  bool signalled = false;
  bool reaped = false;
  int status = 0;
  const auto start = Clock::now();

  auto close_input = [&] {
    if (!run.terminal) close_fd(in[1]);
    to_child = -1;
  };
  auto send_signal = [&] {
    if (run.signal != 0 && !signalled) ::kill(pid, run.signal);
    signalled = true;
  };

  while (out_open || err_open) {
    if (holding && pending.empty() && run.wait_until(outcome.out)) {
      holding = false;
      outcome.waited = true;
      if (run.then) run.then();
      pending += run.late_input;
      send_signal();
    }
    if (!run.wait_until && run.signal != 0 && !signalled &&
        Clock::now() - start >= run.signal_delay)
      send_signal();
    if (to_child >= 0 && pending.empty() && !holding) close_input();
    if (Clock::now() - start > run.time_limit) {
      ::kill(pid, SIGKILL);
      outcome.timed_out = true;
      break;
    }

    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {from_child, POLLIN, 0};
    if (err_open) fds[n++] = {err[0], POLLIN, 0};
    const bool writing = to_child >= 0 && !pending.empty();
    if (writing) fds[n++] = {to_child, POLLOUT, 0};
    ::poll(fds, static_cast<nfds_t>(n), 10);

    if (writing) {
      const ssize_t w = ::write(to_child, pending.data(), pending.size());
      if (w > 0)
        pending.erase(0, static_cast<size_t>(w));
      else if (w < 0 && errno != EAGAIN && errno != EINTR) {
        pending.clear(); // the program has stopped reading
        holding = false;
      }
    }
    if (out_open) out_open = drain(from_child, outcome.out);
    if (err_open) err_open = drain(err[0], outcome.err);
    if (kept_slave >= 0 && !reaped && ::waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      drain(from_child, outcome.out);
      out_open = false;
    }
  }

  while (!reaped && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (kept_slave >= 0) {
    set_nonblocking(kept_slave);
    drain(kept_slave, outcome.left_typed);
    close_fd(kept_slave);
  }
  if (!run.terminal) close_fd(in[1]);
  close_fd(out[0]);
  close_fd(err[0]);
  close_fd(master);
  return outcome;
}

} // namespace rux::test
