// The format walk against records: positioning, character fields, literals, groups, reversion,
// the finishing pass and the pairing checks.
#include "records/format.h"

#include "support/in_process.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <type_traits>
#include <vector>

namespace rux {
namespace {

using test::Console;

// These formats have static storage because the rows of write_cases and read_cases, and the
// pairing cases, keep pointers to them until the tests run. As constexpr values they are also
// parsed by the compiler, so a mistake in a notation here stops the build.
constexpr Format two_chars = parse_format("(A2)");
// The 1X stands outside the group, so reversion, which goes back to 2(...), does not repeat it:
// only the first record starts with the blank.
constexpr Format grouped = parse_format("(1X,2(A1,'-'))");
constexpr Format slashes = parse_format("('x',/,'y')");
constexpr Format trailing_slash = parse_format("('a',/)");
constexpr Format tabbed = parse_format("(A1,T5,A1)");
constexpr Format wide_a = parse_format("(A7,A2)");
constexpr Format literal_only = parse_format("('no data')");
// A5 takes columns 1-5, T10 jumps to column 10, and A8 takes columns 10-17, so whatever stands in
// columns 6-9 reaches no variable.
constexpr Format head_skip = parse_format("(A5,T10,A8)");
constexpr Format a4 = parse_format("(A4)");
constexpr Format integer_only = parse_format("(I3)");

TEST(FormatParse, ReversionPointsOfTheSystemsFormats) {
  // A reversion point is an index into the format's items. Where the group has a repeat count, the
  // point is the item that opens the group and carries the count, so that the repeats start afresh
  // with each new record.
  EXPECT_EQ(formats::symmetry_matrix.items[formats::symmetry_matrix.reversion_point].kind,
            FormatKind::group_open);
  EXPECT_EQ(formats::symmetry_matrix.items[formats::symmetry_matrix.reversion_point].repeat, 3);
  EXPECT_EQ(formats::symmetry_record.reversion_point, 0);
  EXPECT_EQ(formats::symmetry_record.items[0].kind, FormatKind::group_open);
  EXPECT_EQ(formats::atom_record.reversion_point, 0);
  // A format without any field has nowhere to go back to; -1 marks that, and it must be tested for
  // before the value is used as an index.
  EXPECT_EQ(literal_only.reversion_point, -1);
  EXPECT_EQ(formats::premature_end.items[0].kind, FormatKind::literal);
  // The literal is compared over text_length characters, its leading blank included.
  EXPECT_EQ(std::string(formats::premature_end.items[0].text,
                        static_cast<size_t>(formats::premature_end.items[0].text_length)),
            " vorzeitiges Fileende (beim Suchen nach");
}

// A notation as a template argument, so that whether it parses can be asked of the compiler.
template <size_t N> struct Notation {
  char text[N];
  // The constructor is left implicit so that a string literal in parses<"..."> turns into a
  // Notation. N counts the terminating null, which is copied too.
  constexpr Notation(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};
// Whether the notation is a format: its parsing at compile time ends without a refusal.
template <Notation N> constexpr bool parses = requires {
  typename std::integral_constant<int, (parse_format(N.text), 0)>;
};

// A format of the system is parsed when the program is compiled: a notation it refuses stops the
// build. The widest field (132 characters) sizes the buffers the fields are edited in, so one
// character more must be refused, as each other fault of a notation is.
TEST(FormatParse, NotationsOutsideTheFormsAreRefused) {
  EXPECT_TRUE(parses<"(A132)">);
  EXPECT_FALSE(parses<"(A133)">);
  EXPECT_TRUE(parses<"(I132)">);
  EXPECT_FALSE(parses<"(I133)">);
  EXPECT_TRUE(parses<"(F132.4)">);
  EXPECT_FALSE(parses<"(F133.4)">);
  // Five decimals and the point need six places; F6.5 is the narrowest field with five decimals.
  EXPECT_FALSE(parses<"(F5.5)">) << "no place left for the point";
  EXPECT_FALSE(parses<"(A0)">);
  EXPECT_FALSE(parses<"(T0,A1)">);
  EXPECT_FALSE(parses<"(X)">);
  EXPECT_FALSE(parses<"(0(A1))">);
  EXPECT_FALSE(parses<"(Q1)">);
}

// A case's test name from its first words: letters and digits only, as test names must be.
template <typename Case> std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  // The case's index comes first, so two cases whose explanations begin with the same words still
  // get different names, which the test framework requires.
  std::string name = std::to_string(info.index);
  bool word_start = true;
  int words = 0;
  for (const char *p = info.param.why; *p != '\0'; ++p) {
    // The cast matters: isalnum is undefined for a negative char other than EOF.
    const bool alnum = std::isalnum(static_cast<unsigned char>(*p)) != 0;
    // Words are counted at their first character only, and the seventh ends the name. "A7
    // right-aligns a six-character keyword" as case 0 gives 0A7RightAlignsASixCharacter, since the
    // hyphens separate words as blanks do.
    if (alnum && word_start && ++words > 6) break;
    if (alnum)
      name += static_cast<char>(word_start ? std::toupper(static_cast<unsigned char>(*p)) : *p);
    word_start = !alnum;
  }
  return name;
}

struct WriteCase {
  const char *why;
  const Format *format;
  std::vector<std::string> items;
  std::string record_bytes;
};

class FormatWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(FormatWrite, WritesRecordsByteForByte) {
  const WriteCase &c = GetParam();
  test::TempDir dir;
  Console console = test::piped_console("");
  // The case is const, while chars is given writable characters, as for reading. The copies are
  // complete before the first pointer into them is taken and outlive the statements.
  std::vector<std::string> texts = c.items;
  const int status = test::run_statements(console, [&] {
    test::attach_file(7, "out");
    std::vector<Item> items;
    for (std::string &t : texts) items.push_back(chars(t.data(), static_cast<int>(t.size())));
    write_record(7, *c.format, items.data(), static_cast<int>(items.size()));
  });
  EXPECT_EQ(status, 0);
  // The whole file is compared, so a missing CR LF, a stray blank at a record's end or a record
  // too many fails as well as wrong text.
  EXPECT_EQ(test::read_file("out"), c.record_bytes) << c.why;
  test::close_console(console);
}

// The grouped row shows the walk: the blank, then the group twice gives " a-b-"; items are left,
// so the record ends and the walk goes back to the group for "c-d-". In the third record e is
// followed by its literal, and the next A1 finds no item, which ends the writing at "e-".
const WriteCase write_cases[] = {
    {"A7 right-aligns a six-character keyword; literals after the last field are written",
     &formats::premature_end,
     {"TITLE "},
     " vorzeitiges Fileende (beim Suchen nach TITLE ).\r\n"},
    {"A with an empty item writes nothing; $ has no effect on a file",
     &formats::input_prompt,
     {""},
     " Eingabefile []: \r\n"},
    {"A takes the item's own length",
     &formats::input_prompt,
     {"QUARZ"},
     " Eingabefile [QUARZ]: \r\n"},
    {"descriptors no item reaches write nothing, not even blanks",
     &formats::atom_record,
     {"C1  "},
     "C1  \r\n"},
    {"an empty item list writes the leading literals",
     &formats::premature_end,
     {},
     " vorzeitiges Fileende (beim Suchen nach\r\n"},
    {"reversion ends the record and starts again at the first item",
     &two_chars,
     {"ab", "cd", "ef"},
     "ab\r\ncd\r\nef\r\n"},
    {"reversion goes to the last outer group, repeat count included",
     &grouped,
     {"a", "b", "c", "d", "e"},
     " a-b-\r\nc-d-\r\ne-\r\n"},
    {"a slash ends the record; the finishing pass goes on to the format end",
     &slashes,
     {},
     "x\r\ny\r\n"},
    {"a slash in the finishing pass ends the record, then one more empty record",
     &trailing_slash,
     {},
     "a\r\n\r\n"},
    {"T moves to a column; the gap is blanks", &tabbed, {"a", "b"}, "a   b\r\n"},
    {"a trailing T that no field follows adds nothing", &tabbed, {"a"}, "a\r\n"},
    {"Aw wider than the item pads on the left, narrower cuts on the right",
     &wide_a,
     {"abc", "wxyz"},
     "    abcwx\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Table, FormatWrite, ::testing::ValuesIn(write_cases),
                         case_name<WriteCase>);

struct ReadCase {
  const char *why;
  const Format *format;
  std::string line;
  // One variable is made for each length, and expected holds their contents in the same order,
  // padded to those lengths.
  std::vector<int> lengths;
  std::vector<std::string> expected;
};

class FormatRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FormatRead, FillsVariablesFromOneRecord) {
  const ReadCase &c = GetParam();
  test::TempDir dir;
  // The second record is there to show where the first read stopped: it must have used up exactly
  // one record, however much of the line its format took.
  test::write_file("in", c.line + "\r\nNEXT\r\n");
  Console console = test::piped_console("");
  std::vector<std::string> vars;
  // The variables start as question marks, so a character that the read should have blanked but
  // left alone shows up in the comparison.
  for (int n : c.lengths) vars.emplace_back(static_cast<size_t>(n), '?');
  std::string next(4, '?');
  const int status = test::run_statements(console, [&] {
    test::attach_file(7, "in");
    std::vector<Item> items;
    for (std::string &v : vars) items.push_back(chars(v.data(), static_cast<int>(v.size())));
    read_record(7, *c.format, items.data(), static_cast<int>(items.size()));
    read_record(7, a4, {chars(next.data(), 4)});
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(vars, c.expected) << c.why;
  EXPECT_EQ(next, "NEXT") << "the rest of the record is passed over: " << c.why;
  test::close_console(console);
}

// A field wider than its variable gives the variable the field's last characters. Under A4 with a
// variable of two, "abcd" gives "cd"; "abc" is taken as if a blank followed it, which gives "c ";
// "a" ends before the part that is kept, which leaves two blanks.
const ReadCase read_cases[] = {
    {"X passes over; a short line gives blanks",
     &formats::space_group_line,
     "0123456789N",
     {1, 1},
     {"N", " "}},
    {"an empty line gives a blank title", &formats::title_line, "", {80}, {std::string(80, ' ')}},
    {"a five-letter line is filled with a blank", &formats::keyword_head, "TITLE", {6}, {"TITLE "}},
    {"T10 passes over columns 6-9 whatever they hold",
     &head_skip,
     " ATCOxxxxC 12  abcdef",
     {5, 8},
     {" ATCO", "C 12  ab"}},
    {"a line shorter than the tag field", &head_skip, "*EOS", {5, 8}, {"*EOS ", "        "}},
    {"A66 takes columns 1-66 of a longer line",
     &formats::symmetry_line,
     std::string(66, 'a') + "bbbb",
     {66},
     {std::string(66, 'a')}},
    {"a field wider than its variable passes over its first characters", &a4, "abcd", {2}, {"cd"}},
    {"the line end inside the passed-over part blanks the variable", &a4, "a", {2}, {"  "}},
    {"the line end inside the taken part blanks the rest", &a4, "abc", {2}, {"c "}},
    {"a CR ends the record's data", &formats::keyword_head, "AB\rCDEF", {6}, {"AB    "}},
};

INSTANTIATE_TEST_SUITE_P(Table, FormatRead, ::testing::ValuesIn(read_cases), case_name<ReadCase>);

// The code follows the type of the item and not the descriptor it met: F6205 for characters, F6207
// for an integer, F6206 for a real. A format with no field at all refuses its item with the same
// code.
TEST(FormatPairing, MismatchedItemsEndTheRunWithTheirCodes) {
  struct Case {
    const Format *format;
    Item item;
    const char *code;
  };
  float x = 1;
  char text[4] = {'a', 'b', 'c', 'd'};
  const Case cases[] = {
      {&formats::cell_record, chars(text, 4), "F6205"},
      {&formats::cell_record, integer(1), "F6207"},
      {&integer_only, real(x), "F6206"},
      {&literal_only, chars(text, 4), "F6205"},
  };
  for (const Case &c : cases) {
    // Each case ends its run with an error, so it gets its own directory and console, and the
    // messages searched below are from that case alone.
    test::TempDir dir;
    Console console = test::piped_console("");
    const int status = test::run_statements(console, [&] {
      test::attach_file(7, "out");
      write_record(7, *c.format, &c.item, 1);
    });
    // Status 1 is a run ended by an error; the tests above expect 0 for one that came to its end.
    EXPECT_EQ(status, 1);
    EXPECT_NE(test::console_errors(console).find(std::string(c.code) + ": WRITE(out)"),
              std::string::npos)
        << test::console_errors(console);
    test::close_console(console);
  }
}

TEST(FormatPairing, LiteralInAnInputFormatIs6509) {
  test::TempDir dir;
  test::write_file("in", "abc\n");
  Console console = test::piped_console("");
  char v[3];
  const int status = test::run_statements(console, [&] {
    test::attach_file(7, "in");
    // The format opens with the literal " Eingabefile [", which is what the read stumbles on; the
    // variable is given no starting value because the test does not look at it.
    read_record(7, formats::input_prompt, {chars(v, 3)});
  });
  EXPECT_EQ(status, 1);
  EXPECT_NE(test::console_errors(console).find("F6509: READ(in)"), std::string::npos);
  test::close_console(console);
}

} // namespace
} // namespace rux
