// The run over the files. On threads: each thread reads and judges the files handed to it, the
// one that finds a judged file next in the run's order names its blocks (and those of the files
// behind it, which it hands on), and makes the files of its own file's blocks; the calling thread
// says every line in its order as its file is named and each block's files are made.
#include "cif2rux/batch.h"

#include "cif2rux/interruption.h"
#include "cif_import/file_reading.h"

#include "platform/signals.h"
#include <condition_variable>

#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace cif2rux {

namespace {

// Blocks made and not yet said at most: each holds up to three entries of the signals' registry
// at once (its two files and a temporary one), which has room for 64.
constexpr size_t most_unsaid = 20;
// Files handed to the threads ahead of the one whose lines come next, for each thread; handed
// again once half of them are taken, so that the threads are woken once for many.
constexpr size_t files_ahead_per_job = 8;

// A file as one thread reads and judges it, in the thread's own buffer and memo.
CifVerdict judge_file(const InputFile &file, int origin_choice, FileBytes &bytes,
                      JudgingMemo &memo) {
  std::string fault = file.fault;
  if (fault.empty()) fault = read_cif_file(file.path, bytes);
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

// What the calling thread keeps through the run: the names given, the count of files met, and
// for the files it reads itself its buffer and memo.
struct Sequencer {
  Sequencer(const std::vector<InputFile> &files, const Options &options, RunReport &report)
      : files(files), options(options), report(report) {}

  const std::vector<InputFile> &files;
  const Options &options;
  RunReport &report;
  NameBook names;
  JudgingMemo memo;
  FileBytes bytes;
  int counted = 0;

  // Says a folder's note, or tells the interruption's line the file met; false for a note.
  bool meet(const InputFile &file) {
    if (file.note) {
      report.note(file.path + ": note: " + file.fault);
      if (report.closed()) end_on_closed_output();
      return false;
    }
    if (!file.folder) at_file(++counted, file.path);
    return true;
  }

  // Says what `saying` says, each block made here in its turn.
  void say_made_here(FileSaying &saying) {
    if (!say_file(saying, report, [&](size_t j) { return make_block(saying.jobs[j], options); }))
      end_on_closed_output();
  }
};

// The threads beside the calling one, and what they share under one lock.
class Crew {
public:
  Crew(Sequencer &run, int jobs) : run_(run), ahead_(files_ahead_per_job * jobs) {
    // The signals come to the calling thread alone: the threads inherit them held.
    const rux::platform::ThreadsWithoutSignals held;
    for (int i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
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
      if (!run_.meet(files[i])) continue;
      if (files[i].may_wait) {
        take_here(i);
        continue;
      }
      hand_out(i);
      say(i);
    }
  }

private:
  struct Named {
    FileSaying saying;
    size_t first = 0; // the run's number of its first job
    std::vector<BlockOutcome> outcomes;
    std::vector<char> made;
  };

  // Hands the files from `i` on to the threads, up to the window and the next file that can
  // wait without end; a fault known already is judged at once.
  void hand_out(size_t i) {
    const std::vector<InputFile> &files = run_.files;
    if (next_ < i) next_ = i;
    if (next_ > i + ahead_ / 2) return;
    size_t handed = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (; next_ < files.size() && next_ < i + ahead_ && !files[next_].may_wait; ++next_) {
        if (files[next_].note) continue;
        if (!files[next_].fault.empty()) {
          judged_.emplace(next_, judge_file(files[next_], 0, run_.bytes, run_.memo));
          continue;
        }
        to_judge_.push_back(next_);
        ++handed;
      }
      name_ready(files.size(), nullptr);
    }
    for (size_t n = 0; n < handed && n < threads_.size(); ++n) work_.notify_one();
  }

  // Names the judged files next in the run's order (with the lock held). The jobs of file `own`
  // go to `mine` (all of them with `all_mine`, else those within the window of blocks unsaid),
  // the others' to the threads; a job beyond the window waits until the blocks before it are
  // said (release).
  void name_ready(size_t own, std::vector<size_t> *mine, bool all_mine = false) {
    const std::vector<InputFile> &files = run_.files;
    size_t handed = 0;
    for (; named_ < files.size(); ++named_) {
      if (files[named_].note) continue;
      const auto found = judged_.find(named_);
      if (found == judged_.end()) break;
      Named &n = named_files_[named_];
      n.saying = name_blocks(found->second, files[named_].path, stem_of(files[named_]),
                             run_.options.directory, run_.names);
      judged_.erase(found);
      const size_t jobs = n.saying.jobs.size();
      n.first = jobs_named_;
      n.outcomes.resize(jobs);
      n.made.assign(jobs, 0);
      for (size_t j = 0; j < jobs; ++j, ++jobs_named_) {
        if (named_ == own && mine != nullptr && (all_mine || within_window(jobs_named_))) {
          mine->push_back(j);
        } else if (within_window(jobs_named_) && deferred_.empty()) {
          to_make_.push_back({named_, j});
          ++handed;
        } else {
          deferred_.push_back({named_, j});
        }
      }
      if (awaited_file_ == named_) done_.notify_one();
    }
    for (size_t n = 0; n < handed && n < threads_.size(); ++n) work_.notify_one();
  }

  bool within_window(size_t number) const { return number < jobs_said_ + most_unsaid; }

  // One more block said (the lock held): the jobs now within the window go to the threads.
  void release() {
    ++jobs_said_;
    size_t handed = 0;
    while (!deferred_.empty()) {
      const auto [f, j] = deferred_.front();
      if (!within_window(named_files_.at(f).first + j)) break;
      deferred_.pop_front();
      to_make_.push_back({f, j});
      ++handed;
    }
    for (size_t n = 0; n < handed && n < threads_.size(); ++n) work_.notify_one();
  }

  // Makes job `j` of file `f` (the lock held, and given up while its files are made).
  void make(std::unique_lock<std::mutex> &lock, size_t f, size_t j) {
    Named &n = named_files_.at(f);
    const BlockJob &job = n.saying.jobs[j];
    lock.unlock();
    BlockOutcome outcome = make_block(job, run_.options);
    lock.lock();
    n.outcomes[j] = std::move(outcome);
    n.made[j] = 1;
    if (awaited_file_ == f && awaited_job_ == j) done_.notify_one();
  }

  // Says file `i` in its order, each block once its files are made.
  void say(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_file_ = i;
    awaited_job_ = FileSaying::no_job;
    done_.wait(lock, [&] { return named_ > i; });
    Named &n = named_files_.at(i);
    lock.unlock();
    const bool said = say_file(n.saying, run_.report, [&](size_t j) {
      std::unique_lock<std::mutex> held(mutex_);
      awaited_job_ = j;
      done_.wait(held, [&] { return n.made[j] != 0; });
      awaited_job_ = FileSaying::no_job;
      release();
      return std::move(n.outcomes[j]);
    });
    if (!said) end_on_closed_output();
    lock.lock();
    awaited_file_ = none;
    named_files_.erase(i);
  }

  // A file that can wait without end, read here once everything before it is said (what the
  // log says then matches the disk), its blocks made here.
  void take_here(size_t i) {
    CifVerdict verdict =
        judge_file(run_.files[i], run_.options.origin_choice, run_.bytes, run_.memo);
    std::unique_lock<std::mutex> lock(mutex_);
    judged_.emplace(i, std::move(verdict));
    std::vector<size_t> mine;
    name_ready(i, &mine, true);
    Named &n = named_files_.at(i);
    lock.unlock();
    run_.say_made_here(n.saying);
    lock.lock();
    jobs_said_ += n.saying.jobs.size();
    named_files_.erase(i);
  }

  void work() {
    JudgingMemo memo;
    FileBytes bytes;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || !to_make_.empty() || !to_judge_.empty(); });
      // The blocks first: the oldest lines wait for them.
      if (!to_make_.empty()) {
        const auto [f, j] = to_make_.front();
        to_make_.pop_front();
        make(lock, f, j);
      } else if (!to_judge_.empty()) {
        const size_t i = to_judge_.front();
        to_judge_.pop_front();
        lock.unlock();
        CifVerdict verdict = judge_file(run_.files[i], run_.options.origin_choice, bytes, memo);
        lock.lock();
        judged_.emplace(i, std::move(verdict));
        std::vector<size_t> mine;
        name_ready(i, &mine);
        for (size_t j : mine) make(lock, i, j);
      } else {
        return;
      }
    }
  }

  static constexpr size_t none = ~size_t{0};
  Sequencer &run_;
  const size_t ahead_;
  size_t next_ = 0; // the next file to hand out (the calling thread's)
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<size_t> to_judge_;
  std::deque<std::pair<size_t, size_t>> to_make_;  // file, job
  std::unordered_map<size_t, CifVerdict> judged_;  // judged, not named yet
  std::unordered_map<size_t, Named> named_files_;  // named, not said yet
  std::deque<std::pair<size_t, size_t>> deferred_; // beyond the window, in the run's order
  size_t named_ = 0;                               // the files before it are named
  size_t jobs_named_ = 0, jobs_said_ = 0;
  // What the calling thread waits for, so that the threads wake it for that alone.
  size_t awaited_file_ = none, awaited_job_ = FileSaying::no_job;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

} // namespace

void run_files(const std::vector<InputFile> &files, const Options &options, int jobs,
               RunReport &report) {
  Sequencer run(files, options, report);
  if (jobs <= 1) {
    for (const InputFile &file : files) {
      if (!run.meet(file)) continue;
      CifVerdict verdict = judge_file(file, options.origin_choice, run.bytes, run.memo);
      FileSaying saying =
          name_blocks(verdict, file.path, stem_of(file), options.directory, run.names);
      run.say_made_here(saying);
    }
    return;
  }
  Crew crew(run, jobs);
  crew.run();
}

} // namespace cif2rux
