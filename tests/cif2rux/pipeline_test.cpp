// cif2rux's batch in-process, where the tests set its window and budget: the same files, lines
// and counts on one thread and on several with a window of one file and one larger than the run,
// and the window and the budget held while standard input's stand-in, a FIFO, keeps the run
// waiting. Every test runs on threads (PipelineOnThreads), under the thread sanitizer too.
#include "batch_ground.h"
#include "pipeline_runs.h"

#include "cif2rux/input_files.h"
#include "cif2rux/interruption.h"
#include "platform/signals.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace cif2rux::test {
namespace {

const fs::path cases_root = fs::path(RUX_SOURCE_DIR) / "tests" / "cif2rux" / "cases";

// Every fixture CIF twice (the second time each name with "_2"), with -t and again with -n over
// what the first run left, and once more into a folder where every file is there already, with
// -f: the same bytes for every number of threads and every window.
TEST(PipelineOnThreads, EveryWindowGivesWhatOneThreadGives) {
  std::vector<std::string> cifs = fixture_cifs();
  ASSERT_GT(cifs.size(), 20u);
  const std::vector<std::string> once = cifs;
  cifs.insert(cifs.end(), once.begin(), once.end());
  const std::vector<PipelineWay> ways = pipeline_ways(cifs.size());
  const std::vector<PipelineRun> runs = runs_of_every_way(cifs, ways);
  for (size_t w = 1; w < ways.size(); ++w) EXPECT_EQ(runs[w], runs[0]) << ways[w].shown;
  EXPECT_NE(runs[0].first.out.find("_2.TOV\n"), std::string::npos);
  EXPECT_NE(runs[0].forced.out, "");
  EXPECT_NE(runs[0].first.err.find("warning: "), std::string::npos);
  EXPECT_NE(runs[0].first.status, 0); // refusals among them
}

// Whether every thread of this process but the calling one sleeps in a call that blocks, one of
// them reading a pipe (the FIFO): the run has gone as far as it can until the test writes it.
bool others_sleep_one_reading() {
  const std::string self = std::to_string(::syscall(SYS_gettid));
  bool reading = false;
  for (const auto &e : fs::directory_iterator("/proc/self/task")) {
    if (e.path().filename() == self) continue;
    std::ifstream in(e.path() / "stat");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S')
      return false;
    std::ifstream wchan(e.path() / "wchan");
    std::string where;
    std::getline(wchan, where);
    reading = reading || where.find("pipe") != std::string::npos;
  }
  return reading;
}

// A FIFO first, held open by the test and not yet written, then `count` small CIFs: the run
// reads the FIFO on its calling thread while the workers judge what the window and the budget
// let them; once every thread sleeps, the test looks at how far they got, then writes the FIFO.
struct HeldRun {
  size_t judged_while_held = 0;
  size_t peak_held = 0, largest_file = 0;
  std::string out, err;
  int status = -1;
};

HeldRun run_behind_a_fifo(int count, const cif2rux::BatchSettings &settings, int jobs) {
  rux::test::ScratchFolder s;
  const std::string good =
      rux::test::read_file((cases_root / "existing-file/in/good.cif").string());
  std::vector<std::string> paths = {s.at("wait.cif")};
  EXPECT_EQ(::mkfifo(paths[0].c_str(), 0600), 0);
  // Held open for writing (and reading, so that opening it never blocks) for the run.
  const int held = ::open(paths[0].c_str(), O_RDWR);
  for (int n = 1; n <= count; ++n) {
    paths.push_back(s.at("good" + std::to_string(n) + ".cif"));
    rux::test::write_file(paths.back(), good);
  }
  fs::create_directory(s.path() / "out");
  cif2rux::BatchMeasures measures;
  RunTexts run;
  std::thread runner([&] {
    run = run_in_process(paths, {"-t"}, (s.path() / "out").string(), jobs, settings, &measures);
  });
  while (!others_sleep_one_reading()) std::this_thread::yield();
  HeldRun outcome;
  outcome.judged_while_held = measures.files_judged.load();
  const std::string text = good.substr(0, good.find('\n')) + "_w" + good.substr(good.find('\n'));
  EXPECT_EQ(::write(held, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(held);
  runner.join();
  outcome.peak_held = measures.peak_held.load();
  outcome.largest_file = measures.largest_file.load();
  outcome.out = run.out;
  outcome.err = run.err;
  outcome.status = run.status;
  return outcome;
}

// The window: with room for three files ahead of the one said next, exactly the two behind the
// FIFO are judged while it waits, on any number of threads; then the whole run is said.
TEST(PipelineOnThreads, TheWindowBoundsTheFilesJudgedAhead) {
  for (const int jobs : {2, 8}) {
    cif2rux::BatchSettings settings;
    settings.window = 3;
    const HeldRun r = run_behind_a_fifo(40, settings, jobs);
    EXPECT_EQ(r.judged_while_held, 2u) << jobs;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 41) << jobs;
  }
}

// The budget: with a wide window, the workers stop once the bytes held reach it, short of the
// run's end; the peak is the budget and at most what each thread's file in hand added.
TEST(PipelineOnThreads, TheBudgetBoundsTheBytesHeld) {
  const int jobs = 8;
  cif2rux::BatchSettings settings;
  settings.budget = 16384;
  const HeldRun r = run_behind_a_fifo(200, settings, jobs);
  EXPECT_GT(r.judged_while_held, 0u);
  EXPECT_LT(r.judged_while_held, 200u);
  EXPECT_GT(r.largest_file, 0u);
  EXPECT_LE(r.peak_held, settings.budget + jobs * r.largest_file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 201);
  // And without the FIFO's wait the whole run fits in the budget and the files in hand too.
  cif2rux::BatchSettings wide;
  const HeldRun all = run_behind_a_fifo(200, wide, jobs);
  EXPECT_EQ(all.judged_while_held, 200u);
  EXPECT_LE(all.peak_held, wide.budget);
  EXPECT_EQ(all.status, 0) << all.err;
}

std::set<std::string> names_in(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A signal while the window is full, in a process of its own that runs the batch as the program
// does (its cleanup and its last line) with a window of three files: the file said next waits
// (-n -t: its kept target, a FIFO the test holds and never writes, is being compared), the two
// behind it are judged, named and made, and none beyond. The signal then removes every file made
// and not said, keeps what was there before the run, and its line names the file that waits.
TEST(PipelineOnThreads, ASignalAtTheWindowsEdgeLeavesNoFileUnsaid) {
  rux::test::ScratchFolder s;
  const std::string good =
      rux::test::read_file((cases_root / "existing-file/in/good.cif").string());
  const fs::path out = s.path() / "out";
  fs::create_directory(out);
  std::vector<std::string> paths = {s.at("many.cif")};
  rux::test::write_file(paths[0], good);
  ASSERT_EQ(run_in_process(paths, {"-q"}, out.string(), 1).status, 0);
  ASSERT_EQ(::mkfifo((out / "many.TOV").c_str(), 0600), 0);
  const int held = ::open((out / "many.TOV").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  for (int n = 1; n <= 10; ++n) {
    paths.push_back(s.at("good" + std::to_string(n) + ".cif"));
    rux::test::write_file(paths.back(), good);
  }
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(said[1], 2);
    rux::platform::install_signal_cleanup();
    const std::vector<InputFile> files = input_files(paths);
    say_interruption_on_signals(rux::platform::standard_error(), static_cast<int>(files.size()));
    Options options;
    options.directory = out.string();
    options.targets = true;
    options.keep_same = true;
    RunReport report(rux::platform::no_handle, rux::platform::no_handle, true);
    BatchSettings settings;
    settings.window = 3;
    run_files(files, options, 8, report, settings);
    ::_exit(0);
  }
  ::close(said[1]);
  const std::set<std::string> full = {"many.RUX",  "many.TOV",  "good1.RUX",
                                      "good1.TOV", "good2.RUX", "good2.TOV"};
  // Until the two files behind are made and everything sleeps, at three looks in a row (a thread
  // of a sanitizer's build may sleep a moment in the sanitizer's own locks): the run can go no
  // further.
  int status = 0, steady = 0;
  bool ended = false;
  while (!ended) {
    if (names_in(out).size() < full.size())
      steady = 0;
    else if (run_waits(child, steady))
      break;
    ended = ::waitpid(child, &status, WNOHANG) == child;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(ended) << "the run ended by itself: " << status;
  EXPECT_EQ(names_in(out), full);
  ::kill(child, SIGTERM);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(held);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  std::string err;
  char buffer[4096];
  for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  ::close(said[0]);
  EXPECT_EQ(err, "cif2rux: interrupted at file 1 of 11 (" + paths[0] +
                     "): the lines above say what is in place; the same command with -n "
                     "finishes the run\n");
  EXPECT_EQ(names_in(out), (std::set<std::string>{"many.RUX", "many.TOV"}));
}

} // namespace
} // namespace cif2rux::test
