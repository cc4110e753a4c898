// The file dialogue as the user meets it: the prompt, the completed name, the announced target,
// through pipes and through a terminal, run on the real program.
#include "dialogue/file_dialogue.h"
#include "support/in_process.h"
#include "support/message_texts.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace rux::test {
namespace {

namespace fs = std::filesystem;

std::string padded(const std::string &name, size_t width = 40) {
  return name + std::string(width - name.size(), ' ');
}

const std::string prompt = "Eingabefile [.RUX]: ";

// With pipes the reply is not echoed, so the announcement follows the prompt on its line, its
// control blank shown.
std::string piped_dialogue(const std::string &target) {
  return prompt + " Ausgabefile : " + padded(target);
}

std::string error_report(int code, const std::string &statement, const std::string &name) {
  return "\r\nrun-time error F" + std::to_string(code) + ": " + statement + "(" + name + ")\r\n- " +
         pinned_message(code) + "\r\n";
}

std::vector<std::string> directory_entries(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileDialogue, WorkedExamples) {
  struct Example {
    std::string reply;
    std::string opened;    // the file that must be found as the structure file ("" for the console)
    std::string announced; // the target name shown
    std::string made;      // the target file made in the directory ("" for the console)
  };
  const Example examples[] = {
      {"", ".RUX", ".TOV", ".TOV"},
      {"QUARZ", "QUARZ.RUX", "QUARZ.TOV", "QUARZ.TOV"},
      {"C:\\DATA\\QUARZ", "C:\\DATA\\QUARZ.RUX", "QUARZ.TOV", "QUARZ.TOV"},
      {"QUARZ.DAT", "QUARZ.DAT", "QUARZ.TOV", "QUARZ.TOV"},
      {"..\\QUARZ", "..\\QUARZ", "QUARZ.TOV", "QUARZ.TOV"},
      {"A.B.C", "A.B.C", "A.TOV", "A.TOV"},
      {"C:QUARZ", "C:QUARZ.RUX", "C:QUARZ.TOV", "C:QUARZ.TOV"},
      {"QU ARZ", "QU.RUX", "QU.TOV", "QU.TOV"},
      {"quarz", "quarz.RUX", "quarz.TOV", "quarz.TOV"},
      {"CON", "", "CON.TOV", ""},
  };
  for (const Example &e : examples) {
    SCOPED_TRACE("reply '" + e.reply + "'");
    TempDir dir;
    BinaryRun run;
    run.directory = dir.path();
    run.input = e.reply + "\n";
    if (e.opened.empty())
      run.input += complete_structure(); // the console is the structure file
    else
      write_file(e.opened, complete_structure());
    const RunOutcome r = run_binary(run);
    EXPECT_EQ(r.out.substr(0, piped_dialogue(e.announced).size()), piped_dialogue(e.announced));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    std::vector<std::string> expected;
    if (!e.opened.empty()) expected = {e.opened, e.made};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directory_entries(dir.path()), expected);
    if (!e.made.empty()) { EXPECT_EQ(read_file(e.made).substr(0, 22), "QUARZ test structure  "); }
  }
}

// The rules of the fixed-length fields where the worked examples do not reach.
TEST(FileDialogue, ReplyLimits) {
  const std::string a60(60, 'A');
  const std::string b57(57, 'B');
  const std::string c45(45, 'C');
  struct Case {
    const char *what;
    std::string reply;
    std::string opened;
    std::string target;
  };
  const Case cases[] = {
      {"only 60 characters of a reply count; without blank it is used as typed", a60 + ".RUX", a60,
       std::string(36, 'A') + ".TOV"},
      {"the default is cut at the end of the field", b57, b57 + ".RU",
       std::string(36, 'B') + ".TOV"},
      {"a base name without . or blank in 40 places takes the extension at its end", c45 + ".RUX",
       c45 + ".RUX", std::string(36, 'C') + ".TOV"},
      {"a reply beginning with a blank is the default", " QUARZ", ".RUX", ".TOV"},
      {"a reply with a \".\" is used as typed, blanks and all", "QUARZ X.Y", "QUARZ X.Y",
       "QUARZ X.TOV"},
      {"only the backslash separates a directory", "sub/QUARZ", "sub/QUARZ.RUX", "sub/QUARZ.TOV"},
      {"the last backslash counts", "a\\b\\c.d\\QUARZ.X", "a\\b\\c.d\\QUARZ.X", "QUARZ.TOV"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory("sub");
    write_file(c.opened, complete_structure());
    BinaryRun run;
    run.directory = dir.path();
    run.input = c.reply + "\n";
    const RunOutcome r = run_binary(run);
    EXPECT_EQ(r.out.substr(0, piped_dialogue(c.target).size()), piped_dialogue(c.target));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(exists(c.target));
  }
}

TEST(FileDialogue, CompleteRunOnPipesShowsPromptAndAnnouncementByteForByte) {
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  BinaryRun run;
  run.directory = dir.path();
  run.input = "QUARZ\n";
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.out, piped_dialogue("QUARZ.TOV") + "\r\nStop - Program terminated.\r\n\r\n");
  EXPECT_EQ(r.exit_status, 0);
}

TEST(FileDialogue, CompleteRunOnTerminalShowsPromptAndAnnouncementByteForByte) {
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  BinaryRun run;
  run.directory = dir.path();
  run.terminal = true;
  run.input = "QUARZ\n";
  const RunOutcome r = run_binary(run);
  // One console: the read ends the prompt's line without a line break of its own, so the
  // announcement starts where the reply's line end left the cursor.
  EXPECT_EQ(r.out, prompt + "Ausgabefile : " + padded("QUARZ.TOV") +
                       "\r\nStop - Program terminated.\r\n\r\n");
  EXPECT_EQ(r.exit_status, 0);
}

TEST(FileDialogue, ReplyTypedAtAnEchoingTerminalStandsOnThePromptLine) {
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  BinaryRun run;
  run.directory = dir.path();
  run.terminal = true;
  run.echo = true;
  run.wait_until = [](const std::string &out) { return out.find("]: ") != std::string::npos; };
  run.late_input = "QUARZ\n";
  const RunOutcome r = run_binary(run);
  ASSERT_TRUE(r.waited);
  // The terminal turns every LF into CR LF, the program's CR LF included.
  EXPECT_EQ(r.out, prompt + "QUARZ\r\nAusgabefile : " + padded("QUARZ.TOV") +
                       "\r\r\nStop - Program terminated.\r\r\n\r\r\n");
}

TEST(FileDialogue, EndOfConsoleInputInsteadOfAReplyIsAnErrorEnd) {
  for (const std::string &input : {std::string(), std::string("QUA\x1a\r\n")}) {
    TempDir dir;
    BinaryRun run;
    run.directory = dir.path();
    run.input = input;
    const RunOutcome r = run_binary(run);
    EXPECT_EQ(r.out, prompt + "\r\n");
    EXPECT_EQ(r.err, error_report(6501, "READ", "CON"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(directory_entries(dir.path()).empty());
  }
}

// A line too long for the console is the reply still: the run takes all of it from the terminal,
// so none of it is left for the shell to run as a command; the line typed after it stays.
TEST(FileDialogue, TerminalLineFillingTheConsoleBufferIsAnErrorEndThatTakesTheWholeLine) {
  const std::string next_line = "echo typed after the reply\n";
  for (const int length : {132, 140, 700}) {
    SCOPED_TRACE(length);
    TempDir dir;
    BinaryRun run;
    run.directory = dir.path();
    run.terminal = true;
    run.read_terminal_after = true;
    run.input = std::string(static_cast<size_t>(length), 'Q') + "\n" + next_line;
    const RunOutcome r = run_binary(run);
    EXPECT_EQ(r.err, error_report(6407, "READ", "CON"));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.left_typed, next_line);
    EXPECT_TRUE(directory_entries(dir.path()).empty());
  }
  // A reply that fits leaves the next line alone as well.
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  BinaryRun run;
  run.directory = dir.path();
  run.terminal = true;
  run.read_terminal_after = true;
  run.input = "QUARZ\n" + next_line;
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.left_typed, next_line);
}

// The longest line the buffer takes with its line end: 131 characters, of which the first 60
// are the reply.
TEST(FileDialogue, TerminalLineOneShortOfTheConsoleBufferIsAReply) {
  TempDir dir;
  write_file("QUARZ.RUX", complete_structure());
  BinaryRun run;
  run.directory = dir.path();
  run.terminal = true;
  run.input = "QUARZ" + std::string(125, ' ') + "X\n";
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(exists("QUARZ.TOV"));
}

// The console as the structure file reads the same stream as the reply: nothing is lost
// between them, however the bytes arrive in one chunk.
TEST(FileDialogue, ConsoleStructureFileContinuesRightAfterTheReply) {
  TempDir dir;
  BinaryRun run;
  run.directory = dir.path();
  std::string structure = complete_structure();
  structure.replace(structure.find("QUARZ test"), 5, "XYZZY");
  run.input = "con\n" + structure;
  const RunOutcome r = run_binary(run);
  EXPECT_EQ(r.out.substr(0, piped_dialogue("con.TOV").size()), piped_dialogue("con.TOV"));
  // The title record goes to the console too; its first character is the control character.
  EXPECT_NE(r.out.find("YZZY test structure"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(directory_entries(dir.path()).empty());
}

// The system asks once; a later question keeps the first base name as its default and appends
// all of it to a reply without ".".
TEST(FileDialogue, LaterQuestionKeepsTheFirstBaseName) {
  TempDir dir;
  write_file("QUARZ.RUX", "");
  write_file("D:\\DATA\\QUARZ.DAT", "");
  write_file("B.DAT", "");
  Console console = piped_console("QUARZ\nD:\\DATA\\\nB.DAT\n");
  const int status = run_statements(console, [] {
    start_dialogue();
    ask_input_file(1, ".RUX", 4, 0);
    open_output_file(2, ".TOV", 4, 0);
    ask_input_file(7, ".DAT", 4, 0);
    const DialogueState &state = dialogue_state();
    EXPECT_EQ(std::string(state.remembered_name, remembered_name_length), padded("QUARZ.DAT"));
    EXPECT_EQ(state.extension_position, 6);
    ask_input_file(8, ".DAT", 4, 0); // a reply with its own base name and "."
    EXPECT_EQ(std::string(state.remembered_name, remembered_name_length), padded("QUARZ.DAT"));
    EXPECT_EQ(state.extension_position, 6);
  });
  EXPECT_EQ(status, 0);
  EXPECT_NE(console_output(console).find("Eingabefile [QUARZ.DAT]: "), std::string::npos);
  EXPECT_EQ(console_errors(console), "");
  close_console(console);
}

} // namespace
} // namespace rux::test
