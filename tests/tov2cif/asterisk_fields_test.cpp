// A number field of a target holds digits or, where the value did not fit, asterisks that fill
// it: a field with an asterisk among its digits or blanks is no number, refused by the reader and
// never read as a value that did not fit.
#include "target_reading/target_reader.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <string>

using namespace target_reading;

namespace {

std::string example() {
  return rux::test::read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.TOV.expected");
}

// The example with the field of record `line` (from 1) at `column` (from 1) replaced by `text`.
std::string with_field(int line, int column, const std::string &text) {
  std::string s = example();
  size_t start = 0;
  for (int n = 1; n < line; ++n) start = s.find('\n', start) + 1;
  return s.replace(start + static_cast<size_t>(column - 1), text.size(), text);
}

TEST(TargetReader, AnAsteriskAmongDigitsIsNoNumber) {
  struct Row {
    int line, column;
    const char *field;
    const char *reason; // empty: the field reads as one that did not fit
  };
  const Row rows[] = {
      {3, 1, "    4.9*34", "the cell record, columns 1-10 (a): \"    4.9*34\" is no F10.4 number"},
      {3, 1, "*   4.9134", "the cell record, columns 1-10 (a): \"*   4.9134\" is no F10.4 number"},
      {3, 1, "    4.913*", "the cell record, columns 1-10 (a): \"    4.913*\" is no F10.4 number"},
      {3, 1, "  ********", "the cell record, columns 1-10 (a): \"  ********\" is no F10.4 number"},
      {3, 1, "********* ", "the cell record, columns 1-10 (a): \"********* \" is no F10.4 number"},
      {3, 1, "**********", ""},
      {4, 31, "   .4*9700",
       "atom record 1 of 2, columns 31-40 (x): \"   .4*9700\" is no F10.6 number"},
      {4, 61, ".000*0",
       "atom record 1 of 2, columns 61-66 (deviation of x): \".000*0\" is no F6.5 "
       "number"},
      {4, 61, "******", ""},
      {2, 11, " *2", "the header record, columns 11-13 (atoms): \" *2\" is no I3 number"},
      {2, 11, "2**", "the header record, columns 11-13 (atoms): \"2**\" is no I3 number"},
      {7, 16, "*1.",
       "symmetry record 1 of 2, columns 16-18 (rotation 1 1): \"*1.\" is no F3.0 "
       "number"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.field);
    const std::string bytes = with_field(row.line, row.column, row.field);
    const Reading r = read_target(bytes);
    if (*row.reason == '\0') {
      EXPECT_TRUE(std::holds_alternative<Target>(r));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ReadError>(r)) << "read as a target";
    EXPECT_EQ(std::get<ReadError>(r).line, row.line);
    EXPECT_EQ(std::get<ReadError>(r).reason, row.reason);
  }
}

} // namespace
