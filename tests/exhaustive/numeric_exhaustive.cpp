// Sweeps every finite 4-byte real through the output fields and tens of millions of random input
// fields against the exact references, on all cores; also counts the reals whose written field
// hangs on the last bits of the scaled value.
#include "records/numeric_fields.h"
#include "support/numeric_reference.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace rux;

struct Descriptor {
  int width, decimals;
};
constexpr Descriptor descriptors[] = {{10, 2}, {10, 4}, {10, 6}, {6, 5}, {10, 8}, {15, 9}, {3, 0}};

std::mutex report_lock;
std::atomic<long> failures{0};

void report(const char *what, uint32_t bits, const std::string &got, const std::string &want) {
  if (failures.fetch_add(1) >= 20) return;
  std::lock_guard<std::mutex> lock(report_lock);
  std::printf("MISMATCH %s %08X: \"%s\", exact \"%s\"\n", what, bits, got.c_str(), want.c_str());
}

std::string edit(float x, const Descriptor &d) {
  char out[32];
  edit_real_field(x, d.width, d.decimals, out);
  return std::string(out, static_cast<size_t>(d.width));
}

// Checks x and -x (x a positive finite real or zero); returns whether some field would change
// under the other rounding of the 16th digit while the remainder is near the threshold.
bool check_real(uint32_t bits, double threshold) {
  const float x = std::bit_cast<float>(bits);
  reference::OutputDigits ref = reference::output_digits(x);
  const DigitString s = real_to_digits(static_cast<double>(x));
  std::string want(ref.digits, 16);
  while (want.size() > 1 && want.back() == '0') want.pop_back();
  if (std::string(s.digits, static_cast<size_t>(s.count)) != want || s.exponent != ref.exponent)
    report("digits", bits, std::string(s.digits, static_cast<size_t>(s.count)), want);
  const bool near = !ref.zero && std::fabs(ref.remainder - threshold) < 0.001;
  bool changes = false;
  for (int sign = 0; sign < 2; ++sign) {
    const float v = sign ? -x : x;
    reference::OutputDigits r = ref;
    r.negative = sign && !ref.zero;
    for (const Descriptor &d : descriptors) {
      const std::string got = edit(v, d);
      const std::string expected = reference::fixed_field(r, d.width, d.decimals);
      if (got != expected) report("field", std::bit_cast<uint32_t>(v), got, expected);
      if (near && !changes)
        changes = reference::fixed_field(reference::other_rounding(r), d.width, d.decimals) != got;
    }
  }
  return changes;
}

// Every positive finite bit pattern, zero included, in chunks handed out to `threads` threads:
// chunk(from, to) checks the patterns [from, to).
template <class Chunk> void for_each_chunk(unsigned threads, Chunk chunk) {
  constexpr uint32_t end = 0x7F800000;
  constexpr uint32_t size = 1u << 20;
  std::atomic<uint32_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (;;) {
        const uint32_t from = next.fetch_add(size);
        if (from >= end) return;
        chunk(from, from + size < end ? from + size : end);
      }
    });
  }
  for (auto &t : pool) t.join();
}

void sweep_output(unsigned threads) {
  constexpr uint32_t end = 0x7F800000;
  constexpr uint32_t chunks = end >> 20;
  std::atomic<long> near_changes{0}, done{0};
  const double threshold = reference::digit16_threshold();
  const auto start = std::chrono::steady_clock::now();
  for_each_chunk(threads, [&](uint32_t from, uint32_t to) {
    long local = 0;
    for (uint32_t b = from; b < to; ++b) local += check_real(b, threshold);
    near_changes += local;
    const long n = done.fetch_add(1) + 1;
    if (n % 128 == 0) {
      const double secs =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::lock_guard<std::mutex> lock(report_lock);
      std::printf("output: %ld of %u chunks, %.0f s\n", n, chunks, secs);
      std::fflush(stdout);
    }
  });
  std::printf("output: %u reals of each sign under %zu descriptors checked; %ld reals (both "
              "signs counted) would write another field if the 16th digit rounded the other way "
              "within 0.001 of the threshold\n",
              end, std::size(descriptors), 2 * near_changes.load());
}

void sweep_input(unsigned threads, long cases) {
  std::atomic<long> next{0}, values{0}, errors{0};
  const long chunk = 100000;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (;;) {
        const long from = next.fetch_add(chunk);
        if (from >= cases) return;
        std::mt19937_64 rng(static_cast<uint64_t>(from) * 7919 + 17);
        for (long i = 0; i < chunk; ++i) {
          reference::InputCase c = reference::random_input_case(rng);
          float item = std::bit_cast<float>(0xDEADBEEFu);
          int used = 0;
          const int error = read_real_text(c.record.data(), static_cast<int>(c.record.size()),
                                           c.width, c.decimals, item, used);
          const uint32_t got = std::bit_cast<uint32_t>(item);
          if (error != c.error || (error == 0 && (got != c.bits || used != c.consumed))) {
            char g[64], w[64];
            std::snprintf(g, sizeof g, "%d %08X %d", error, got, used);
            std::snprintf(w, sizeof w, "%d %08X %d", c.error, c.bits, c.consumed);
            report(c.describe().c_str(), 0, g, w);
          }
          (c.error ? errors : values) += 1;
        }
      }
    });
  }
  for (auto &t : pool) t.join();
  std::printf("input: %ld random fields checked (%ld values, %ld errors)\n",
              values.load() + errors.load(), values.load(), errors.load());
}

// Every finite real of both signs: edit_real_field against the digit-string way, under the
// system's descriptors and further ones at the limits of the shorter way.
constexpr Descriptor direct_descriptors[] = {{10, 2}, {10, 4}, {10, 6}, {6, 5}, {10, 8}, {15, 9},
                                             {3, 0},  {10, 0}, {16, 9}, {9, 7}, {4, 1}};

void sweep_direct(unsigned threads) {
  for_each_chunk(threads, [](uint32_t from, uint32_t to) {
    for (uint32_t b = from; b < to; ++b) {
      DigitString s = real_to_digits(static_cast<double>(std::bit_cast<float>(b)));
      for (int sign = 0; sign < 2; ++sign) {
        const float v = std::bit_cast<float>(b | (sign ? 0x80000000u : 0u));
        if (sign && b) s.sign = '-';
        // got: the field as written, against the digit-string way.
        const auto compare = [&](const char *way, int width, int decimals, const char *got) {
          char want[32];
          edit_digit_string_field(s, width, decimals, want);
          if (std::memcmp(got, want, static_cast<size_t>(width)) != 0)
            report(way, std::bit_cast<uint32_t>(v), std::string(got, static_cast<size_t>(width)),
                   std::string(want, static_cast<size_t>(width)));
        };
        char got[32];
        for (const Descriptor &d : direct_descriptors) {
          edit_real_field(v, d.width, d.decimals, got);
          compare("direct", d.width, d.decimals, got);
        }
        // The routines compiled for single descriptors, which the record plans call.
        for (const CompiledField &c : compiled_fields) {
          c.edit(v, got);
          compare("compiled", c.width, c.decimals, got);
        }
      }
    }
  });
  std::printf("direct: %u reals of each sign under %zu descriptors checked against the digit "
              "string\n",
              0x7F800000u, std::size(direct_descriptors));
}

} // namespace

int main(int argc, char **argv) {
  unsigned threads = std::thread::hardware_concurrency();
  if (threads == 0) threads = 4;
  const bool input_only = argc > 1 && std::strcmp(argv[1], "--input") == 0;
  // --direct: only the quicker sweep of the output fields against the digit-string way.
  const bool direct_only = argc > 1 && std::strcmp(argv[1], "--direct") == 0;
  if (direct_only) {
    sweep_direct(threads);
  } else {
    sweep_input(threads, 50'000'000);
    if (!input_only) sweep_output(threads);
  }
  std::printf("%s: %ld mismatches\n", failures.load() ? "FAILED" : "PASSED", failures.load());
  return failures.load() ? 1 : 0;
}
