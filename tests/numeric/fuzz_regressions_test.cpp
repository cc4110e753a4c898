// Replays every input kept under fuzz/regressions/numeric_field/ through the numeric fields' fuzz
// check, on their library alone, so that each finding stays fixed in the ordinary test run.
#include "numeric_field.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(NumericFuzzRegressions, EveryKeptInputPassesItsCheck) {
  const fs::path directory = fs::path(RUX_SOURCE_DIR) / "fuzz" / "regressions" / "numeric_field";
  ASSERT_TRUE(fs::is_directory(directory)) << directory;
  int replayed = 0;
  for (const fs::directory_entry &entry : fs::directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rux::fuzz::check_numeric_field(reinterpret_cast<const uint8_t *>(bytes.data()),
                                             bytes.size()),
              "")
        << entry.path().filename();
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no kept input under " << directory;
}

} // namespace
