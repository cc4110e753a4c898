// Sweeps every finite 4-byte real through the output fields and tens of millions of random input
// fields against the exact references, on all cores; also counts the reals whose written field
// hangs on the last bits of the scaled value.
#include "records/numeric/compiled_fields.h"
#include "records/numeric/numeric_fields.h"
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

// What the general rules read from a field of exactly `width` characters: blanks and tabs
// skipped, zeros before the first kept character dropped, a comma ending the field early; then
// the exact scan. False when that is an error or leaves positions unread.
bool general_value(const std::string &field, int decimals, uint32_t &bits) {
  char kept[max_numeric_text + 1];
  int count = 0;
  for (const char c : field) {
    if (c == ',') return false;
    if (c == ' ' || c == '\t' || (c == '0' && count == 0)) continue;
    if (count <= max_numeric_text) kept[count++] = c;
  }
  const ScanResult r = scan_real(kept, count, decimals);
  if (r.error || r.overflow || std::fabs(r.value) > max_real_input) return false;
  const float narrowed = static_cast<float>(r.value);
  bits = narrowed == 0 ? 0 : std::bit_cast<uint32_t>(narrowed);
  return true;
}

// The readers compiled for single descriptors, which the record plans call, over every field of
// the layout they take in one word: blanks, a blank, sign or digit before the point, the point
// in its place and every decimal string; each also with one and with two characters spoilt.
// A field a compiled reader takes must read as the exact reference (or, spoilt, as the general
// rules) give it.
void sweep_compiled_input(unsigned threads) {
  static constexpr char leads[] = " +-0123456789";
  static constexpr char spoilers[] = {' ', '-', '+',  '.', '0',    '9',    ':',    '/',    'E',
                                      'd', ',', '\t', 'x', '\x80', '\xAD', '\xB9', '\xFF', '\0'};
  std::atomic<long> fields{0}, taken{0}, spoilt_taken{0};
  for (const CompiledField &c : compiled_fields) {
    const int point = c.width - c.decimals - 1;
    const int lead_count = point > 0 ? static_cast<int>(sizeof leads - 1) : 1;
    long scale = 1;
    for (int k = 0; k < c.decimals; ++k) scale *= 10;
    const long total = lead_count * scale;
    constexpr long chunk = 1 << 16;
    std::atomic<long> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        long local_taken = 0, local_spoilt = 0;
        for (;;) {
          const long from = next.fetch_add(chunk);
          if (from >= total) break;
          std::mt19937_64 rng(static_cast<uint64_t>(from) * 131 + static_cast<uint64_t>(c.width));
          for (long n = from; n < total && n < from + chunk; ++n) {
            std::string field(static_cast<size_t>(c.width), ' ');
            field[static_cast<size_t>(point)] = '.';
            const char lead = point > 0 ? leads[n / scale] : ' ';
            if (point > 0) field[static_cast<size_t>(point - 1)] = lead;
            std::string digits = lead >= '0' && lead <= '9' ? std::string(1, lead) : "";
            long rest = n % scale;
            for (int k = c.decimals - 1; k >= 0; --k, rest /= 10)
              field[static_cast<size_t>(point + 1 + k)] = static_cast<char>('0' + rest % 10);
            digits += field.substr(static_cast<size_t>(point + 1));
            bool overflow = false;
            uint32_t want =
                reference::narrow_bits(reference::decimal_to_double(digits, -c.decimals, overflow));
            if (want != 0 && lead == '-') want |= 0x80000000u;
            float item = std::bit_cast<float>(0xDEADBEEFu);
            if (c.read(field.data(), item)) {
              ++local_taken;
              if (std::bit_cast<uint32_t>(item) != want) {
                char g[16], w[16];
                std::snprintf(g, sizeof g, "%08X", std::bit_cast<uint32_t>(item));
                std::snprintf(w, sizeof w, "%08X", want);
                report(("compiled read \"" + field + "\"").c_str(), 0, g, w);
              }
            }
            for (int spoils = 1; spoils <= 2; ++spoils) {
              std::string odd = field;
              for (int k = 0; k < spoils; ++k)
                odd[rng() % odd.size()] = spoilers[rng() % sizeof spoilers];
              item = std::bit_cast<float>(0xDEADBEEFu);
              if (!c.read(odd.data(), item)) continue;
              ++local_spoilt;
              uint32_t general = 0;
              const bool valid = general_value(odd, c.decimals, general);
              if (!valid || std::bit_cast<uint32_t>(item) != general) {
                char g[16], w[16] = "refused";
                std::snprintf(g, sizeof g, "%08X", std::bit_cast<uint32_t>(item));
                if (valid) std::snprintf(w, sizeof w, "%08X", general);
                report(("compiled read \"" + odd + "\"").c_str(), 0, g, w);
              }
            }
          }
        }
        taken += local_taken;
        spoilt_taken += local_spoilt;
      });
    }
    for (auto &t : pool) t.join();
    fields += total;
  }
  std::printf("compiled input: %ld fields of the one-word layout (%ld taken by the compiled "
              "readers), each spoilt once and twice (%ld of those taken), under %zu descriptors\n",
              fields.load(), taken.load(), spoilt_taken.load(), std::size(compiled_fields));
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
    sweep_compiled_input(threads);
    if (!input_only) sweep_output(threads);
  }
  std::printf("%s: %ld mismatches\n", failures.load() ? "FAILED" : "PASSED", failures.load());
  return failures.load() ? 1 : 0;
}
