// Target files through rux::convert_in_directory, with the run's texts caught in memory files
// so that a failed run can be told in the block's one message; the runs in worker processes
// forked at the start (the conversion keeps one run's state for the process and changes its
// current directory, so runs side by side need processes of their own).
#include "cif2rux/target_making.h"

#include "cif2rux/messages.h"
#include "conversion/conversion.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cif2rux {

namespace {

constexpr size_t longest_text = 2048; // the run's texts are a few lines
constexpr int most_workers = 8;
constexpr int most_in_flight = 64; // blocks placed and not said yet
// Jobs go to a worker in batches, so that it is woken once for several; the batch is sent as
// soon as the run must wait for a result.
constexpr size_t batch_jobs = 8;

// A job and its result through the pipes, each in one write (below PIPE_BUF, so never split).
struct JobRecord {
  char name[64];
};
struct ResultRecord {
  int status;
  char said[508];
};

// What the signal handlers need: the worker processes, ended first, and the blocks placed but
// not said yet, whose structure and target files they remove. Handlers can reach no object, so
// these are plain data at namespace scope, changed by TargetMaking alone, a slot's name before
// its mark.
pid_t worker_pids[most_workers];
char work_folders[most_workers][4096 + 64]; // each worker's own folder, "" for none
char watched_folder[4096];
char watched_names[most_in_flight][64];
volatile sig_atomic_t watched[most_in_flight];
const int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction cleanup_actions[4]; // the conversion's handlers, called last

void remove_watched(size_t slot, const char *end) {
  char path[sizeof watched_folder + 64 + 8];
  const size_t folder = std::strlen(watched_folder), name = std::strlen(watched_names[slot]);
  std::memcpy(path, watched_folder, folder);
  path[folder] = '/';
  std::memcpy(path + folder + 1, watched_names[slot], name);
  std::memcpy(path + folder + 1 + name, end, 5);
  unlink(path);
}

extern "C" void end_workers_then_clean_up(int sig) {
  for (pid_t pid : worker_pids)
    if (pid > 0) kill(pid, SIGTERM);
  for (pid_t pid : worker_pids)
    if (pid > 0) waitpid(pid, nullptr, 0);
  for (size_t slot = 0; slot < most_in_flight; ++slot)
    if (watched[slot]) {
      remove_watched(slot, ".RUX");
      remove_watched(slot, ".TOV");
    }
  for (const char *folder : work_folders)
    if (folder[0] != '\0') rmdir(folder); // emptied by its worker's own handler
  for (int i = 0; i < 4; ++i)
    if (handled_signals[i] == sig && cleanup_actions[i].sa_handler != SIG_DFL &&
        cleanup_actions[i].sa_handler != SIG_IGN) {
      cleanup_actions[i].sa_handler(sig);
      return;
    }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

bool read_whole(int fd, void *data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, static_cast<char *>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_whole(int fd, const void *data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, static_cast<const char *>(data) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// What the run wrote to `fd` (its first longest_text bytes), and the file rewound for the
// next run, which writes over it; false when it cannot be rewound.
bool take_text(int fd, bool wanted, std::string &text) {
  text.clear();
  if (wanted) {
    char bytes[longest_text];
    const off_t end = lseek(fd, 0, SEEK_CUR);
    const ssize_t n =
        end > 0 ? pread(fd, bytes, std::min<size_t>(sizeof bytes, static_cast<size_t>(end)), 0) : 0;
    if (n > 0) text.assign(bytes, static_cast<size_t>(n));
  }
  return lseek(fd, 0, SEEK_SET) == 0;
}

// The lines of `text` joined by one blank, without CR, LF and surrounding blanks.
std::string one_line(const std::string &text) {
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const size_t first = part.find_first_not_of(' ');
    const size_t last = part.find_last_not_of(' ');
    if (first != std::string::npos) {
      if (!line.empty()) line += ' ';
      line += part.substr(first, last - first + 1);
    }
    start = end + 1;
  }
  return line;
}

// The console holds the dialogue's line, then the stop text; the plain stop says nothing.
std::string said_by(const std::string &console, const std::string &errors) {
  std::string said;
  const size_t dialogue_end = console.find('\n');
  if (dialogue_end != std::string::npos) said = one_line(console.substr(dialogue_end + 1));
  if (said == "Stop - Program terminated.") said.clear();
  const std::string reported = one_line(errors);
  if (!said.empty() && !reported.empty()) said += "; ";
  return said + reported;
}

} // namespace

TargetMaking::TargetMaking(const std::string &directory, int workers) : directory_(directory) {
  if (char *path = realpath(directory.c_str(), nullptr)) {
    if (std::strlen(path) < sizeof watched_folder) {
      absolute_ = path;
      std::memcpy(watched_folder, path, absolute_.size() + 1);
    }
    std::free(path);
  }
  workers = std::min(workers, most_workers);
  const pid_t parent = getpid();
  for (int i = 0; i < workers; ++i) {
    // The worker's own folder beside the structure files: its runs' scratch and target files are
    // made there, away from the folder the importer and the other workers write in.
    std::string own;
    for (int n = 0; own.empty() && !absolute_.empty() && n < 100; ++n) {
      const std::string candidate = absolute_ + "/.cif2rux-" + std::to_string(parent) + "-" +
                                    std::to_string(i) + "-" + std::to_string(n);
      if (candidate.size() < sizeof work_folders[0] && mkdir(candidate.c_str(), 0700) == 0)
        own = candidate;
      else if (errno != EEXIST)
        break;
    }
    std::memcpy(work_folders[i], own.c_str(), own.size() + 1);
    int jobs[2], results[2];
    if (pipe(jobs) != 0) break;
    if (pipe(results) != 0) {
      close(jobs[0]);
      close(jobs[1]);
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      // The worker: the importer's ends of every pipe closed, so that its end is seen.
      for (const Worker &w : workers_) {
        close(w.job_fd);
        close(w.result_fd);
      }
      close(jobs[1]);
      close(results[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM); // the importer gone, by its signal handler or not
      if (getppid() != parent) _exit(0);
      own_folder_ = own;
      serve(jobs[0], results[1]);
    }
    close(jobs[0]);
    close(results[1]);
    if (pid < 0) {
      close(jobs[1]);
      close(results[0]);
      break;
    }
    workers_.push_back({pid, jobs[1], results[0], {}, {}, true});
    worker_pids[i] = pid;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = end_workers_then_clean_up;
  sigemptyset(&sa.sa_mask);
  for (int sig : handled_signals) sigaddset(&sa.sa_mask, sig);
  for (int i = 0; i < 4; ++i) sigaction(handled_signals[i], &sa, &cleanup_actions[i]);
  console_fd_ = memfd_create("cif2rux-console", MFD_CLOEXEC);
  error_fd_ = memfd_create("cif2rux-errors", MFD_CLOEXEC);
  if (console_fd_ < 0 || error_fd_ < 0)
    fault_ = std::string("cannot make the conversion's console: ") + std::strerror(errno);
}

TargetMaking::~TargetMaking() {
  for (int i = 0; i < 4; ++i) sigaction(handled_signals[i], &cleanup_actions[i], nullptr);
  for (Worker &w : workers_) {
    close(w.job_fd); // the worker sees the end and leaves
    close(w.result_fd);
  }
  for (size_t i = 0; i < workers_.size(); ++i) {
    waitpid(workers_[i].pid, nullptr, 0);
    worker_pids[i] = 0;
  }
  for (char *folder : work_folders) {
    if (folder[0] != '\0') rmdir(folder);
    folder[0] = '\0';
  }
  if (console_fd_ >= 0) close(console_fd_);
  if (error_fd_ >= 0) close(error_fd_);
}

void TargetMaking::serve(int job_fd, int result_fd) {
  console_fd_ = memfd_create("cif2rux-console", MFD_CLOEXEC);
  error_fd_ = memfd_create("cif2rux-errors", MFD_CLOEXEC);
  if (console_fd_ < 0 || error_fd_ < 0)
    fault_ = std::string("cannot make the conversion's console: ") + std::strerror(errno);
  JobRecord job;
  while (read_whole(job_fd, &job, sizeof job)) {
    job.name[sizeof job.name - 1] = '\0';
    const TargetRun run = run_in_own_folder(job.name);
    ResultRecord result;
    std::memset(&result, 0, sizeof result);
    result.status = run.status;
    std::memcpy(result.said, run.said.data(), std::min(run.said.size(), sizeof result.said - 1));
    if (!write_whole(result_fd, &result, sizeof result)) break;
  }
  _exit(0); // nothing of the importer's is closed or flushed here
}

// The conversion changes the current directory while it runs: only absolute paths hold.
void TargetMaking::watch(const std::string &name) {
  watched_slot_ = -1;
  if (absolute_.empty() || name.size() >= sizeof watched_names[0]) return;
  for (int slot = 0; slot < most_in_flight; ++slot)
    if (!watched[slot]) {
      std::memcpy(watched_names[slot], name.c_str(), name.size() + 1);
      watched[slot] = 1;
      watched_slot_ = slot;
      return;
    }
}

// The structure file linked into the worker's own folder, converted there, and what the run left
// of the target moved to the output folder, where nothing of its name was: the same bytes as a
// run there, without the output folder's lock taken for each scratch file. Where a target of
// that name is there already, or the link or the move cannot be made, the run is made in the
// output folder itself, which then handles the target as rux2tov does.
TargetRun TargetMaking::run_in_own_folder(const std::string &name) {
  const std::string target = directory_ + "/" + name + ".TOV";
  struct stat st;
  if (own_folder_.empty() || lstat(target.c_str(), &st) == 0 || errno != ENOENT)
    return run_here(directory_, name);
  const std::string linked = own_folder_ + "/" + name + ".RUX";
  const std::string made = own_folder_ + "/" + name + ".TOV";
  const bool registered =
      rux::remove_on_signal(linked.c_str()) && rux::remove_on_signal(made.c_str());
  auto forget = [&] {
    rux::keep_on_signal(linked.c_str());
    rux::keep_on_signal(made.c_str());
  };
  if (!registered || link((directory_ + "/" + name + ".RUX").c_str(), linked.c_str()) != 0) {
    forget();
    return run_here(directory_, name);
  }
  const TargetRun run = run_here(own_folder_, name);
  unlink(linked.c_str());
  bool moved = renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
  if (!moved && (errno == EINVAL || errno == ENOSYS) && link(made.c_str(), target.c_str()) == 0)
    moved = true; // a file system without that kind of rename: a link never replaces either
  const bool none_made = !moved && errno == ENOENT;
  unlink(made.c_str());
  forget();
  if (moved || none_made) return run;
  return run_here(directory_, name); // a target came meanwhile, or the move failed
}

TargetRun TargetMaking::run_here(const std::string &folder, const std::string &name) {
  if (!fault_.empty()) return {1, fault_};
  TargetRun run;
  run.status =
      rux::convert_in_directory(folder.c_str(), name.c_str(), console_fd_, error_fd_, true);
  std::string console, errors;
  const bool wanted = run.status != 0;
  if (!take_text(console_fd_, wanted, console) || !take_text(error_fd_, wanted, errors))
    fault_ = std::string("cannot reuse the conversion's console: ") + std::strerror(errno);
  if (wanted) run.said = said_by(console, errors);
  return run;
}

void TargetMaking::make_room(RunReport &report) {
  while (in_flight_.size() >= most_in_flight) complete_oldest(report);
}

void TargetMaking::start(TargetJob job, RunReport &report) {
  const size_t place = report.hold();
  const int slot = watched_slot_;
  watched_slot_ = -1;
  while (in_flight_.size() >= most_in_flight) complete_oldest(report);
  Worker *w = nullptr;
  for (Worker &candidate : workers_)
    if (candidate.alive && (w == nullptr || candidate.jobs.size() < w->jobs.size())) w = &candidate;
  in_flight_.push_back({next_sequence_++, place, slot, std::move(job), {}, false});
  InFlight &f = in_flight_.back();
  JobRecord record;
  std::memset(&record, 0, sizeof record);
  if (w != nullptr && f.job.name.size() < sizeof record.name) {
    std::memcpy(record.name, f.job.name.data(), f.job.name.size());
    w->batch.append(reinterpret_cast<const char *>(&record), sizeof record);
    w->jobs.push_back(f.sequence);
    if (w->batch.size() >= batch_jobs * sizeof record) {
      send(*w);
      collect_ready();
      complete_done(report);
    }
    return;
  }
  // No worker (none started, or every one ended): here, after the runs before it.
  f.run = run_here(directory_, f.job.name);
  f.done = true;
  finish(report);
}

// A worker whose jobs cannot be sent is taken as ended: its jobs are answered as failed.
void TargetMaking::send(Worker &w) {
  if (w.batch.empty()) return;
  if (!w.alive || !write_whole(w.job_fd, w.batch.data(), w.batch.size())) take_result(w, false);
  w.batch.clear();
}

void TargetMaking::finish(RunReport &report) {
  while (!in_flight_.empty()) complete_oldest(report);
}

TargetMaking::InFlight &TargetMaking::by_sequence(size_t sequence) {
  return in_flight_[sequence - in_flight_.front().sequence];
}

// Reads the worker's next result, which answers its oldest job; a worker that has ended
// answers all of its jobs as failed.
bool TargetMaking::take_result(Worker &w, bool sent) {
  ResultRecord result;
  if (sent && w.alive && read_whole(w.result_fd, &result, sizeof result)) {
    result.said[sizeof result.said - 1] = '\0';
    InFlight &f = by_sequence(w.jobs.front());
    f.run = {result.status, result.said};
    f.done = true;
    w.jobs.pop_front();
    return true;
  }
  w.alive = false;
  for (size_t sequence : w.jobs) {
    InFlight &f = by_sequence(sequence);
    f.run = {1, "the conversion's worker process has ended"};
    f.done = true;
  }
  w.jobs.clear();
  return false;
}

// The results already there, taken without waiting.
void TargetMaking::collect_ready() {
  pollfd ready[most_workers];
  nfds_t count = 0;
  for (const Worker &w : workers_)
    if (w.alive && !w.jobs.empty()) ready[count++] = {w.result_fd, POLLIN, 0};
  if (count == 0 || poll(ready, count, 0) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (ready[i].revents == 0) continue;
    for (Worker &w : workers_)
      if (w.result_fd == ready[i].fd) {
        // One result is there; more may be, which the next call takes.
        take_result(w, true);
        while (w.alive && !w.jobs.empty()) {
          pollfd more = {w.result_fd, POLLIN, 0};
          if (poll(&more, 1, 0) != 1 || !take_result(w, true)) break;
        }
      }
  }
}

void TargetMaking::complete_oldest(RunReport &report) {
  InFlight &head = in_flight_.front();
  for (Worker &w : workers_) send(w); // nothing waits for a job not sent
  for (Worker &w : workers_)
    while (!head.done && !w.jobs.empty() && w.jobs.front() == head.sequence) take_result(w, true);
  if (!head.done) head.run = {1, "the conversion's worker process has ended"};
  head.done = true;
  complete_done(report);
}

// Says the lines of the oldest blocks whose targets are made, in their order.
void TargetMaking::complete_done(RunReport &report) {
  if (in_flight_.empty() || !in_flight_.front().done) return;
  SignalsHeld held; // the lines and the files they say come together
  while (!in_flight_.empty() && in_flight_.front().done) {
    const InFlight &f = in_flight_.front();
    std::vector<ReportLine> lines;
    if (f.run.status == 0) {
      report.target_made();
      lines.push_back({f.job.kind, f.job.line + " -> " + f.job.shown_target});
    } else {
      // The structure file stays, and is said; its target is the block's fault.
      lines.push_back({f.job.kind, f.job.line});
      const std::string status = std::to_string(f.run.status);
      lines.push_back(
          {LineKind::refused,
           f.job.refusal_head +
               (f.run.said.empty()
                    ? message_text(Message::conversion_failed, {f.job.shown_target, status})
                    : message_text(Message::conversion_failed_said,
                                   {f.job.shown_target, status, f.run.said}))});
    }
    report.resolve(f.place, std::move(lines));
    if (f.slot >= 0) watched[f.slot] = 0;
    in_flight_.pop_front();
  }
}

} // namespace cif2rux
