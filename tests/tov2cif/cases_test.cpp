// tov2cif end to end on its fixture table: each folder of tests/tov2cif/cases holds the files
// the run finds (in/), the arguments (args, one a line), standard input (stdin, optional), the
// expected standard output, standard error and exit status, the files the run makes (left, one
// a line) and byte-exact expectations of them (expect/). Every CIF a case writes must read with
// gemmi and give back the target's title and atom names.
#include "target_reading/target_reader.h"

#include "support/files.h"
#include "support/run_binary.h"

#include <gemmi/cif.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using rux::test::read_file;

const fs::path cases_root = fs::path(RUX_SOURCE_DIR) / "tests" / "tov2cif" / "cases";

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<std::string> files_under(const fs::path &dir) {
  std::set<std::string> names;
  if (fs::exists(dir))
    for (const auto &e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir).string());
  return names;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(cases_root))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The CIF `text` as gemmi reads it holds the title and the atom names of the target `tov`, where
// they are printable ASCII (the others are said in warnings).
void expect_reads_back(const std::string &text, const std::string &tov) {
  namespace cif = gemmi::cif;
  const target_reading::Reading reading = target_reading::read_target(tov);
  ASSERT_TRUE(std::holds_alternative<target_reading::Target>(reading));
  const target_reading::Target &t = std::get<target_reading::Target>(reading);
  cif::Document doc;
  try {
    doc = cif::read_string(text);
  } catch (const std::exception &e) { FAIL() << "gemmi cannot read the CIF: " << e.what(); }
  ASSERT_EQ(doc.blocks.size(), 1u);
  cif::Block &b = doc.blocks[0];
  auto printable = [](const std::string &s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= ' ' && c <= '~'; });
  };
  const std::string *title = b.find_value("_publ_section_title");
  ASSERT_NE(title, nullptr);
  if (printable(t.title) && !t.title.empty() && t.title[0] != ';') {
    EXPECT_EQ(cif::as_string(*title), t.title);
  }
  std::vector<std::string> labels;
  for (const std::string &v : b.find_values("_atom_site_label"))
    labels.push_back(cif::as_string(v));
  ASSERT_EQ(labels.size(), t.atoms.size());
  for (size_t n = 0; n < labels.size(); ++n) {
    if (printable(t.atoms[n].name)) { EXPECT_EQ(labels[n], t.atoms[n].name); }
  }
}

class Tov2cifCase : public ::testing::TestWithParam<std::string> {};

TEST_P(Tov2cifCase, MatchesItsFolder) {
  const fs::path folder = cases_root / GetParam();
  rux::test::ScratchFolder dir("tov2cif-case");
  const fs::path work = dir.path();
  if (fs::exists(folder / "in")) fs::copy(folder / "in", work, fs::copy_options::recursive);
  const std::set<std::string> present = files_under(work);

  rux::test::BinaryRun run;
  run.program = TOV2CIF_BINARY;
  run.directory = work.string();
  run.arguments = lines_of(read_file((folder / "args").string()));
  if (fs::exists(folder / "stdin")) run.input = read_file((folder / "stdin").string());
  const rux::test::RunOutcome r = rux::test::run_binary(run);

  EXPECT_EQ(r.exit_status, std::stoi(read_file((folder / "status").string())));
  EXPECT_EQ(r.out, read_file((folder / "stdout").string()));
  EXPECT_EQ(r.err, read_file((folder / "stderr").string()));
  std::set<std::string> made;
  for (const std::string &name : files_under(work))
    if (!present.count(name)) made.insert(name);
  const std::vector<std::string> left = lines_of(read_file((folder / "left").string()));
  EXPECT_EQ(made, std::set<std::string>(left.begin(), left.end()));
  for (const std::string &name : files_under(folder / "in"))
    EXPECT_EQ(read_file((work / name).string()), read_file((folder / "in" / name).string()))
        << name;
  for (const std::string &name : files_under(folder / "expect"))
    EXPECT_EQ(read_file((work / name).string()), read_file((folder / "expect" / name).string()))
        << name;

  // The CIF written, to standard output or the -o file, of the one target read.
  const bool writes_cif = r.out.rfind("# tov2cif", 0) == 0 || !left.empty();
  if (r.exit_status != 0 || !writes_cif) return;
  std::string tov = run.input;
  for (const std::string &name : files_under(folder / "in"))
    tov = read_file((folder / "in" / name).string());
  expect_reads_back(left.empty() ? r.out : read_file((work / left[0]).string()), tov);
}

INSTANTIATE_TEST_SUITE_P(Cases, Tov2cifCase, ::testing::ValuesIn(case_names()),
                         [](const auto &info) {
                           std::string n = info.param;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

} // namespace
