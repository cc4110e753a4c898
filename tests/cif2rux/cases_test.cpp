// cif2rux end to end on the fixture table: each folder of tests/cif2rux/cases holds the CIFs
// (in/), the arguments (one a line), files present before the run (before/, optional), the
// expected standard output, standard error and exit status, the files the run leaves besides
// its inputs (left), and byte-exact expectations for some of them (expect/, optional). Every
// structure file written must read back as its CIF block and convert with rux2tov.
#include "written_files.h"

#include "conversion/conversion.h"
#include "platform/platform.h"
#include "support/files.h"
#include "support/run_binary.h"
#ifndef _WIN32
#include "support/fault_files.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace cif2rux::test {
namespace {

using rux::test::read_file;
using rux::test::write_file;

const fs::path cases_root = fs::path(RUX_SOURCE_DIR) / "tests" / "cif2rux" / "cases";

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::set<std::string> regular_files_under(const fs::path &dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) names.insert(rux::test::utf8(fs::relative(e.path(), dir)));
  return names;
}

std::set<std::string> files_in(const fs::path &dir) {
  std::set<std::string> names;
  if (fs::exists(dir))
    for (const auto &e : fs::directory_iterator(dir))
      names.insert(rux::test::utf8(e.path().filename()));
  return names;
}

using ScratchDir = rux::test::ScratchFolder;

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(cases_root))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Cif2ruxCase : public ::testing::TestWithParam<std::string> {};

TEST_P(Cif2ruxCase, MatchesItsFolder) {
  const fs::path folder = cases_root / GetParam();
  using rux::test::utf8_path;
  for (const char *part : {"in", "before"})
    for (const std::string &name : files_in(folder / part))
      if (rux::platform::takes_windows_device_names() &&
          rux::names_a_device(name.c_str(), static_cast<int>(name.size())))
        GTEST_SKIP() << name << ": a name that this system keeps for a device";
  ScratchDir dir;
  const fs::path work = dir.path();
  for (const char *part : {"in", "before"})
    for (const std::string &name : files_in(folder / part))
      fs::copy(folder / part / utf8_path(name), work / utf8_path(name),
               fs::copy_options::recursive);
  const std::set<std::string> present = regular_files_under(work);

  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.directory = rux::test::utf8(work);
  run.arguments = lines_of(read_file(folder / "args"));
  if (fs::exists(folder / "stdin")) run.input = read_file(folder / "stdin");
  const rux::test::RunOutcome r = rux::test::run_binary(run);

  EXPECT_EQ(r.exit_status, std::stoi(read_file(folder / "status")));
  EXPECT_EQ(r.out, read_file(folder / "stdout"));
  EXPECT_EQ(r.err, read_file(folder / "stderr"));

  // Exactly the expected files are made (no temporary file is left); the inputs and the files
  // present before stay as they were unless replaced.
  std::set<std::string> made;
  for (const std::string &name : regular_files_under(work))
    if (!present.count(name)) made.insert(name);
  const std::vector<std::string> left_lines = lines_of(read_file(folder / "left"));
  EXPECT_EQ(made, std::set<std::string>(left_lines.begin(), left_lines.end()));
  for (const std::string &name : regular_files_under(folder / "in"))
    EXPECT_EQ(read_file(work / utf8_path(name)), read_file(folder / "in" / utf8_path(name)))
        << name;
  for (const std::string &name : regular_files_under(folder / "expect"))
    EXPECT_EQ(read_file(work / utf8_path(name)), read_file(folder / "expect" / utf8_path(name)))
        << name;

  if (run.arguments.size() == 1 && run.arguments[0].rfind("--", 0) == 0)
    return; // --help, --version
  std::string bad;
  const std::vector<Written> written = parse_report(r.out, bad);
  EXPECT_EQ(bad, "") << "a line of standard output of another shape";
  for (const Written &w : written)
    EXPECT_EQ(check_written(w, rux::test::utf8(work), rux::test::utf8(folder / "stdin")), "")
        << w.path;
}

// A structure file put in place over an existing one (-f): the new file takes the name, and a
// second hard link of the old file keeps the old content, as it would after any rename.
TEST(PlacedFile, ReplacingLeavesTheOtherLinkOfTheOldFile) {
  ScratchDir dir;
  const fs::path work = dir.path();
  fs::copy(cases_root / "existing-file" / "in" / "good.cif", work / "good.cif");
  write_file((work / "good.RUX").string(), "old\n");
  fs::create_hard_link(work / "good.RUX", work / "other.RUX");
  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.directory = work.string();
  run.arguments = {"-f", "good.cif"};
  const rux::test::RunOutcome r = rux::test::run_binary(run);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(read_file(work / "other.RUX"), "old\n");
  EXPECT_EQ(read_file(work / "good.RUX"),
            read_file(cases_root / "existing-file-replaced" / "expect" / "good.RUX"));
  EXPECT_EQ(fs::hard_link_count(work / "good.RUX"), 1u);
}

#ifndef _WIN32
// A replacement (-f) that cannot take the name, the file there being immutable (no user may
// replace it): the block is refused with the system's reason, the file stays as it was and no
// temporary name is left, for a structure file and for a target.
TEST(PlacedFile, AFailedReplacementLeavesNoTemporaryName) {
  for (const char *name : {"good.RUX", "good.TOV"}) {
    ScratchDir dir;
    const fs::path work = dir.path();
    fs::copy(cases_root / "existing-file" / "in" / "good.cif", work / "good.cif");
    rux::test::BinaryRun run;
    run.program = CIF2RUX_BINARY;
    run.directory = work.string();
    run.arguments = {"-tq", "good.cif"};
    ASSERT_EQ(rux::test::run_binary(run).exit_status, 0) << name;
    write_file((work / name).string(), "the user's\n");
    const rux::test::Immutable fixed((work / name).string());
    if (!fixed.on()) GTEST_SKIP() << "no immutable files here";
    run.arguments = {"-ftq", "good.cif"};
    const rux::test::RunOutcome r = rux::test::run_binary(run);
    EXPECT_EQ(r.exit_status, 1) << name;
    EXPECT_EQ(r.err, "good.cif: block good: cannot write " + std::string(name) +
                         ": Operation not permitted\n")
        << name;
    EXPECT_EQ(files_in(work), (std::set<std::string>{"good.cif", "good.RUX", "good.TOV"})) << name;
    EXPECT_EQ(read_file(work / name), "the user's\n") << name;
  }
}

// A written file has the mode the umask leaves of read and write for all, replaced or not (a
// mode of the other system's: Windows gives a new file its folder's permissions).
TEST(PlacedFile, ModeIsWhatTheUmaskLeaves) {
  const mode_t saved = umask(0);
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    ScratchDir dir;
    fs::copy(cases_root / "existing-file" / "in" / "good.cif", fs::path(dir.path()) / "good.cif");
    for (const char *replace : {"", "-f"}) {
      umask(mask);
      rux::test::BinaryRun run;
      run.program = CIF2RUX_BINARY;
      run.directory = dir.path();
      run.arguments = {"good.cif"};
      if (*replace) run.arguments.insert(run.arguments.begin(), replace);
      const rux::test::RunOutcome r = rux::test::run_binary(run);
      umask(0);
      EXPECT_EQ(r.exit_status, 0) << r.err;
      struct stat st;
      ASSERT_EQ(stat((fs::path(dir.path()) / "good.RUX").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << mask << " " << replace;
    }
  }
  umask(saved);
}
#endif

INSTANTIATE_TEST_SUITE_P(Cases, Cif2ruxCase, ::testing::ValuesIn(case_names()),
                         [](const auto &info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

} // namespace
} // namespace cif2rux::test
