// The run over the files. With -j 1 each file is judged, named, made and said on the calling
// thread in turn. On threads it is a pipeline of four stages:
//   1. judging, in parallel: each worker takes the next file itself (an atomic cursor) while the
//      window and the byte budget leave room, and judges it into that file's slot;
//   2. naming, strictly in the run's order (it decides _2, _3): one thread, the namer, takes the
//      slots one after the other as they are judged, names their structure blocks and queues
//      them for making;
//   3. making, in parallel: the workers make the queued blocks' files (before they judge more:
//      the oldest lines wait for them), each outcome in its block's place;
//   4. saying, in order: the calling thread says a file's lines once it is named, each block's
//      once its files are made, then frees the slot for a file further on.
// Each stage waits for the one slot or block it needs next to be ready (an atomic state, and a
// bell rung only when a thread sleeps on it); the one lock two stages share guards the queue of
// blocks, held to push or take one. Standard input and FIFOs are judged by the calling thread
// when it reaches them, so that what it has said is on the disk while it waits on them.
#include "cif2rux/batch.h"

#include "cif2rux/interruption.h"
#include "cif_import/file_reading.h"

#include "platform/signals.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace cif2rux {

namespace {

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

// The bytes of a verdict's texts, as the budget counts them.
size_t bytes_of(const CifVerdict &verdict) {
  size_t n = verdict.fault_line.size() + verdict.note_line.size();
  for (const BlockVerdict &block : verdict.blocks) {
    n += block.name.size() + block.structure_text.size() + block.message.size();
    for (const std::string &warning : block.warnings) n += warning.size();
  }
  return n;
}

// A read buffer grown beyond this for one file is given back after it, not kept for the next.
constexpr size_t largest_kept_buffer = size_t{4} << 20;

// A place where threads sleep until what they wait for holds. Whoever makes it hold rings; a
// ring while nobody sleeps costs one load of an atomic.
class Bell {
public:
  template <class Ready> void wait_until(Ready &&ready) {
    if (ready()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    while (!ready()) awake_.wait(lock);
    sleepers_.fetch_sub(1);
  }
  // Wakes one sleeper, for one more thing to take.
  void ring_one() {
    if (sleepers_.load() == 0) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    awake_.notify_one();
  }
  void ring_all() {
    if (sleepers_.load() == 0) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    awake_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable awake_;
  std::atomic<int> sleepers_{0};
};

// What the calling thread keeps through a run on itself alone.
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

  void run() {
    for (const InputFile &file : files) {
      if (file.note) {
        report.note(file.path + ": note: " + file.fault);
        if (report.closed()) end_on_closed_output();
        continue;
      }
      if (!file.folder) at_file(++counted, file.path);
      CifVerdict verdict = judge_file(file, options.origin_choice, bytes, memo);
      FileSaying saying = name_blocks(verdict, file.path, stem_of(file), options.directory, names);
      if (!say_file(saying, report, [&](size_t j) { return make_block(saying.jobs[j], options); }))
        end_on_closed_output();
      if (!file.folder) report.file_done();
    }
  }
};

// The run on threads: the stages above, each file's in the slot of its number modulo the
// window.
class Pipeline {
public:
  Pipeline(const std::vector<InputFile> &files, const Options &options, RunReport &report, int jobs,
           const BatchSettings &settings, BatchMeasures *measures)
      : files_(files), options_(options), report_(report),
        window_(std::max<size_t>(1, settings.window)), budget_(settings.budget),
        measures_(measures), slots_(std::min(window_, std::max<size_t>(1, files.size()))) {
    // The signals come to the calling thread alone: the threads begin with them held.
    const rux::platform::ThreadsWithoutSignals held;
    try {
      namer_ = std::thread([this] { name_all(); });
      for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { work(); });
    } catch (...) {
      stop();
      throw;
    }
    started_.store(true);
    worker_bell_.ring_all();
  }
  ~Pipeline() { stop(); }
  Pipeline(const Pipeline &) = delete;
  Pipeline &operator=(const Pipeline &) = delete;

  // Stage 4, on the calling thread.
  void say_all() {
    int counted = 0;
    for (size_t i = 0; i < files_.size(); ++i) {
      const InputFile &file = files_[i];
      if (file.note) {
        report_.note(file.path + ": note: " + file.fault);
        if (report_.closed()) end_on_closed_output();
      } else if (!file.folder) {
        at_file(++counted, file.path);
      }
      // The files before this one are said (and the line a signal writes names this one).
      said_.store(i);
      worker_bell_.ring_all();
      if (file.note) continue;
      say(i);
      if (!file.folder) report_.file_done();
    }
    said_.store(files_.size());
  }

private:
  enum Stage : int { free_slot, judged, named };

  struct FileSlot {
    std::atomic<int> stage{free_slot};
    CifVerdict verdict;
    size_t held = 0; // the bytes the budget counts for it
    FileSaying saying;
    std::vector<BlockOutcome> outcomes;
    std::unique_ptr<std::atomic<int>[]> made; // per block: its outcome is in place
  };

  struct Block {
    size_t file = 0, job = 0;
  };

  FileSlot &slot(size_t i) { return slots_[i % slots_.size()]; }

  void stop() {
    stopping_.store(true);
    worker_bell_.ring_all();
    namer_bell_.ring_all();
    if (namer_.joinable()) namer_.join();
    for (std::thread &t : workers_) t.join();
    workers_.clear();
  }

  void hold(size_t bytes) {
    const size_t now = held_.fetch_add(bytes) + bytes;
    if (measures_ == nullptr) return;
    size_t peak = measures_->peak_held.load();
    while (now > peak && !measures_->peak_held.compare_exchange_weak(peak, now)) {}
  }
  void let_go(size_t bytes) { held_.fetch_sub(bytes); }

  // Whether file `i` may be begun: the file said next always is; another while it is within the
  // window and the bytes held are below the budget.
  bool may_begin(size_t i) const {
    const size_t said = said_.load();
    return i == said || (i < said + window_ && held_.load() < budget_);
  }

  // Stage 1: takes the next file that the workers judge, if it may be begun.
  bool take_file(size_t &i) {
    i = cursor_.load();
    for (;;) {
      if (i >= files_.size() || !may_begin(i)) return false;
      if (!cursor_.compare_exchange_weak(i, i + 1)) continue;
      // A folder's note is said, and standard input or a FIFO judged, by the calling thread.
      if (!files_[i].note && !files_[i].may_wait) return true;
      i = cursor_.load();
    }
  }

  void judge_into(size_t i, FileBytes &bytes, JudgingMemo &memo) {
    FileSlot &s = slot(i);
    const size_t before = bytes.buffer.capacity();
    s.verdict = judge_file(files_[i], options_.origin_choice, bytes, memo);
    const size_t grown = bytes.buffer.capacity() - before;
    hold(grown);
    s.held = bytes_of(s.verdict);
    hold(s.held);
    if (bytes.buffer.capacity() > largest_kept_buffer) {
      let_go(bytes.buffer.capacity());
      bytes = FileBytes();
    }
    if (measures_ != nullptr) {
      measures_->files_judged.fetch_add(1);
      size_t largest = measures_->largest_file.load();
      while (grown + s.held > largest &&
             !measures_->largest_file.compare_exchange_weak(largest, grown + s.held)) {}
    }
    s.stage.store(judged);
    namer_bell_.ring_one();
  }

  // Stage 2, on the namer's thread.
  void name_all() {
    NameBook names;
    for (size_t i = 0; i < files_.size(); ++i) {
      if (files_[i].note) continue;
      FileSlot &s = slot(i);
      namer_bell_.wait_until([&] { return stopping_.load() || s.stage.load() == judged; });
      if (stopping_.load()) return;
      s.saying =
          name_blocks(s.verdict, files_[i].path, stem_of(files_[i]), options_.directory, names);
      s.verdict = CifVerdict(); // its texts are the saying's now
      const size_t jobs = s.saying.jobs.size();
      s.outcomes.assign(jobs, BlockOutcome());
      s.made.reset(new std::atomic<int>[jobs]);
      for (size_t j = 0; j < jobs; ++j) s.made[j].store(0);
      if (jobs > 0) {
        const std::lock_guard<std::mutex> lock(queue_mutex_);
        for (size_t j = 0; j < jobs; ++j) queue_.push_back({i, j});
        queued_.fetch_add(jobs);
      }
      s.stage.store(named);
      sayer_bell_.ring_one();
      for (size_t j = 0; j < jobs; ++j) worker_bell_.ring_one();
    }
  }

  // Stage 3: takes the oldest block queued.
  bool take_block(Block &block) {
    if (queued_.load() == 0) return false;
    const std::lock_guard<std::mutex> lock(queue_mutex_);
    if (queue_.empty()) return false;
    block = queue_.front();
    queue_.pop_front();
    queued_.fetch_sub(1);
    return true;
  }

  void make(const Block &block) {
    FileSlot &s = slot(block.file);
    s.outcomes[block.job] = make_block(s.saying.jobs[block.job], options_);
    s.made[block.job].store(1);
    sayer_bell_.ring_one();
  }

  // Stages 1 and 3, on each worker's thread.
  void work() {
    worker_bell_.wait_until([&] { return started_.load() || stopping_.load(); });
    JudgingMemo memo;
    FileBytes bytes;
    for (;;) {
      Block block;
      size_t i = 0;
      if (take_block(block)) {
        make(block);
      } else if (take_file(i)) {
        judge_into(i, bytes, memo);
      } else if (stopping_.load()) {
        return;
      } else {
        worker_bell_.wait_until([&] {
          const size_t next = cursor_.load();
          return stopping_.load() || queued_.load() > 0 ||
                 (next < files_.size() && may_begin(next));
        });
      }
    }
  }

  // Stage 4 for file `i`: judged here when it may wait without end, then said once named, each
  // block once made; its slot freed.
  void say(size_t i) {
    FileSlot &s = slot(i);
    if (files_[i].may_wait) {
      s.verdict = judge_file(files_[i], options_.origin_choice, bytes_, memo_);
      s.held = bytes_of(s.verdict);
      hold(s.held);
      s.stage.store(judged);
      namer_bell_.ring_one();
    }
    sayer_bell_.wait_until([&] { return s.stage.load() == named; });
    const bool said = say_file(s.saying, report_, [&](size_t j) {
      sayer_bell_.wait_until([&] { return s.made[j].load() != 0; });
      return std::move(s.outcomes[j]);
    });
    if (!said) end_on_closed_output();
    let_go(s.held);
    s.held = 0;
    s.saying = FileSaying();
    s.outcomes.clear();
    s.made.reset();
    s.stage.store(free_slot);
  }

  const std::vector<InputFile> &files_;
  const Options &options_;
  RunReport &report_;
  const size_t window_, budget_;
  BatchMeasures *measures_;
  std::vector<FileSlot> slots_;
  std::atomic<size_t> cursor_{0}; // the next file the workers take
  std::atomic<size_t> said_{0};   // the files before it are said
  std::atomic<size_t> held_{0};   // bytes of read buffers and held texts
  std::atomic<bool> started_{false}, stopping_{false};
  std::mutex queue_mutex_;
  std::deque<Block> queue_; // named blocks to make, in the run's order
  std::atomic<size_t> queued_{0};
  Bell worker_bell_, namer_bell_, sayer_bell_;
  JudgingMemo memo_; // the calling thread's, for standard input and FIFOs
  FileBytes bytes_;
  std::thread namer_;
  std::vector<std::thread> workers_;
};

} // namespace

void run_files(const std::vector<InputFile> &files, const Options &options, int jobs,
               RunReport &report, const BatchSettings &settings, BatchMeasures *measures) {
  if (jobs <= 1) {
    Sequencer(files, options, report).run();
    return;
  }
  Pipeline pipeline(files, options, report, jobs, settings, measures);
  pipeline.say_all();
}

} // namespace cif2rux
