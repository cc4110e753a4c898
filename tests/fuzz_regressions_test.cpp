// Replays every input kept under fuzz/regressions/<target>/ through the same checks the fuzz
// targets run, so that each finding stays fixed in the ordinary test run (the numeric fields'
// own target in their tests, tests/numeric/).
#include "format_walk.h"
#include "fuzz_support.h"
#include "numeric_record.h"
#include "support/files.h"
#include "whole_run.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Pairs a directory of kept inputs with the check they must pass, and makes one test of each pair.
// The test walks the directory and hands the raw bytes of its regular files to the check. A new
// target needs a row in the table and a directory of the same name.
struct Target {
  const char *directory;
  rux::fuzz::Check check;
};

const Target targets[] = {
    {"whole_run", rux::fuzz::check_whole_run},
    {"numeric_record", rux::fuzz::check_numeric_record},
    {"format_walk", rux::fuzz::check_format_walk},
};

// The test library finds this by argument lookup and prints the directory name instead of the
// struct's bytes.
void PrintTo(const Target &t, std::ostream *os) { *os << t.directory; }

class FuzzRegressions : public testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, EveryKeptInputPassesItsCheck) {
  const fs::path directory =
      fs::path(RUX_SOURCE_DIR) / "fuzz" / "regressions" / GetParam().directory;
  ASSERT_TRUE(fs::is_directory(directory)) << directory;
  int replayed = 0;
  for (const fs::directory_entry &entry : fs::directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = rux::test::read_file(entry.path());
    // An expectation, not an assertion: the loop goes on after a failure, and the file name tells
    // which input it was.
    EXPECT_EQ(GetParam().check(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()), "")
        << entry.path().filename();
    ++replayed;
  }
  // Without this count an empty directory would pass.
  EXPECT_GT(replayed, 0) << "no kept input under " << directory;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<Target> &info) {
                           return std::string(info.param.directory);
                         });

} // namespace
