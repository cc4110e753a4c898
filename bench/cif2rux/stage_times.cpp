// The processor's time of each stage of cif2rux -t on one thread, through the importer's and the
// program's own routines in the program's order: read and parse (the file read whole, then
// parsed by gemmi as the judging parses it), judge and structure text (judge_cif, less the
// parse measured just before on the same bytes), conversion (make_target) and placing (both
// files put in place by place_file). Each stage is timed by the thread's processor clock.
// usage: cif_stage_times FOLDER CIF...   (a CIF may be a folder: its .cif files, sorted)
#include "cif_paths.h"

#include "cif2rux/file_placing.h"
#include "cif_import/cif_import.h"
#include "cif_import/file_reading.h"
#include "cif_import/run_lines.h"
#include "cif_import/target_making.h"
#include "conversion/conversion.h"
#include "platform/signals.h"

#include <gemmi/cif.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cif_stage_times FOLDER CIF...\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) rux::bench::add_path(argv[i], files);
  double read_parse = 0, judge = 0, conversion = 0, placing = 0;
  size_t blocks = 0, placed = 0;
  cif2rux::JudgingMemo memo;
  cif2rux::FileBytes bytes;
  const double start = now();
  for (size_t i = 0; i < files.size(); ++i) {
    const double t0 = now();
    if (!cif2rux::read_cif_file(files[i], bytes).empty()) continue;
    const std::string_view text(bytes.buffer.data(), bytes.size);
    const double t1 = now();
    try {
      gemmi::cif::Document doc;
      tao::pegtl::memory_input<> in(text.data(), text.size(), files[i]);
      gemmi::cif::parse_input(doc, in);
    } catch (const std::exception &) {}
    const double t2 = now();
    read_parse += t2 - t0;
    cif2rux::CifVerdict verdict = cif2rux::judge_cif(text, files[i], 0, &memo);
    judge += (now() - t2) - (t2 - t1); // judge_cif less its parse
    for (cif2rux::BlockVerdict &b : verdict.blocks) {
      if (b.kind != cif2rux::BlockVerdict::Kind::structure) continue;
      ++blocks;
      char name_text[32];
      std::snprintf(name_text, sizeof name_text, "S%zu", blocks);
      const std::string name = name_text;
      double c = now();
      const cif2rux::TargetRun run = cif2rux::make_target(b.structure_text, name);
      double p = now();
      conversion += p - c;
      try {
        cif2rux::place_file(folder, name + ".RUX", b.structure_text, false);
        cif2rux::place_file(folder, name + ".TOV", run.target, true, true);
        placed += 2;
      } catch (...) {
        std::fprintf(stderr, "cif_stage_times: %s not placed\n", name.c_str());
        return 1;
      }
      rux::platform::forget_scratch_path(cif2rux::output_path(folder, name + ".RUX").c_str());
      rux::platform::forget_scratch_path(cif2rux::output_path(folder, name + ".TOV").c_str());
      placing += now() - p;
    }
  }
  const double total = now() - start;
  std::printf("files %zu blocks %zu placed %zu\n", files.size(), blocks, placed);
  std::printf("read+parse %.4f\njudge+text %.4f\nconversion %.4f\nplacing %.4f\ntotal %.4f\n",
              read_parse, judge, conversion, placing, total);
  return 0;
}
