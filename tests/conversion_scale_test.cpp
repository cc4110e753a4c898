// Generated structure files of many atoms, converted in-process: every atom record is checked
// against the text its fields must give, and counts beyond the header's columns show asterisks
// (the run then ends with 3).
#include "conversion/atoms.h"
#include "conversion/driver.h"

#include "support/in_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace rux {
namespace {

// Everything before the atom lines, which generate() appends along with the closing *EOS. The one
// symmetry line is the identity without translation, which is why the expected target ends in a
// plain 1 0 0, 0 1 0, 0 0 1 record.
const char *const head = "TITLE\n Generated\nCELL DIMENSIONS\n"
                         "              4.9134    4.9134    5.4052   90.0000   90.0000  120.0000\n"
                         "SG NAME\n          NP P3221\nSYMMETRY\n"
                         "           1 0 0 0.0000000     0 1 0 0.0000000     0 0 1 0.0000000\n"
                         "*EOS\nATOMS\n";

// Atom i: name C<i mod 1000>, coordinates .ddddd with ddddd from i, deviations .000dd.
std::string atom_name(int i) {
  // The modulus keeps a name within four characters (atom 1234 is C234), so compact_name() cuts
  // nothing off; names repeat after 1000 atoms.
  char b[8];
  std::snprintf(b, sizeof b, "C%d", i % 1000);
  return b;
}

// Interleaved puts each ATCE line right after its ATCO line; otherwise all ATCO lines come first.
// Both orders must give the same target.
std::string generate(int atoms, bool interleaved) {
  std::string s = head;
  char line[96];
  auto coordinate = [&](int i) {
    // The modulus holds each fraction to five digits: atom 12345 gives .12345, .86415 and .60485
    // (160485 cut to 60485).
    std::snprintf(line, sizeof line, " ATCO    %-8s  .%05d  .%05d  .%05d\n", atom_name(i).c_str(),
                  i % 100000, (i * 7) % 100000, (i * 13) % 100000);
    s += line;
  };
  auto deviation = [&](int i) {
    // The three deviations change at different rates, so exchanged fields show: atom 12345 gives
    // .00045, .00015 and .00063.
    std::snprintf(line, sizeof line, " ATCE    %-8s  .000%02d  .000%02d  .000%02d\n",
                  atom_name(i).c_str(), i % 100, (i / 3) % 100, (i / 7) % 100);
    s += line;
  };
  if (interleaved) {
    for (int i = 0; i < atoms; ++i) {
      coordinate(i);
      deviation(i);
    }
  } else {
    for (int i = 0; i < atoms; ++i) coordinate(i);
    for (int i = 0; i < atoms; ++i) deviation(i);
  }
  return s + "*EOS\n";
}

std::string expected_atom_record(int i) {
  char b[96];
  // Must mirror the arithmetic of generate(). The 0 after each coordinate is the sixth decimal,
  // which the input lacks; deviations stand six wide without a blank between them.
  std::snprintf(b, sizeof b, "%-4s%26s   .%05d0   .%05d0   .%05d0.000%02d.000%02d.000%02d\r\n",
                atom_name(i).c_str(), "", i % 100000, (i * 7) % 100000, (i * 13) % 100000, i % 100,
                (i / 3) % 100, (i / 7) % 100);
  return b;
}

// Works in the current directory, so the caller needs a live TempDir; the target is then read from
// BIG.TOV.
int convert(const std::string &structure) {
  test::write_file("BIG.RUX", structure);
  test::Console console = test::piped_console("BIG\n");
  RunSetup setup;
  setup.input_handle = rux::platform::Handle{console.input_fd};
  setup.output_handle = rux::platform::Handle{console.output_fd};
  setup.error_handle = rux::platform::Handle{console.error_fd};
  const int status = run_conversion(setup);
  test::close_console(console);
  return status;
}

// An atom's name is its field's first four non-blank characters, blank-padded: the usual names
// standing at the field's start and every other shape.
TEST(AtomNames, FirstFourNonBlanksPadded) {
  const struct {
    const char raw[9];
    const char name[5];
  } cases[] = {
      {"SI1     ", "SI1 "}, {"CL9B    ", "CL9B"}, {"O       ", "O   "}, {"        ", "    "},
      {"ABCDEFGH", "ABCD"}, {"ABCDE   ", "ABCD"}, {"H 3     ", "H3  "}, {" SI1    ", "SI1 "},
      {"A      B", "AB  "}, {"ABCD E  ", "ABCD"}, {"ABC    D", "ABCD"}, {"       Z", "Z   "},
  };
  for (const auto &c : cases) {
    char raw[8];
    // Exactly eight bytes, without the terminator: the field is blank-padded, not a C string.
    std::memcpy(raw, c.raw, 8);
    char name[atom_name_length];
    compact_name(raw, name);
    EXPECT_EQ(std::string(name, atom_name_length), c.name) << "[" << c.raw << "]";
  }
}

TEST(ConversionScale, HundredThousandAtomsEveryRecordRight) {
  // Atoms 0 to 99999 use each five-digit first coordinate once, so a misplaced record is noticed
  // although names repeat.
  constexpr int atoms = 100000;
  for (bool interleaved : {true, false}) {
    test::TempDir dir;
    ASSERT_EQ(convert(generate(atoms, interleaved)), 3);
    const std::string target = test::read_file("BIG.TOV");
    size_t at = 0;
    // Skips the three records before the atoms.
    for (int r = 0; r < 3; ++r) at = target.find("\r\n", at) + 2;
    EXPECT_EQ(target.substr(80 + 2 + 10, 3), "***") << "an atom count over 999";
    for (int i = 0; i < atoms; ++i) {
      const std::string want = expected_atom_record(i);
      // Stops at the first wrong record instead of reporting thousands; the position moves only
      // past matched text, so it stays inside the target.
      ASSERT_EQ(target.compare(at, want.size(), want), 0)
          << "atom " << i << ": " << target.substr(at, want.size()) << " want " << want;
      at += want.size();
    }
    // Compares through to the end of the file, so a surplus atom record fails here too.
    EXPECT_EQ(target.substr(at), " .00000000 .00000000 .00000000\r\n"
                                 "     .000000000 1. 0. 0.     .000000000 0. 1. 0."
                                 "     .000000000 0. 0. 1.\r\n");
  }
}

TEST(ConversionScale, HeaderAtomCountAtTheColumnLimit) {
  for (int atoms : {999, 1000}) {
    test::TempDir dir;
    ASSERT_EQ(convert(generate(atoms, true)), atoms == 999 ? 0 : 3);
    EXPECT_EQ(test::read_file("BIG.TOV").substr(82 + 10, 3), atoms == 999 ? "999" : "***");
  }
}

TEST(ConversionScale, RunsInOneProcessLeaveNoStateBehind) {
  test::TempDir dir;
  ASSERT_EQ(convert(generate(3, true)), 0);
  const std::string first = test::read_file("BIG.TOV");
  ASSERT_EQ(convert("TITLE\n only a title\n"), 2);
  ASSERT_EQ(convert(generate(1000, true)), 3); // the asterisks of one run are not the next one's
  ASSERT_EQ(convert(generate(3, true)), 0);
  // The 1000-atom run used the same file name, so this also shows its longer target was replaced
  // whole.
  EXPECT_EQ(test::read_file("BIG.TOV"), first);
}

} // namespace
} // namespace rux
