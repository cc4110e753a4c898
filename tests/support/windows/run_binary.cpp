// Child-process runs of the program on Windows: pipes for the three streams, input written and
// output drained on threads of their own while it runs, a wait condition polled on the output.
// Runs on a console or stopped by a signal are the other system's (run_binary.cpp).
#include "support/run_binary.h"

#include <windows.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace rux::test {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring wide(const std::string &utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// One argument as the C run-time and CommandLineToArgvW split it again: quoted, with the
// backslashes before a quote doubled.
void append_quoted(std::wstring &line, const std::wstring &arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A pipe whose `child` end the program inherits.
struct Pipe {
  HANDLE ours = nullptr;
  HANDLE child = nullptr;
};

Pipe make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!CreatePipe(&r, &w, &inherit, 1 << 16)) throw std::runtime_error("CreatePipe");
  Pipe p;
  p.ours = child_reads ? w : r;
  p.child = child_reads ? r : w;
  SetHandleInformation(p.ours, HANDLE_FLAG_INHERIT, 0);
  return p;
}

void close(HANDLE &h) {
  if (h != nullptr) CloseHandle(h);
  h = nullptr;
}

// What a drain thread has read so far.
struct Collected {
  std::mutex lock;
  std::string bytes;
};

void drain(HANDLE from, Collected &into) {
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(from, buf, sizeof buf, &got, nullptr) && got > 0) {
    const std::lock_guard<std::mutex> hold(into.lock);
    into.bytes.append(buf, got);
  }
}

} // namespace

RunOutcome run_binary(const BinaryRun &run) {
  if (run.terminal || run.signal != 0 || run.before_start)
    throw std::runtime_error("run_binary: no console or signal runs on this system");
  const std::string program = run.program.empty() ? std::string(RUX_BINARY) : run.program;
  std::wstring line;
  append_quoted(line, wide(program));
  for (const std::string &a : run.arguments) append_quoted(line, wide(a));

  Pipe in = make_pipe(true);
  Pipe out = make_pipe(false);
  Pipe err = make_pipe(false);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in.child;
  start.hStdOutput = out.child;
  start.hStdError = err.child;
  PROCESS_INFORMATION child{};
  const std::wstring directory = wide(run.directory);
  if (!CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory.c_str(), &start, &child))
    throw std::runtime_error("CreateProcessW " + program);
  close(child.hThread);
  close(in.child);
  close(out.child);
  close(err.child);

  Collected out_bytes;
  Collected err_bytes;
  std::thread out_thread(drain, out.ours, std::ref(out_bytes));
  std::thread err_thread(drain, err.ours, std::ref(err_bytes));

  RunOutcome outcome;
  auto write_input = [&](const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD wrote = 0;
      if (!WriteFile(in.ours, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote,
                     nullptr))
        return; // the program has stopped reading
      done += wrote;
    }
  };
  // Input goes on a thread of its own, so that a program that writes before it reads never
  // waits on a test that is still writing.
  std::thread in_thread([&] {
    write_input(run.input);
    if (!run.wait_until) close(in.ours);
  });
  const auto began = Clock::now();
  bool ended = false;
  if (run.wait_until) {
    in_thread.join();
    for (;;) {
      std::string so_far;
      {
        const std::lock_guard<std::mutex> hold(out_bytes.lock);
        so_far = out_bytes.bytes;
      }
      if (run.wait_until(so_far)) {
        outcome.waited = true;
        if (run.then) run.then();
        write_input(run.late_input);
        break;
      }
      if (WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) {
        ended = true;
        break;
      }
      if (Clock::now() - began > run.time_limit) break;
    }
    close(in.ours);
  }
  const auto left = run.time_limit - (Clock::now() - began);
  const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  if (!ended && WaitForSingleObject(child.hProcess, wait_ms > 0 ? static_cast<DWORD>(wait_ms)
                                                                : 0) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 137);
    WaitForSingleObject(child.hProcess, INFINITE);
    outcome.timed_out = true;
  }
  if (in_thread.joinable()) in_thread.join();
  out_thread.join();
  err_thread.join();
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  outcome.exit_status = static_cast<int>(status);
  close(child.hProcess);
  close(in.ours);
  close(out.ours);
  close(err.ours);
  outcome.out = std::move(out_bytes.bytes);
  outcome.err = std::move(err_bytes.bytes);
  return outcome;
}

} // namespace rux::test
