// The names of many blocks of one name in one CIF: each claim takes the next suffix of its stem
// at once, so the time per name stays flat as the blocks grow (it once tried every suffix taken
// before, which made a file of n such blocks cost n^2). Compare the time per name across sizes.
#include "cif_import/output_names.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SameNamedBlocks(benchmark::State &state) {
  const int blocks = static_cast<int>(state.range(0));
  for (auto _ : state) {
    cif2rux::NameBook names;
    for (int b = 0; b < blocks; ++b) benchmark::DoNotOptimize(names.claim("phases", "I", true));
  }
  state.SetItemsProcessed(state.iterations() * blocks);
}
BENCHMARK(BM_SameNamedBlocks)->RangeMultiplier(8)->Range(64, 32768);

} // namespace

BENCHMARK_MAIN();
