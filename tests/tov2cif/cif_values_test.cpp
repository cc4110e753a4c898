// How tov2cif writes a title or an atom name that CIF would take for something else: a reserved
// word of CIF at its start (data_, save_, loop_, global_, stop_, in any letter case), or a
// character that starts a token of its own (_ # $ ' " [ ] ;), or a placeholder alone (? .), is
// quoted; other text stands bare. Through the real binary, each CIF read back by gemmi.
#include "support/files.h"
#include "support/run_binary.h"

#include <gemmi/cif.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path example = fs::path(RUX_SOURCE_DIR) / "examples" / "QUARZ.TOV.expected";

// The example target with its title, and the name of its first atom when `name` is not empty.
std::string target_with(const std::string &title, const std::string &name) {
  std::string t = rux::test::read_file(example.string());
  const size_t title_end = t.find("\r\n");
  t.replace(0, title_end, title + std::string(80 - title.size(), ' '));
  if (!name.empty()) {
    size_t atom = 0;
    for (int line = 1; line < 4; ++line) atom = t.find('\n', atom) + 1;
    t.replace(atom, 4, name + std::string(4 - name.size(), ' '));
  }
  return t;
}

struct Written {
  std::string cif;
  std::string err;
  int status = -1;
};

Written tov2cif_of(const std::string &target) {
  rux::test::ScratchFolder dir("tov2cif-values");
  rux::test::write_file(dir.at("QUARZ.TOV"), target);
  rux::test::BinaryRun run;
  run.program = TOV2CIF_BINARY;
  run.directory = dir.path().string();
  run.arguments = {"QUARZ.TOV"};
  const rux::test::RunOutcome r = rux::test::run_binary(run);
  return {r.out, r.err, r.exit_status};
}

// The line of `cif` that starts with `head`, without its line end; "" when none does.
std::string line_starting(const std::string &cif, const std::string &head) {
  for (size_t at = 0; at < cif.size();) {
    const size_t end = cif.find('\n', at);
    const std::string line = cif.substr(at, end - at);
    if (line.rfind(head, 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

struct Row {
  const char *text;
  const char *written; // as the value stands in the CIF
};

const Row rows[] = {
    // The reserved words, in any letter case, at the start of a value with no blank.
    {"global_", "'global_'"},
    {"global_x", "'global_x'"},
    {"GLOBAL_", "'GLOBAL_'"},
    {"Global_1", "'Global_1'"},
    {"data_", "'data_'"},
    {"DATA_x", "'DATA_x'"},
    {"save_", "'save_'"},
    {"Save_frame", "'Save_frame'"},
    {"loop_", "'loop_'"},
    {"LOOP_", "'LOOP_'"},
    {"stop_", "'stop_'"},
    {"sTOP_1", "'sTOP_1'"},
    // The characters that start a token of their own.
    {"_x", "'_x'"},
    {"#x", "'#x'"},
    {"$x", "'$x'"},
    {"'x", "''x'"},
    {"\"x", "'\"x'"},
    {"[x", "'[x'"},
    {"]x", "']x'"},
    {";x", "';x'"},
    {"?", "'?'"},
    {".", "'.'"},
    // The same inside a value, and words that only look like the reserved ones, stand bare.
    {"x_y", "x_y"},
    {"x$", "x$"},
    {"x#1", "x#1"},
    {"x'", "x'"},
    {"x;", "x;"},
    {"?x", "?x"},
    {".5", ".5"},
    {"datum", "datum"},
    {"data", "data"},
    {"xdata_", "xdata_"},
    {"global", "global"},
    {"stop", "stop"},
};

TEST(Tov2cifValues, ReservedWordsAndTokenStartsAreQuoted) {
  for (const Row &row : rows) {
    const std::string text = row.text;
    SCOPED_TRACE(text);
    // Atom names have four columns: the longer texts are tried as titles alone.
    const std::string name = text.size() <= 4 ? text : "";
    const Written w = tov2cif_of(target_with(text, name));
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(line_starting(w.cif, "_publ_section_title "),
              "_publ_section_title " + std::string(row.written));
    if (!name.empty()) {
      EXPECT_EQ(line_starting(w.cif, std::string(row.written) + " 0.4697(1) "),
                std::string(row.written) + " 0.4697(1) 0.000000 0.000000");
    }
    gemmi::cif::Document doc;
    try {
      doc = gemmi::cif::read_string(w.cif);
    } catch (const std::exception &e) {
      ADD_FAILURE() << "gemmi cannot read the CIF: " << e.what() << "\n" << w.cif;
      continue;
    }
    ASSERT_EQ(doc.blocks.size(), 1u);
    gemmi::cif::Block &block = doc.blocks[0];
    const std::string *title = block.find_value("_publ_section_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(gemmi::cif::as_string(*title), text);
    if (!name.empty()) {
      gemmi::cif::Column labels = block.find_values("_atom_site_label");
      ASSERT_GE(labels.length(), 1);
      EXPECT_EQ(gemmi::cif::as_string(labels[0]), text);
    }
  }
}

} // namespace
