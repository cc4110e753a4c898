// Per-field cost of numeric field editing on realistic fields, next to std::from_chars and
// std::to_chars on the same texts and values.
#include "records/numeric/numeric_fields.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Each input vector holds this many entries, and the timed functions multiply their iterations by
// it, so the items rate counts single fields. A vector of another length would falsify that rate.
constexpr int field_count = 4096;

// Field texts of width w with d decimals, right-justified, as the structure file holds them.
std::vector<std::string> make_fields(int width, int decimals, double low, double high,
                                     uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(low, high);
  long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::vector<std::string> fields;
  for (int i = 0; i < field_count; ++i) {
    // The cast cuts toward zero: with 5 decimals, -0.123456 becomes -12345 units. From here the
    // digits come from whole numbers, free of floating-point rounding.
    const long units = static_cast<long>(value(rng) * static_cast<double>(scale));
    const long magnitude = units < 0 ? -units : units;
    std::string frac = std::to_string(magnitude % scale);
    // Restores the zeros the number lost on the left: 0.00123 gives 123 units, and "123" becomes
    // "00123". `decimals` must be at least 1, since at 0 the text "0" is already longer and the
    // unsigned subtraction would wrap.
    frac.insert(0, static_cast<size_t>(decimals) - frac.size(), '0');
    // The sign is written apart because a value such as -0.5 has a whole part of 0, which carries
    // none.
    std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / scale) + "." + frac;
    // Keeps the padding length below from wrapping when a text is wider than its field.
    if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
    fields.push_back(std::string(static_cast<size_t>(width) - text.size(), ' ') + text);
  }
  return fields;
}

std::vector<float> make_values(double low, double high, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> value(low, high);
  std::vector<float> values;
  for (int i = 0; i < field_count; ++i) values.push_back(static_cast<float>(value(rng)));
  return values;
}

// Symmetry matrix entries and centring vectors: 0, +-1, halves, thirds, sixths.
std::vector<float> matrix_values() {
  const float pool[] = {0.0f,  1.0f,  -1.0f,    0.5f,     -0.5f,     1.0f / 3,  2.0f / 3,
                        0.25f, 0.75f, 1.0f / 6, 5.0f / 6, -1.0f / 3, -2.0f / 3, 0.125f};
  std::vector<float> values;
  for (int i = 0; i < field_count; ++i) values.push_back(pool[(i * 7) % std::size(pool)]);
  return values;
}

// The texts are made before the timed loop, so only the reading is measured. Each is exactly
// `width` characters long, as the call below relies on.
void read_fields(benchmark::State &state, int width, int decimals, double low, double high) {
  const auto fields = make_fields(width, decimals, low, high, 11);
  for (auto _ : state) {
    for (const std::string &f : fields) {
      float item;
      int used;
      benchmark::DoNotOptimize(rux::read_real_text(f.data(), width, width, decimals, item, used));
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetItemsProcessed(state.iterations() * field_count);
}

void from_chars_fields(benchmark::State &state, int width, int decimals, double low, double high) {
  // The same arguments and seed as in read_fields, so both readers get identical texts. Skipping
  // the blanks is timed too: "5.1234" in ten columns has four of them.
  const auto fields = make_fields(width, decimals, low, high, 11);
  for (auto _ : state) {
    for (const std::string &f : fields) {
      const char *first = f.data();
      const char *last = f.data() + f.size();
      while (first < last && *first == ' ') ++first; // from_chars takes no leading blanks
      float item;
      benchmark::DoNotOptimize(std::from_chars(first, last, item));
      benchmark::DoNotOptimize(item);
    }
  }
  state.SetItemsProcessed(state.iterations() * field_count);
}

void edit_fields(benchmark::State &state, const std::vector<float> &values, int width,
                 int decimals) {
  char out[32];
  for (auto _ : state) {
    for (float v : values) {
      rux::edit_real_field(v, width, decimals, out);
      benchmark::DoNotOptimize(out);
      // Makes the compiler treat `out` as read after each edit; otherwise stores that the next
      // value overwrites could be dropped.
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * field_count);
}

// Takes no width or decimals: each value is written in scientific form with 15 decimals, at most
// 22 characters for a finite float.
void to_chars_fields(benchmark::State &state, const std::vector<float> &values) {
  char out[48];
  for (auto _ : state) {
    for (float v : values) {
      benchmark::DoNotOptimize(
          std::to_chars(out, out + sizeof out, v, std::chars_format::scientific, 15));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * field_count);
}

// Input: atom coordinates under F8.5 and cell lengths and angles under F10.4.
void BM_read_F8_5(benchmark::State &s) { read_fields(s, 8, 5, -1.0, 1.0); }
void BM_from_chars_F8_5(benchmark::State &s) { from_chars_fields(s, 8, 5, -1.0, 1.0); }
void BM_read_F10_4(benchmark::State &s) { read_fields(s, 10, 4, 3.0, 130.0); }
void BM_from_chars_F10_4(benchmark::State &s) { from_chars_fields(s, 10, 4, 3.0, 130.0); }
BENCHMARK(BM_read_F8_5);
BENCHMARK(BM_from_chars_F8_5);
BENCHMARK(BM_read_F10_4);
BENCHMARK(BM_from_chars_F10_4);

// Output: coordinates under F10.6, deviations under F6.5, matrix entries under F15.9.
const std::vector<float> coordinates = make_values(-1.0, 1.0, 21);
// In six columns with five decimals a leading zero has no room: 0.01234 takes seven characters,
// .01234 six.
const std::vector<float> deviations = make_values(0.00005, 0.02, 22);
const std::vector<float> matrix = matrix_values();
void BM_edit_F10_6(benchmark::State &s) { edit_fields(s, coordinates, 10, 6); }
// F10_6 here only tells which values are written, those of the edit benchmark it is paired with.
void BM_to_chars_F10_6(benchmark::State &s) { to_chars_fields(s, coordinates); }
void BM_edit_F6_5(benchmark::State &s) { edit_fields(s, deviations, 6, 5); }
void BM_to_chars_F6_5(benchmark::State &s) { to_chars_fields(s, deviations); }
void BM_edit_F15_9(benchmark::State &s) { edit_fields(s, matrix, 15, 9); }
void BM_to_chars_F15_9(benchmark::State &s) { to_chars_fields(s, matrix); }
BENCHMARK(BM_edit_F10_6);
BENCHMARK(BM_to_chars_F10_6);
BENCHMARK(BM_edit_F6_5);
BENCHMARK(BM_to_chars_F6_5);
BENCHMARK(BM_edit_F15_9);
BENCHMARK(BM_to_chars_F15_9);

} // namespace

BENCHMARK_MAIN();
