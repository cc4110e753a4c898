// Replays every input kept under fuzz/regressions/target_reading/ through the target reader's fuzz
// check, and with them every target file of the fixtures (the conversion's expected targets, the
// example's, tov2cif's case inputs), so that each finding stays fixed in the ordinary test run.
#include "target_reading.h"

#include "support/files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every regular file under `directory` whose path holds `part` ("" for all).
std::vector<fs::path> files_under(const fs::path &directory, const std::string &part) {
  std::vector<fs::path> files;
  for (const fs::directory_entry &e : fs::recursive_directory_iterator(directory))
    if (e.is_regular_file() && rux::test::utf8(e.path()).find(part) != std::string::npos)
      files.push_back(e.path());
  return files;
}

void expect_all_pass(const std::vector<fs::path> &files) {
  for (const fs::path &file : files) {
    const std::string bytes = rux::test::read_file(file);
    EXPECT_EQ(rux::fuzz::check_target_reading(reinterpret_cast<const uint8_t *>(bytes.data()),
                                              bytes.size()),
              "")
        << file;
  }
}

const fs::path root = RUX_SOURCE_DIR;

TEST(TargetReadingFuzzRegressions, EveryKeptInputPassesItsCheck) {
  const fs::path directory = root / "fuzz" / "regressions" / "target_reading";
  ASSERT_TRUE(fs::is_directory(directory)) << directory;
  const std::vector<fs::path> files = files_under(directory, "");
  EXPECT_FALSE(files.empty()) << "no kept input under " << directory;
  expect_all_pass(files);
}

TEST(TargetReadingFuzzRegressions, EveryFixtureTargetPassesTheCheck) {
  std::vector<fs::path> files = files_under(root / "tests" / "cases", "/expect/");
  const size_t expected_targets = files.size();
  for (const fs::path &f : files_under(root / "tests" / "tov2cif" / "cases", "/in/"))
    files.push_back(f);
  for (const fs::path &f : files_under(root / "tests" / "tov2cif" / "cases", "/stdin"))
    files.push_back(f);
  files.push_back(root / "examples" / "QUARZ.TOV.expected");
  EXPECT_GT(expected_targets, 0u);
  expect_all_pass(files);
}

} // namespace
