// The names of the structure files: cut at 32 characters keeping the block's part, one "_" per
// character the name cannot hold, device names avoided, no name twice in a run.
#include "cif_import/output_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cif2rux {
namespace {

TEST(OutputNames, StemOfAPath) {
  struct Row {
    const char *path, *stem;
  };
  const Row rows[] = {
      {"a.cif", "a"},         {"dir/a.b.cif", "a.b"}, {"x.cif.gz", "x"},  {"d/X.CIF.GZ", "X"},
      {"x.gz", "x"},          {".cif", ".cif"},       {"noext", "noext"}, {"dir.d/noext", "noext"},
      {"a.tar.cif", "a.tar"},
  };
  for (const Row &row : rows) EXPECT_EQ(path_stem(row.path), row.stem) << row.path;
}

TEST(OutputNames, OneUnderscorePerCharacter) {
  struct Row {
    const char *text, *name;
  };
  const Row rows[] = {
      {"Mg(OH)2 brucite", "Mg_OH_2_brucite"},
      {"caf\xc3\xa9", "caf_"},         // é: two bytes
      {"\xe2\x82\xac-sign", "_-sign"}, // €: three bytes
      {"\xf0\x9f\x98\x80x", "_x"},     // an emoji: four bytes
      {"\xc3\xa9\xc3\xa9", "__"},
      {"a\xe9z", "a_z"},    // Latin-1 é alone: a byte of its own
      {"\xc3", "_"},        // a sequence cut short at the end
      {"\xe2\x82z", "__z"}, // cut short before an ASCII byte
      {"\xc0\xaf", "__"},   // an overlong form is no character
      {"\xbf\xbf", "__"},   // continuation bytes without a lead
      {"a.b c-d_e", "a_b_c-d_e"},
  };
  for (const Row &row : rows) EXPECT_EQ(name_characters(row.text), row.name) << row.text;
}

struct Claim {
  const char *stem, *block;
  bool several;
  const char *name;
};

// Each table is one run: the names come in this order from one book.
void expect_claims(const std::vector<Claim> &claims) {
  NameBook book;
  for (const Claim &c : claims) {
    const std::string name = book.claim(c.stem, c.block, c.several);
    EXPECT_EQ(name, c.name) << c.stem << " / " << c.block;
    EXPECT_LE(name.size(), longest_name);
  }
}

TEST(OutputNames, CutNamesKeepTheBlocksApart) {
  const std::string stem = "a-very-long-name-of-a-structure-file"; // 36 characters
  expect_claims({
      {stem.c_str(), "global_00001", true, "a-very-long-name-of_global_00001"},
      {stem.c_str(), "global_00002", true, "a-very-long-name-of_global_00002"},
      {stem.c_str(), "global_00001", true, "a-very-long-name-_global_00001_2"},
      {stem.c_str(), "good", false, "a-very-long-name-of-a-structure-"},
      {stem.c_str(), "other", false, "a-very-long-name-of-a-structur_2"},
      {"x", "a-block-name-far-longer-than-the-names-allow", true,
       "x_ar-longer-than-the-names-allow"},
      {"short", "b", true, "short_b"},
      {"", "a-block-name-read-from-the-standard-input", true, "a-block-name-read-from-the-stand"},
  });
}

TEST(OutputNames, UniqueAcrossTheRunAndNeverADevice) {
  expect_claims({
      {"x", "good", false, "x"},
      {"X", "good", false, "X_2"}, // the dialogue's names ignore the letter case
      {"x", "good", false, "x_3"},
      {"con", "good", false, "con_"},
      {"LPT1", "good", false, "LPT1_"},
      // Windows' own device names on either system, so that the files serve on both.
      {"lpt2", "good", false, "lpt2_"},
      {"Com9", "good", false, "Com9_"},
      {"COM0", "good", false, "COM0"},
      {"LPT10", "good", false, "LPT10"},
      {"CONIN", "good", false, "CONIN"},
      {"", "nul", true, "nul_"},
      {"", "", true, "cif"},
      {"", "", true, "cif_2"},
      {"(((", "good", false, "___"},
      {"s", "b", true, "s_b"},
      {"s_b", "x", false, "s_b_2"},
  });
}

} // namespace
} // namespace cif2rux
