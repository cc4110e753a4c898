// The record layer: console bytes (piped and on a terminal), text-file records, rewinding, the
// end of file, F fields read from the running record, and the error report.
#include "records/record_io.h"

#include "platform/platform.h"
#include "records/error_table.h"
#include "support/in_process.h"
#include "support/message_texts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace rux {
namespace {

using test::Console;

// A80 takes exactly 80 columns, so a short record comes back padded with blanks. The plain A of
// the next format takes the width of the item it is given, so a written record is as long as its
// text.
constexpr Format line80 = parse_format("(A80)");
constexpr Format control_record = parse_format("(A)");

// The read buffers are filled with blanks and have no terminating NUL, so the length has to be
// given. The caller keeps text + n inside its buffer: with reply[60], field(reply + 5, 55) ends
// exactly at the last byte.
std::string field(const char *text, int n) { return std::string(text, static_cast<size_t>(n)); }

// The dialogue's own console statements: prompt with $, reply, announcement.
void prompt_reply_announce(char (&reply)[60]) {
  // The three statements depend on their order: the announcement is placed according to the prompt
  // and the read before it. Units 5 and 6 are used without being connected first.
  write_record(6, formats::input_prompt, {chars(".RUX", 4)});
  read_record(5, formats::reply, {chars(reply, 60)});
  write_record(6, formats::output_announcement, {chars("QUARZ.TOV", 9)});
}

// The body returns without calling stop_run, yet the stop text is expected, so run_statements ends
// such a body as a plain stop with status 0. The 55 blanks show that a short reply overwrites the
// rest of the buffer, which starts uninitialized.
TEST(Console, PipedPromptReplyAndStop) {
  test::TempDir dir;
  Console console = test::piped_console("QUARZ\n");
  char reply[60];
  const int status = test::run_statements(console, [&] { prompt_reply_announce(reply); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(field(reply, 5), "QUARZ");
  EXPECT_EQ(field(reply + 5, 55), std::string(55, ' '));
  // Two console units: the read does not end the prompt's line, and the announcement follows
  // the prompt with its own first character.
  EXPECT_EQ(test::console_output(console),
            "Eingabefile [.RUX]:  Ausgabefile : QUARZ.TOV\r\nStop - Program terminated.\r\n\r\n");
  test::close_console(console);
}

// The same statements as in the piped case, with one blank less before "Ausgabefile". On a
// terminal the first character of the announcement is taken as carriage control and not shown, and
// after the read no CR LF is needed before it.
TEST(Console, TerminalPromptReplyAndStop) {
  test::TempDir dir;
  Console console = test::terminal_console("QUARZ\n");
  char reply[60];
  const int status = test::run_statements(console, [&] { prompt_reply_announce(reply); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(field(reply, 5), "QUARZ");
  EXPECT_EQ(test::console_output(console),
            "Eingabefile [.RUX]: Ausgabefile : QUARZ.TOV\r\nStop - Program terminated.\r\n\r\n");
  test::close_console(console);
}

TEST(Console, TerminalStopTexts) {
  struct Case {
    const char *why;
    std::function<void()> body;
    std::string expected;
  };
  // The case bodies capture this buffer by reference and run later in the loop, so it has to be
  // declared outside them and live as long as the table.
  char reply[60];
  const Case cases[] = {
      {"a stop text while a line is open: CR LF before, and one more at the closing",
       [&] {
         // This record is still open when the stop comes, hence the CR LF before the text. The
         // second CR LF at the very end appears where something was written after the last read;
         // the two cases below that stop straight after a read lack it.
         write_record(6, formats::output_announcement, {chars("X", 1)});
         stop_run("TOO MANY SYMMETRY LINES", 23);
       },
       "Ausgabefile : X\r\nTOO MANY SYMMETRY LINES\r\n\r\n"},
      {"a stop text after a read: only the text and its CR LF",
       [&] {
         write_record(6, formats::input_prompt, {chars(".RUX", 4)});
         read_record(5, formats::reply, {chars(reply, 60)});
         stop_run("TOO MANY SYMMETRY LINES", 23);
       },
       "Eingabefile [.RUX]: TOO MANY SYMMETRY LINES\r\n"},
      {"a prompt without $ before a read: the read ends the line first",
       [&] {
         write_record(6, formats::output_announcement, {chars("X", 1)});
         read_record(5, formats::reply, {chars(reply, 60)});
         stop_run();
       },
       "Ausgabefile : X\r\nStop - Program terminated.\r\n"},
      {"the first record shows no line break, the second one CR LF",
       [&] {
         // The line break belongs to the start of a record, not to its end. That is why the first
         // record on a fresh console has none, and the CR LF after "TITLE )." comes from the
         // second record.
         write_record(6, formats::premature_end, {chars("TITLE ", 6)});
         write_record(6, formats::premature_end, {chars("CELL D", 6)});
         stop_run();
       },
       "vorzeitiges Fileende (beim Suchen nach TITLE ).\r\n"
       "vorzeitiges Fileende (beim Suchen nach CELL D).\r\n"
       "Stop - Program terminated.\r\n\r\n"},
      {"control characters 0, 1 and + and an empty record",
       [&] {
         // Traced by record: "0a" gives CR LF and a, one break fewer than usual because it is the
         // first; "0b" gives two CR LF and b; "1c" gives CR LF, form feed, backspace, blank, CR
         // and c; "+d" gives a bare CR and d, so it prints over the same line; the empty record
         // gives one CR LF. The stop text then adds its own CR LF in front.
         write_record(6, control_record, {chars("0a", 2)});
         write_record(6, control_record, {chars("0b", 2)});
         write_record(6, control_record, {chars("1c", 2)});
         write_record(6, control_record, {chars("+d", 2)});
         write_record(6, control_record, {chars("", 0)});
         stop_run();
       },
       std::string("\r\na\r\n\r\nb\r\n\f\b \rc\rd\r\n\r\nStop - Program terminated.\r\n\r\n")},
  };
  // Each case gets a fresh console, because the expected bytes depend on whether a record is the
  // first one and on what was written or read before it. The input holds one reply, which the
  // cases without a read leave unused.
  for (const Case &c : cases) {
    test::TempDir dir;
    Console console = test::terminal_console("reply\n");
    EXPECT_EQ(test::run_statements(console, c.body), 0);
    EXPECT_EQ(test::console_output(console), c.expected) << c.why;
    test::close_console(console);
  }
}

TEST(Console, LongRecordIsShownInPiecesWithoutControlCharacters) {
  test::TempDir dir;
  Console console = test::piped_console("");
  // 201 bytes are one control character and 200 shown ones. The blank in front is consumed as
  // control, and the expected output has the 200 x in one run: a later piece must neither lose its
  // first character as control nor start a new line.
  std::string text(201, 'x');
  text[0] = ' ';
  test::run_statements(console, [&] {
    write_record(6, control_record, {chars(text.data(), static_cast<int>(text.size()))});
  });
  EXPECT_EQ(test::console_output(console),
            std::string(200, 'x') + "\r\nStop - Program terminated.\r\n\r\n");
  test::close_console(console);
}

TEST(Console, EndOfInputAtTheReplyIs6501OnCon) {
  // On the console a Ctrl-Z before the line end means end of input even when characters precede
  // it, so "QUARZ" is not delivered as a reply. This differs from text files, where a Ctrl-Z
  // followed by more data is an ordinary character.
  const char *inputs[] = {"", "QUARZ\x1a\r\n", "QUARZ\x1a\n"};
  for (const char *input : inputs) {
    test::TempDir dir;
    Console console = test::piped_console(input);
    char reply[60];
    const int status = test::run_statements(console, [&] { prompt_reply_announce(reply); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(test::console_errors(console),
              "\r\nrun-time error F6501: READ(CON)\r\n- the end of the file was reached\r\n");
    test::close_console(console);
  }
}

TEST(Console, TerminalLineFillingTheBufferIs6407) {
  test::TempDir dir;
  // The line has to be longer than the console's line buffer, not just longer than the 60
  // characters of the reply. An overlong terminal line ends the run; it is not cut to fit.
  Console console = test::terminal_console(std::string(140, 'x') + "\n");
  char reply[60];
  const int status = test::run_statements(console, [&] { prompt_reply_announce(reply); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(test::console_errors(console).find("F6407: READ(CON)"), std::string::npos);
  test::close_console(console);
}

TEST(Console, PipedRepliesKeepTheBytesThatFollow) {
  test::TempDir dir;
  // Both lines can arrive in one piece from a pipe. The first read must hand out its own line and
  // keep the rest, otherwise the second read would meet the end of the input. The blank checked
  // after each word shows that the line end is not stored.
  Console console = test::piped_console("first\nsecond\n");
  char a[60];
  char b[60];
  test::run_statements(console, [&] {
    read_record(5, formats::reply, {chars(a, 60)});
    read_record(5, formats::reply, {chars(b, 60)});
  });
  EXPECT_EQ(field(a, 6), "first ");
  EXPECT_EQ(field(b, 7), "second ");
  test::close_console(console);
}

// Reads every record of a file with (A80) until the end of the file.
std::vector<std::string> read_all(const std::string &bytes) {
  std::vector<std::string> records;
  test::TempDir dir;
  test::write_file("in", bytes);
  Console console = test::piped_console("");
  test::run_statements(console, [&] {
    test::attach_file(7, "in");
    char line[80];
    // The last argument asks for the end of the file as a status, which ends this loop. Without it
    // the same event would end the run with F6501.
    while (read_record(7, line80, {chars(line, 80)}, true) == ReadStatus::ok) {
      std::string r(line, 80);
      // Removes the padding of A80. For a record of blanks find_last_not_of gives npos, and npos +
      // 1 wraps to 0, so the whole string is erased and an empty line compares equal to "".
      r.erase(r.find_last_not_of(' ') + 1);
      records.push_back(r);
    }
  });
  test::close_console(console);
  return records;
}

TEST(TextFile, RecordEdges) {
  using V = std::vector<std::string>;
  struct Case {
    const char *why;
    std::string bytes;
    V records;
  };
  const std::string long_line(3000, 'L');
  // The strings with an explicit length contain NUL bytes or count the tail exactly; a plain
  // literal would end at the first NUL. "a\x1a" and "b" are separate literals because a hex escape
  // would otherwise take the b as another digit. In "ab\rcd\nef\n" the data stops at the CR, but
  // the record runs on to the LF: "cd" is passed over and does not become a record.
  const Case cases[] = {
      {"CR LF and LF alike", "a\r\nb\nc\r\n", V{"a", "b", "c"}},
      {"a last line without a line end is a record", "a\nb", V{"a", "b"}},
      {"Ctrl-Z and NUL bytes that end the file are not data", std::string("a\nb\n\x1a\0\x1a", 7),
       V{"a", "b"}},
      {"such a tail after a line without line end", std::string("a\nb\x1a\x1a", 5), V{"a", "b"}},
      {"Ctrl-Z inside the file is an ordinary character",
       "a\x1a"
       "b\nc\n",
       V{"a\x1a"
         "b",
         "c"}},
      {"a CR alone does not end the record", "ab\rcd\nef\n", V{"ab", "ef"}},
      {"an empty file has no record", "", V{}},
      {"a file of only a tail has no record", std::string(2000, '\0'), V{}},
      {"empty lines are records", "\n\r\n\n", V{"", "", ""}},
      {"a line longer than the buffers is passed over", long_line + "\nnext\n",
       V{std::string(80, 'L'), "next"}},
  };
  for (const Case &c : cases) EXPECT_EQ(read_all(c.bytes), c.records) << c.why;
}

TEST(TextFile, WrittenRecordsComeBackAfterARewind) {
  test::TempDir dir;
  Console console = test::piped_console("");
  std::vector<std::string> back;
  const int status = test::run_statements(console, [&] {
    test::attach_file(7, "scratch");
    char line[80];
    // With CR LF the 3000 records make 37890 bytes: 10 of 10 bytes, 90 of 11, 900 of 12 and 2000
    // of 13. In a text file the first character is data, so the r of "record" comes back, while on
    // the console it would be taken as control.
    for (int i = 0; i < 3000; ++i) {
      const std::string r = "record " + std::to_string(i);
      write_record(7, control_record, {chars(r.data(), static_cast<int>(r.size()))});
    }
    // The unit goes from writing to reading here. Records still held in memory have to be written
    // out before the first read, or the last ones would be missing from the count below.
    rewind_unit(7);
    while (read_record(7, line80, {chars(line, 80)}, true) == ReadStatus::ok) {
      std::string r(line, 80);
      r.erase(r.find_last_not_of(' ') + 1);
      back.push_back(r);
    }
  });
  EXPECT_EQ(status, 0);
  // This has to stop the test when it fails, since front and back on an empty vector are
  // undefined.
  ASSERT_EQ(back.size(), 3000u);
  EXPECT_EQ(back.front(), "record 0");
  EXPECT_EQ(back.back(), "record 2999");
  test::close_console(console);
}

TEST(TextFile, FirstWriteCutsAnExistingFile) {
  test::TempDir dir;
  test::write_file("out", std::string(5000, 'o'));
  Console console = test::piped_console("");
  test::run_statements(console, [&] {
    test::attach_file(7, "out");
    write_record(7, control_record, {chars("new", 3)});
  });
  // Looked at after the run has ended, because records may be held back until the units are
  // closed. Five bytes must be left of the 5000; without the cut, 4995 old ones would follow.
  EXPECT_EQ(test::read_file("out"), "new\r\n");
  test::close_console(console);
}

// The file's size is looked at when the first record goes out, not at the opening: what another
// program wrote in between is cut as well.
TEST(TextFile, FirstWriteCutsWhatWasWrittenAfterTheOpening) {
  test::TempDir dir;
  test::write_file("out", "");
  Console console = test::piped_console("");
  test::run_statements(console, [&] {
    test::attach_file(7, "out");
    // At the opening the file was empty, so a size remembered from then would suggest that nothing
    // needs cutting, and 35 of these 40 bytes would stay behind the new record.
    test::write_file("out", std::string(40, 'o'));
    write_record(7, control_record, {chars("new", 3)});
  });
  EXPECT_EQ(test::read_file("out"), "new\r\n");
  test::close_console(console);
}

TEST(TextFile, ReadAfterEndOfFileWithoutRewindIs6405) {
  test::TempDir dir;
  test::write_file("in", "only\n");
  Console console = test::piped_console("");
  ReadStatus first = ReadStatus::ok;
  ReadStatus second = ReadStatus::ok;
  const int status = test::run_statements(console, [&] {
    test::attach_file(7, "in");
    char line[80];
    read_record(7, line80, {chars(line, 80)});
    first = read_record(7, line80, {chars(line, 80)}, true);
    // The rewind clears the end-of-file state as well as the position, so the next read gets
    // "only" again. The read after that meets the end a second time, which is still allowed and
    // returned as a status.
    rewind_unit(7);
    second = read_record(7, line80, {chars(line, 80)}, true);
    read_record(7, line80, {chars(line, 80)}, true);
    // This read ends the run. Asking for the end of the file as a status covers meeting the end,
    // not reading on after it.
    read_record(7, line80, {chars(line, 80)}, true);
  });
  EXPECT_EQ(first, ReadStatus::end_of_file);
  EXPECT_EQ(second, ReadStatus::ok);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::console_errors(console),
            "\r\nrun-time error F6405: READ(in)\r\n"
            "- the end of the file was already met; the unit must be rewound first\r\n");
  test::close_console(console);
}

TEST(TextFile, EndOfFileNotAskedForIs6501AndKeepsWrittenRecords) {
  test::TempDir dir;
  test::write_file("in", "");
  Console console = test::piped_console("");
  const int status = test::run_statements(console, [&] {
    test::attach_file(7, "in");
    test::attach_file(8, "target");
    // Written to another unit before the failing read. The error end has to write out and close
    // the remaining units too, or this record would be lost.
    write_record(8, control_record, {chars("kept", 4)});
    char line[80];
    read_record(7, line80, {chars(line, 80)});
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::console_errors(console),
            "\r\nrun-time error F6501: READ(in)\r\n- the end of the file was reached\r\n");
  EXPECT_EQ(test::read_file("target"), "kept\r\n");
  test::close_console(console);
}

// An F field read from the running record: in place from the buffer, and the error end of the
// statement with the field's code.
TEST(ReadRealField, ThroughAnInternalRecord) {
  test::TempDir dir;
  test::Console console = test::piped_console("");
  // The format covers 6 + 3 * (4 + 3 * 2 + 10) = 66 columns, the length given to read_internal. In
  // the third group the fields touch: "10.33333333" is the 1 of the last F2.0 followed by
  // 0.33333333, whose written decimal point overrides the 7 places of the format.
  static constexpr Format six = parse_format("(6X,3(4X,3F2.0,F10.7))");
  const char line[] = "      "
                      "     1 0 0 0.0000000"
                      "     0-1 0 0.5000000"
                      "     0 0 10.33333333";
  float m[12] = {};
  const int status =
      test::run_statements(console, [&] { read_internal(line, 66, six, {reals(m, 12)}); });
  test::close_console(console);
  EXPECT_EQ(status, 0);
  // Compared as bits, so a result one unit off in the last place or a negative zero fails. The
  // words are 1, -1, 0.5 and, for 0.33333333, the nearest float 0x3EAAAAAB.
  const uint32_t expected[12] = {0x3F800000, 0,          0, 0, 0,          0xBF800000,
                                 0,          0x3F000000, 0, 0, 0x3F800000, 0x3EAAAAAB};
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(std::bit_cast<uint32_t>(m[i]), expected[i]) << "value " << i;
}

TEST(ReadRealField, AnErrorEndsTheRunWithItsCode) {
  test::TempDir dir;
  test::Console console = test::piped_console("");
  static constexpr Format cell = parse_format("(F10.4)");
  // A start value that the field could not produce, so the last check can tell that the failed
  // conversion left the variable alone. The field is ten columns wide and has two decimal points.
  float x = 7;
  const int status =
      test::run_statements(console, [&] { read_internal("     ..5  ", 10, cell, {real(x)}); });
  const std::string errors = test::console_errors(console);
  test::close_console(console);
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors.find("F6102"), std::string::npos) << errors;
  EXPECT_EQ(x, 7) << "nothing stored";
}

TEST(RunEnd, ErrorReportBytesAndStatus) {
  test::TempDir dir;
  Console console = test::piped_console("");
  // The report is built from the three arguments: code, statement and file name, then the table's
  // sentence for the code. It goes to the error stream, and an error end writes no stop text to
  // the output.
  const int status = test::run_statements(console, [] { fail_run(6416, "OPEN", "QUARZ.RUX"); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::console_errors(console), "\r\nrun-time error F6416: OPEN(QUARZ.RUX)\r\n- the "
                                           "file or its directory does not exist\r\n");
  EXPECT_EQ(test::console_output(console), "");
  test::close_console(console);
}

TEST(RunEnd, RewindOfTheConsoleIs6403) {
  test::TempDir dir;
  Console console = test::piped_console("");
  EXPECT_EQ(test::run_statements(console, [] { rewind_unit(5); }), 1);
  EXPECT_NE(test::console_errors(console).find("F6403: REWIND(CON)"), std::string::npos);
  test::close_console(console);
}

TEST(RunEnd, AFailedWriteOutIsReportedNeverSilent) {
  test::TempDir dir;
  Console console = test::piped_console("");
  const int status = test::run_statements(console, [&] {
    // On Linux this device opens normally and fails each write with "no space left". The five
    // characters are held in memory, so write_record returns and the failure shows only when the
    // unit is closed; hence the report names CLOSE, with the unit's name and not the path.
    const auto r = platform::open_file("/dev/full", platform::OpenMode::write, false, false);
    ASSERT_EQ(r.error, platform::IoError::none);
    connect_text_unit(7, "full", 4, r.handle, AccessMode::not_given, false);
    write_record(7, control_record, {chars("lost?", 5)});
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::console_errors(console),
            "\r\nrun-time error F6422: CLOSE(full)\r\n- the disk is full\r\n");
  test::close_console(console);
}

// A closing that fails after everything was written out (as a network file system may report a
// lost write only then; here the handle was closed behind the unit's back) turns a plain stop
// into an error end: the report names the file and the status is 1.
TEST(RunEnd, AFailedClosingAfterAPlainStopEndsWithStatusOne) {
  test::TempDir dir;
  Console console = test::piped_console("");
  const int status = test::run_statements(console, [&] {
    const auto r = platform::open_file("late", platform::OpenMode::read_write, true, true);
    // A failed assertion leaves only this lambda, not the test. The run then ends as a plain stop,
    // and the status check below fails as well.
    ASSERT_EQ(r.error, platform::IoError::none);
    connect_text_unit(7, "late", 4, r.handle, AccessMode::read_write, false);
    (void)platform::close_file(r.handle);
  });
  EXPECT_EQ(status, 1);
  // The stop text is already out when the closing fails, so it appears together with the error
  // report.
  EXPECT_EQ(test::console_output(console), "Stop - Program terminated.\r\n");
  // rfind with position 0 tests for a prefix. The code number is left open, and the next check
  // pins the statement and the file name.
  EXPECT_EQ(test::console_errors(console).rfind("\r\nrun-time error F", 0), 0u);
  EXPECT_NE(test::console_errors(console).find(": CLOSE(late)\r\n- "), std::string::npos)
      << test::console_errors(console);
  test::close_console(console);
}

// Numeric fields written as asterisks, by plan and by walk alike: counted over the run's files,
// the first named by its record and columns in its unit, whatever the records between; a
// scratch file's not counted; a unit connected to the console counts its own records.
TEST(RunEnd, FieldsWrittenAsAsterisksEndWithTheNoteAndStatusThree) {
  // The columns are 1-2 for the text, 3-5 for I3 and 6-7 for I2. A minus sign takes a column: -99
  // just fits I3 and -5 fits I2, while 1000 and 100 are each one digit too wide.
  constexpr Format integers = parse_format("(A2,I3,I2)");
  const float fit[6] = {.5f, .25f, .125f, .001f, .002f, .003f};
  const float wide[6] = {.5f, 1000.f, .125f, 1.5f, .002f, -.003f}; // columns 41-50, 61-66, 73-78
  struct Case {
    const char *name;
    std::function<void()> body;
    int count; // fields written as asterisks, 0 for none
    const char *first;
  };
  const Case cases[] = {
      {"target file",
       [&] {
         // Record 1 fits, record 2 holds asterisks as text and is not counted, record 3 has three
         // fields too wide and record 4 one, which makes 4. The first is therefore in record 3, at
         // the 1000 in columns 41-50.
         test::attach_file(7, "out");
         write_record(7, formats::atom_record, {chars("A1  ", 4), reals(fit, 6)});
         write_record(7, line80, {chars("****", 4)}); // a character field is no number
         write_record(7, formats::atom_record, {chars("A3  ", 4), reals(wide, 6)});
         write_record(7, integers, {chars("ab", 2), integer(1000), integer(-5)});
       },
       4, "3, columns 41-50"},
      {"integer fields",
       [&] {
         test::attach_file(7, "out");
         write_record(7, integers, {chars("ab", 2), integer(-99), integer(100)});
       },
       1, "1, columns 6-7"},
      {"scratch file",
       [&] {
         // The last argument of connect_text_unit marks the unit as a scratch file. The same three
         // values that count elsewhere must leave the status at 0 here.
         const auto r = platform::open_file("scratch", platform::OpenMode::read_write, true, false);
         ASSERT_EQ(r.error, platform::IoError::none);
         connect_text_unit(7, "scratch", 7, r.handle, AccessMode::not_given, true);
         write_record(7, formats::atom_record, {chars("A1  ", 4), reals(wide, 6)});
       },
       0, ""},
      {"console device",
       [&] {
         write_record(6, control_record, {chars(" a console line", 15)});
         // Unit 8 counts its own records from 1, so the overflow is in its record 2 although it is
         // the third line on the console. The columns are the same as in the target file, so the
         // control character in front counts as column 1.
         connect_console_alias(8, "CON", 3);
         write_record(8, formats::atom_record, {chars(" A1 ", 4), reals(fit, 6)});
         write_record(8, formats::atom_record, {chars(" A2 ", 4), reals(wide, 6)});
       },
       3, "2, columns 41-50"},
  };
  for (const Case &c : cases) {
    // Both ways of carrying out a format must give the same count, place and status. Each pass has
    // its own directory and console, so no count or file carries over.
    for (bool walk_only : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (walk_only ? ", by walk" : ", by plan"));
      test::TempDir dir;
      Console console = test::piped_console("");
      const int status = test::run_statements(console, c.body, walk_only);
      const std::string note = c.count == 0 ? "" : test::overflow_note_line(c.count, c.first);
      // Status 3 keeps this end apart from a run-time error, which gives 1. The run itself
      // finished normally, so the stop text is expected in both cases.
      EXPECT_EQ(status, note.empty() ? 0 : 3);
      EXPECT_EQ(test::console_errors(console), note);
      const std::string out = test::console_output(console);
      EXPECT_NE(out.find("Stop - Program terminated.\r\n"), std::string::npos) << out;
      test::close_console(console);
    }
  }
}

} // namespace
} // namespace rux

namespace rux {
namespace {

TEST(ErrorTable, EveryCodeOfTheSystemHasOneShortSentence) {
  const int codes[] = {6102,
                       6103,
                       6104,
                       6205,
                       6206,
                       6207,
                       6209,
                       6403,
                       6405,
                       6407,
                       6412,
                       6413,
                       6414,
                       6415,
                       6416,
                       6417,
                       6418,
                       6421,
                       6422,
                       6500,
                       6501,
                       6509,
                       6700,
                       6701,
                       code_open_failed,
                       code_write_failed};
  // The report puts the sentence after "- " on a single line, so it must contain no line break of
  // its own.
  for (int code : codes) {
    const std::string message = error_message(code);
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_LT(message.size(), 80u) << code;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << code;
  }
  // Compares each pair of rows once, so two rows with the same code are found wherever they stand
  // in the table.
  for (int i = 0; i < error_table_size; ++i)
    for (int j = i + 1; j < error_table_size; ++j)
      EXPECT_NE(error_table[i].code, error_table[j].code) << "one row per code";
  // An unknown code gives an empty string and not a null pointer, which EXPECT_STREQ would tell
  // apart from "".
  EXPECT_STREQ(error_message(1234), "");
}

} // namespace
} // namespace rux
