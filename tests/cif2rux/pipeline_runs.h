// cif2rux's batch run in-process over a list of CIFs, with the window and budget a test sets: a
// run's texts and status, and the series of runs (first, again with -n, again with -f) whose
// bytes every number of threads and every window must give alike.
#pragma once

#include "cif2rux/batch.h"

#include <map>
#include <string>
#include <vector>

namespace cif2rux::test {

// What a run said and its status; the output folder's path in the lines is shown as "OUT".
struct RunTexts {
  std::string out, err;
  int status = -1;
  bool operator==(const RunTexts &o) const {
    return out == o.out && err == o.err && status == o.status;
  }
};

// Runs cif2rux's batch over `paths` into `out_dir` with `flags` ("-t", "-n", "-f", "-q") on
// `jobs` threads, as the program runs it but with `settings`, and its summary.
RunTexts run_in_process(const std::vector<std::string> &paths,
                        const std::vector<std::string> &flags, const std::string &out_dir, int jobs,
                        const BatchSettings &settings = {}, BatchMeasures *measures = nullptr);

// A number of threads and the settings the batch takes.
struct PipelineWay {
  int jobs = 1;
  BatchSettings settings;
  std::string shown;
};

// One thread first (what the others are compared with), then 2, 8 and 15 threads, each with a
// window of one file, one larger than a run of `files`, and the program's own.
std::vector<PipelineWay> pipeline_ways(size_t files);

// The series in a fresh folder: -t; -nt over what it left; -ft over that; and the files left.
struct PipelineRun {
  RunTexts first, again, forced;
  std::map<std::string, std::string> files;
  bool operator==(const PipelineRun &o) const {
    return first == o.first && again == o.again && forced == o.forced && files == o.files;
  }
};
std::vector<PipelineRun> runs_of_every_way(const std::vector<std::string> &paths,
                                           const std::vector<PipelineWay> &ways);

} // namespace cif2rux::test
