// The run over the files: the blocks named and said on the calling thread in their order, their
// reading, judging and making on threads beside it, handed over through two queues under one lock.
#include "cif2rux/batch.h"

#include "cif2rux/interruption.h"

#include <condition_variable>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace cif2rux {

namespace {

// Blocks whose files are being made or wait to be said: each holds up to three entries of the
// signals' registry at once (its two files and a temporary one), which has room for 64.
constexpr size_t most_unsaid = 20;
// Files read and judged ahead of the one whose lines come next, for each thread.
constexpr size_t files_ahead_per_job = 4;

// A file as one thread reads and judges it, in the thread's own buffer and memo.
CifVerdict judge_file(const InputFile &file, int origin_choice, FileBytes &bytes,
                      JudgingMemo &memo) {
  std::string fault = file.fault;
  if (fault.empty()) fault = read_input_file(file.path, bytes);
  if (!fault.empty()) {
    CifVerdict verdict;
    verdict.fault = CifVerdict::Fault::cannot_read;
    verdict.fault_line = file.path + ": " + fault;
    return verdict;
  }
  return judge_cif(std::string_view(bytes.buffer.data(), bytes.size), file.path, origin_choice,
                   &memo);
}

std::string stem_of(const InputFile &file) {
  return file.path == "-" ? std::string() : path_stem(file.path);
}

void end_if_closed(const RunReport &report) {
  if (report.closed()) end_on_closed_output();
}

// What the calling thread keeps through the run: the names given, and for the files it reads
// itself its buffer and memo.
struct Sequencer {
  Sequencer(const std::vector<InputFile> &files, const Options &options, RunReport &report)
      : files(files), options(options), report(report) {}

  const std::vector<InputFile> &files;
  const Options &options;
  RunReport &report;
  NameBook names;
  JudgingMemo memo;
  FileBytes bytes;
  int counted = 0; // files met (folders' lines aside)

  // Says the lines of a folder, or tells the interruption's line the file met; false for a
  // line alone.
  bool meet(const InputFile &file) {
    if (file.note) {
      report.note(file.path + ": note: " + file.fault);
      end_if_closed(report);
      return false;
    }
    if (!file.folder) at_file(++counted, file.path);
    return true;
  }

  // One file wholly here: read, judged, each block made and said in turn.
  void take_here(const InputFile &file) {
    const CifVerdict verdict = judge_file(file, options.origin_choice, bytes, memo);
    for (const BlockJob &job :
         name_blocks(verdict, file.path, stem_of(file), options, names, report)) {
      BlockOutcome made = make_block(job, options);
      if (!say_block(job, made, report)) end_on_closed_output();
    }
    end_if_closed(report);
  }
};

// The threads beside the calling one, and the work handed to them.
class Crew {
public:
  Crew(Sequencer &run, int jobs) : run_(run), ahead_(files_ahead_per_job * jobs) {
    // The signals come to the calling thread alone: the threads inherit them held.
    sigset_t held, before;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &before);
    for (int i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Crew() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread &t : threads_) t.join();
  }
  Crew(const Crew &) = delete;
  Crew &operator=(const Crew &) = delete;

  void run() {
    const std::vector<InputFile> &files = run_.files;
    for (size_t i = 0; i < files.size(); ++i) {
      const InputFile &file = files[i];
      if (!run_.meet(file)) continue;
      if (file.may_wait) {
        // Everything before it said first: what the log says matches the disk while it waits.
        say_all();
        run_.take_here(file);
        continue;
      }
      hand_out(i);
      const CifVerdict verdict = verdict_of(i);
      for (BlockJob &job :
           name_blocks(verdict, file.path, stem_of(file), run_.options, run_.names, run_.report)) {
        while (unsaid_.size() >= most_unsaid) say_oldest(true);
        unsaid_.push_back(std::make_unique<Made>());
        Made *made = unsaid_.back().get();
        made->job = std::move(job);
        {
          const std::lock_guard<std::mutex> lock(mutex_);
          to_make_.push_back(made);
        }
        work_.notify_one();
      }
      end_if_closed(run_.report);
      while (!unsaid_.empty() && say_oldest(false)) {}
    }
    say_all();
  }

private:
  struct Made {
    BlockJob job;
    BlockOutcome outcome;
    bool done = false;
  };

  // Whether the threads read and judge `file`: not a fault known already (said at once), nor
  // one that can wait without end (read here in its turn).
  static bool handed_out(const InputFile &file) {
    return !file.note && !file.may_wait && file.fault.empty();
  }

  // Hands the files from `i` on to the threads, up to the window and the next file that can
  // wait.
  void hand_out(size_t i) {
    const std::vector<InputFile> &files = run_.files;
    if (next_ < i) next_ = i;
    // Refilled only once half the window is taken: the threads are woken once for many files.
    if (next_ >= i + ahead_ / 2 + 1) return;
    size_t handed = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (; next_ < files.size() && next_ < i + ahead_ && !files[next_].may_wait; ++next_)
        if (handed_out(files[next_])) {
          to_judge_.push_back(next_);
          ++handed;
        }
    }
    for (size_t n = 0; n < handed && n < threads_.size(); ++n) work_.notify_one();
  }

  // The verdict of file `i`, its fault when it has one; the blocks done meanwhile are said.
  CifVerdict verdict_of(size_t i) {
    const InputFile &file = run_.files[i];
    if (!handed_out(file))
      return judge_file(file, run_.options.origin_choice, run_.bytes, run_.memo);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const auto found = judged_.find(i);
      if (found != judged_.end()) {
        CifVerdict verdict = std::move(found->second);
        judged_.erase(found);
        awaited_file_ = none;
        awaited_block_ = nullptr;
        return verdict;
      }
      if (!unsaid_.empty() && unsaid_.front()->done) {
        lock.unlock();
        say_oldest(false);
        lock.lock();
        continue;
      }
      // Woken by the verdict, or by the oldest block's files, whichever comes first.
      awaited_file_ = i;
      awaited_block_ = unsaid_.empty() ? nullptr : unsaid_.front().get();
      done_.wait(lock);
    }
  }

  // Says the oldest block once its files are made (waiting for them when `wait`); false when
  // they are not made yet.
  bool say_oldest(bool wait) {
    Made &made = *unsaid_.front();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!wait && !made.done) return false;
      awaited_block_ = &made;
      done_.wait(lock, [&] { return made.done; });
      awaited_block_ = nullptr;
    }
    if (!say_block(made.job, made.outcome, run_.report)) end_on_closed_output();
    end_if_closed(run_.report);
    unsaid_.pop_front();
    return true;
  }

  void say_all() {
    while (!unsaid_.empty()) say_oldest(true);
  }

  void work() {
    JudgingMemo memo;
    FileBytes bytes;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || !to_make_.empty() || !to_judge_.empty(); });
      // The blocks first: the oldest lines wait for them.
      if (!to_make_.empty()) {
        Made *made = to_make_.front();
        to_make_.pop_front();
        lock.unlock();
        BlockOutcome outcome = make_block(made->job, run_.options);
        lock.lock();
        made->outcome = std::move(outcome);
        made->done = true;
        if (made == awaited_block_) done_.notify_one();
      } else if (!to_judge_.empty()) {
        const size_t i = to_judge_.front();
        to_judge_.pop_front();
        lock.unlock();
        CifVerdict verdict = judge_file(run_.files[i], run_.options.origin_choice, bytes, memo);
        lock.lock();
        judged_.emplace(i, std::move(verdict));
        if (i == awaited_file_) done_.notify_one();
      } else {
        return;
      }
    }
  }

  Sequencer &run_;
  const size_t ahead_;
  size_t next_ = 0;                          // the next file to hand out
  std::deque<std::unique_ptr<Made>> unsaid_; // in the order of their places in the report
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<size_t> to_judge_;
  std::deque<Made *> to_make_;
  std::unordered_map<size_t, CifVerdict> judged_;
  // What the calling thread waits for, so that the threads wake it for that alone.
  static constexpr size_t none = ~size_t{0};
  size_t awaited_file_ = none;
  const Made *awaited_block_ = nullptr;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace

void run_files(const std::vector<InputFile> &files, const Options &options, int jobs,
               RunReport &report) {
  Sequencer run(files, options, report);
  if (jobs <= 1) {
    for (const InputFile &file : files)
      if (run.meet(file)) run.take_here(file);
    return;
  }
  Crew crew(run, jobs);
  crew.run();
}

} // namespace cif2rux
