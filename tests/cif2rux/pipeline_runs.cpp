// cif2rux's batch in-process for the tests: the run as main.cpp makes it, the texts kept.
#include "pipeline_runs.h"

#include "cif2rux/input_files.h"
#include "support/files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace cif2rux::test {

namespace {

std::string shown_with_out(std::string text, const std::string &out_dir) {
  // The search resumes three characters on, past the "OUT" just put in, so replaced text is not
  // searched again. The folder must not be empty: an empty string is found at every position, and
  // the loop would not end.
  for (size_t at = text.find(out_dir); at != std::string::npos; at = text.find(out_dir, at + 3))
    text.replace(at, out_dir.size(), "OUT");
  return text;
}

bool has(const std::vector<std::string> &flags, const char *flag) {
  for (const std::string &f : flags)
    if (f == flag) return true;
  return false;
}

} // namespace

// Only -t, -n, -f and -q have an effect here; another flag is passed over without an error. The
// report gets no handle for either stream, and its texts are taken from it once the summary has
// been added.
RunTexts run_in_process(const std::vector<std::string> &paths,
                        const std::vector<std::string> &flags, const std::string &out_dir, int jobs,
                        const BatchSettings &settings, BatchMeasures *measures) {
  Options options;
  options.directory = out_dir;
  options.targets = has(flags, "-t");
  options.keep_same = has(flags, "-n");
  options.replace = has(flags, "-f");
  RunReport report(rux::platform::no_handle, rux::platform::no_handle, has(flags, "-q"));
  run_files(input_files(paths), options, jobs, report, settings, measures);
  report.summary(options.targets);
  // With the folder's path replaced, runs made in different scratch folders can be compared text
  // for text.
  return {shown_with_out(report.out(), out_dir), shown_with_out(report.err(), out_dir),
          report.exit_status()};
}

// Ten ways in all: one job with the default settings, then for 2, 8 and 15 jobs a window of one
// file, a window of files + 1, which the run cannot fill, and the defaults.
std::vector<PipelineWay> pipeline_ways(size_t files) {
  std::vector<PipelineWay> ways = {{1, {}, "-j 1"}};
  for (const int jobs : {2, 8, 15}) {
    const std::string j = "-j " + std::to_string(jobs);
    PipelineWay one{jobs, {}, j + ", a window of one file"};
    one.settings.window = 1;
    one.settings.budget = 0;
    PipelineWay wide{jobs, {}, j + ", a window larger than the run"};
    wide.settings.window = files + 1;
    wide.settings.budget = ~size_t{0};
    ways.push_back(one);
    ways.push_back(wide);
    ways.push_back({jobs, {}, j});
  }
  return ways;
}

std::vector<PipelineRun> runs_of_every_way(const std::vector<std::string> &paths,
                                           const std::vector<PipelineWay> &ways) {
  std::vector<PipelineRun> runs;
  for (const PipelineWay &way : ways) {
    // A new folder for each way, but one shared by its three runs: their order matters, as the
    // second and third start with what the earlier ones left.
    rux::test::ScratchFolder s("cif2rux-pipeline");
    const std::string out = s.path().string();
    PipelineRun run;
    run.first = run_in_process(paths, {"-t"}, out, way.jobs, way.settings);
    run.again = run_in_process(paths, {"-n", "-t"}, out, way.jobs, way.settings);
    run.forced = run_in_process(paths, {"-f", "-t"}, out, way.jobs, way.settings);
    // Read after the third run, so the map shows the folder as the forced run leaves it. Keys are
    // relative to the folder, alike for each way.
    for (const auto &e : fs::recursive_directory_iterator(s.path()))
      run.files[fs::relative(e.path(), s.path()).string()] =
          e.is_regular_file() ? rux::test::read_file(e.path().string()) : "folder";
    runs.push_back(std::move(run));
  }
  return runs;
}

} // namespace cif2rux::test
