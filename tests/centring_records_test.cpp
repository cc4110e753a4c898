// Every lattice letter with every centre mark through a whole conversion: the header's counts and
// centre code and the centring records, byte for byte from their documented columns.
#include "support/in_process.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rux::test {
namespace {

// One F10.8 field per component: 0, one half, and the 4-byte reals nearest to 1/3 and 2/3 edited
// to seven significant digits.
std::string component(char c) {
  switch (c) {
  case '0':
    return " .00000000";
  case 'h':
    return " .50000000";
  case '1':
    return " .33333330";
  case '2':
    return " .66666670";
  }
  ADD_FAILURE() << "no component " << c;
  return "";
}

// Vectors as three component letters each; the first, (0, 0, 0), is always there.
std::vector<std::string> centring_records(const std::vector<std::string> &vectors) {
  std::vector<std::string> records;
  for (const std::string &v : vectors)
    records.push_back(component(v[0]) + component(v[1]) + component(v[2]));
  return records;
}

// I3 field of a small count.
std::string i3(int n) {
  const std::string digits = std::to_string(n);
  return std::string(3 - digits.size(), ' ') + digits;
}

// The header record: atoms 11-13, centring vectors 14-16, symmetry lines 17-19, centre code
// 20-22 between its fixed fields, then blanks up to the constant in column 71.
std::string header(int atoms, int centrings, int symmetries, int centre_code) {
  return "      3.50" + i3(atoms) + i3(centrings) + i3(symmetries) + i3(centre_code) + " -1" +
         "      2.00" + "  1  3  1" + std::string(26, ' ') + "1";
}

std::vector<std::string> records_of(const std::string &file) {
  std::vector<std::string> records;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = file.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    records.push_back(file.substr(start, end - start));
  EXPECT_EQ(start, file.size()) << "the last record ends with CR LF";
  return records;
}

TEST(CentringRecords, EveryLatticeLetterWithEveryCentreMark) {
  struct Lattice {
    char letter;
    std::vector<std::string> vectors;
  };
  const Lattice lattices[] = {
      {'P', {"000"}},
      {'A', {"000", "0hh"}},
      {'B', {"000", "h0h"}},
      {'C', {"000", "hh0"}},
      {'I', {"000", "hhh"}},
      {'F', {"000", "0hh", "h0h", "hh0"}},
      {'R', {"000", "211", "122"}},
  };
  struct Mark {
    char mark;
    int code;
  };
  const Mark marks[] = {{'-', 1}, {'C', 1}, {'+', 2}, {'N', 2}};

  for (const Lattice &lattice : lattices) {
    for (const Mark &mark : marks) {
      SCOPED_TRACE(std::string("space group line mark ") + mark.mark + ", letter " +
                   lattice.letter);
      TempDir dir;
      std::string structure = complete_structure();
      const std::string line = "          -P\n";
      structure.replace(structure.find(line), line.size(),
                        std::string(10, ' ') + mark.mark + lattice.letter + " X1\n");
      write_file("QUARZ.RUX", structure);
      BinaryRun run;
      run.directory = dir.path();
      run.input = "QUARZ\n";
      const RunOutcome r = run_binary(run);
      ASSERT_EQ(r.exit_status, 0) << r.out << r.err;

      // Title, header, cell, the one atom, then the centring records and no symmetry record.
      const std::vector<std::string> records = records_of(read_file("QUARZ.TOV"));
      ASSERT_GE(records.size(), 4u);
      const int count = static_cast<int>(lattice.vectors.size());
      EXPECT_EQ(records[1], header(1, count, 0, mark.code));
      EXPECT_EQ(std::vector<std::string>(records.begin() + 4, records.end()),
                centring_records(lattice.vectors));
    }
  }
}

} // namespace
} // namespace rux::test
