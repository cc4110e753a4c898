// End-to-end cases through the real binary: each folder of tests/cases holds the files of the
// working directory (in/), the reply, the expected standard output, exit status, error report
// (code, statement and unit) or else standard error whole (stderr), and the files the run leaves
// (expect/), compared byte for byte.
#include "support/in_process.h"
#include "support/message_texts.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace rux {
namespace {

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(fs::path(RUX_SOURCE_DIR) / "tests" / "cases"))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::set<std::string> files_in(const fs::path &dir) {
  std::set<std::string> names;
  if (fs::exists(dir))
    for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

class ConversionCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ConversionCase, MatchesItsFolder) {
  const fs::path folder = fs::path(RUX_SOURCE_DIR) / "tests" / "cases" / GetParam();
  test::TempDir dir;
  const std::set<std::string> inputs = files_in(folder / "in");
  for (const std::string &name : inputs) fs::copy_file(folder / "in" / name, name);

  test::BinaryRun run;
  run.directory = dir.path();
  run.input = test::read_file(folder / "reply");
  const test::RunOutcome r = test::run_binary(run);

  EXPECT_EQ(r.exit_status, std::stoi(test::read_file(folder / "status")));
  EXPECT_EQ(r.out, test::read_file(folder / "stdout"));
  if (fs::exists(folder / "error")) {
    // The report's first two lines are fixed; its message text is the program's own.
    const std::string head =
        "\r\nrun-time error " + trimmed(test::read_file(folder / "error")) + "\r\n- ";
    EXPECT_EQ(r.err.substr(0, head.size()), head);
    EXPECT_GT(r.err.size(), head.size() + 2);
    EXPECT_EQ(r.err.find("\r\n", head.size()), r.err.size() - 2) << r.err;
  } else if (fs::exists(folder / "stderr")) {
    EXPECT_EQ(r.err, test::read_file(folder / "stderr")); // byte for byte: the overflow note
  } else {
    EXPECT_EQ(r.err, "");
  }
  // Exactly the expected files are left beside the inputs: no scratch file, no stray target.
  std::set<std::string> left = files_in(dir.path());
  for (const std::string &name : inputs) {
    EXPECT_EQ(test::read_file(name), test::read_file(folder / "in" / name))
        << "the structure file is never changed";
    left.erase(name);
  }
  EXPECT_EQ(left, files_in(folder / "expect"));
  for (const std::string &name : files_in(folder / "expect"))
    EXPECT_EQ(test::read_file(name), test::read_file(folder / "expect" / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionCase, ::testing::ValuesIn(case_names()),
                         [](const auto &info) { return info.param; });

} // namespace
} // namespace rux

namespace rux {
namespace {

// A malformed number is reported with the place of its field in the structure file.
TEST(ConversionErrorPlace, MessageLineNamesLineAndColumns) {
  struct Case {
    const char *folder;
    const char *place;
  };
  const Case cases[] = {
      {"malformed_cell_number", " (line 4, columns 11-20)\r\n"},
      {"cell_number_too_large", " (line 4, columns 11-20)\r\n"},
      {"malformed_atom_number", " (line 13, columns 18-25)\r\n"},
      {"malformed_symmetry_number", " (line 9, columns 17-26)\r\n"},
  };
  for (const Case &c : cases) {
    const fs::path folder = fs::path(RUX_SOURCE_DIR) / "tests" / "cases" / c.folder;
    test::TempDir dir;
    fs::copy_file(folder / "in" / "QUARZ.RUX", "QUARZ.RUX");
    test::BinaryRun run;
    run.directory = dir.path();
    run.input = "QUARZ\n";
    const test::RunOutcome r = test::run_binary(run);
    const std::string place = c.place;
    ASSERT_GE(r.err.size(), place.size());
    EXPECT_EQ(r.err.substr(r.err.size() - place.size()), place) << c.folder << ": " << r.err;
  }
}

} // namespace
} // namespace rux

namespace rux {
namespace {

// A coordinate too wide for the scratch record's six decimals comes back as asterisks: the run
// ends on the scratch file, whose place would name a file that is gone; the report gives none.
TEST(ConversionErrorPlace, ScratchRecordErrorNamesNoPlace) {
  test::TempDir dir;
  std::string structure = test::complete_structure();
  const std::string atom = " ATCO    Si1      0.10000";
  structure.replace(structure.find(atom), atom.size(), " ATCO    Si1      -100.000");
  test::write_file("QUARZ.RUX", structure);
  test::BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  const test::RunOutcome r = test::run_binary(run);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err.rfind("\r\nrun-time error F6103: READ(ZZ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("(line"), std::string::npos) << r.err;
  // The scratch record's asterisks end the run; they are no overflow of the target file.
  EXPECT_EQ(r.err.find(test::pinned_overflow_note), std::string::npos) << r.err;
}

} // namespace
} // namespace rux

namespace rux {
namespace {

// The quartz example with `atoms` atoms, each the same pair of lines, and the target it gives
// with `count` in the header's columns 11-13.
struct ManyAtoms {
  std::string structure;
  std::string target;
};

ManyAtoms quartz_with_atoms(int atoms, const char *count) {
  const fs::path folder = fs::path(RUX_SOURCE_DIR) / "tests" / "cases" / "quarz";
  std::string structure = test::read_file(folder / "in" / "QUARZ.RUX");
  structure.resize(structure.find("ATOMS\n") + 6);
  std::string target = test::read_file(folder / "expect" / "QUARZ.TOV");
  const size_t header = target.find("\r\n") + 2;
  target.replace(header + 10, 3, count);
  const size_t atom_records = target.find("\r\n", target.find("\r\n", header) + 2) + 2;
  const size_t centring = target.find(" .00000000");
  std::string records;
  for (int i = 0; i < atoms; ++i) {
    structure +=
        " ATCO    SI1       .46970  .00000  .00000\n ATCE    SI1       .00010  .00000  .00000\n";
    records += "SI1                              .469700   .000000   .000000.00010.00000.00000\r\n";
  }
  target.replace(atom_records, centring - atom_records, records);
  return {structure + "*EOS\n", target};
}

// An atom count beyond the header's three columns is written as asterisks: the target is the
// same as ever, and the run that would have ended with 0 ends with 3 after the overflow note.
TEST(OverflowNote, AtomCountBeyondTheHeaderColumns) {
  const struct {
    int atoms;
    const char *count;
    int status;
    std::string err;
  } cases[] = {
      {999, "999", 0, ""},
      {1000, "***", 3, test::overflow_note_line(1, "2, columns 11-13")},
  };
  for (const auto &c : cases) {
    const ManyAtoms m = quartz_with_atoms(c.atoms, c.count);
    test::TempDir dir;
    test::write_file("QUARZ.RUX", m.structure);
    test::BinaryRun run;
    run.directory = dir.path();
    run.input = "QUARZ\n";
    const test::RunOutcome r = test::run_binary(run);
    EXPECT_EQ(r.exit_status, c.status) << c.atoms;
    EXPECT_EQ(r.out, test::read_file(fs::path(RUX_SOURCE_DIR) / "tests/cases/quarz/stdout"));
    EXPECT_EQ(r.err, c.err) << c.atoms;
    EXPECT_EQ(test::read_file("QUARZ.TOV"), m.target) << c.atoms;
  }
}

// A run that ends otherwise keeps its status and says only what ended it: a check stop after
// records with asterisks (2), and a failure at the closing of such a target (1).
TEST(OverflowNote, OtherEndsKeepTheirStatus) {
  const ManyAtoms m = quartz_with_atoms(1000, "***");
  {
    // The last pair names two atoms: the stop comes after 999 atom records.
    std::string structure = m.structure;
    structure.replace(structure.rfind(" ATCE    SI1"), 12, " ATCE    O1 ");
    test::TempDir dir;
    test::write_file("QUARZ.RUX", structure);
    test::BinaryRun run;
    run.directory = dir.path();
    run.input = "QUARZ\n";
    const test::RunOutcome r = test::run_binary(run);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.out.find("ATOM-KOORDINATEN UND STD.ABW. NICHT IN GLEICHER FOLGE"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::read_file("QUARZ.TOV").substr(82 + 10, 3), "***");
  }
  {
    // The target is the full device: its one block, deviations written as asterisks among its
    // records, fails when the run ends.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    test::TempDir dir;
    fs::copy_file(fs::path(RUX_SOURCE_DIR) / "tests/cases/deviations_as_asterisks/in/QUARZ.RUX",
                  "QUARZ.RUX");
    fs::create_symlink("/dev/full", "QUARZ.TOV");
    test::BinaryRun run;
    run.directory = dir.path();
    run.input = "QUARZ\n";
    const test::RunOutcome r = test::run_binary(run);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err.rfind("\r\nrun-time error F6422: CLOSE(QUARZ.TOV)", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("Stop"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(test::pinned_overflow_note), std::string::npos) << r.err;
  }
}

} // namespace
} // namespace rux
