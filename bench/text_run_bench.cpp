// Whole runs through the conversion's public header: the run in memory (convert_text) beside the
// run in a folder (convert_in_directory) on the generator's structure files, and the runs in
// memory side by side on threads, whose time per run shows what the threads share. More than 999
// atoms end with status 3 (the header's count), the target whole.
#include "conversion/conversion.h"
#include "generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string scratch_folder() {
  char templ[] = "/tmp/rux2tov-bench-XXXXXX";
  if (::mkdtemp(templ) == nullptr) std::abort();
  return templ;
}

// The bytes of a structure file of `atoms` atoms (1, 999 or 20000), made once: the generator
// writes through a buffer of its own, one file at a time.
const std::string &structure_of(int atoms) {
  auto made = [](int n) {
    const std::string folder = scratch_folder();
    rux_bench::StructureShape shape;
    shape.atoms = n;
    shape.symmetry_lines = 24;
    const std::string path = folder + "/BIG.RUX";
    if (rux_bench::generate_structure_file(path.c_str(), shape) < 0) std::abort();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove_all(folder);
    return bytes.str();
  };
  static const std::string one = made(1), some = made(999), many = made(20000);
  return atoms == 1 ? one : atoms == 999 ? some : many;
}

void BM_ConvertText(benchmark::State &state) {
  const std::string &structure = structure_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const rux::TextRun r = rux::convert_text(structure, "BIG");
    if (r.status != 0 && r.status != 3) state.SkipWithError("the run did not convert");
    benchmark::DoNotOptimize(r.target.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertText)->Arg(1)->Arg(999)->Arg(20000)->UseRealTime();
BENCHMARK(BM_ConvertText)->Arg(999)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_ConvertInDirectory(benchmark::State &state) {
  const std::string folder = scratch_folder();
  std::ofstream(folder + "/BIG.RUX", std::ios::binary)
      << structure_of(static_cast<int>(state.range(0)));
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    const int status = rux::convert_in_directory(folder.c_str(), "BIG", null, null, false);
    if (status != 0 && status != 3) state.SkipWithError("the run did not convert");
  }
  ::close(null);
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ConvertInDirectory)->Arg(1)->Arg(999)->Arg(20000)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
