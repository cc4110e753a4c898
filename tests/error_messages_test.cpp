// The message texts of the run-time errors: the program's table against the texts pinned for the
// tests, and both against the list of diagnostics in the man page.
#include "records/error_table.h"
#include "support/message_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace rux::test {
namespace {

TEST(ErrorMessages, EveryTableTextIsThePinnedOne) {
  EXPECT_EQ(error_table_size, pinned_message_count) << "a code without a pinned text, or gone";
  for (int i = 0; i < pinned_message_count; ++i)
    EXPECT_STREQ(error_message(pinned_messages[i].code), pinned_messages[i].text)
        << pinned_messages[i].code;
  for (int i = 0; i < error_table_size; ++i)
    EXPECT_EQ(pinned_message(error_table[i].code), error_table[i].message);
}

// The man page's roff text as it reads: escapes of the characters it uses resolved, font changes
// dropped.
std::string plain_roff(const std::string &line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == '-' || c == ' ') {
      out += c;
    } else if (c == 'f' && i + 1 < line.size()) {
      ++i; // \fB, \fI, \fP, \fR
    } else if (c == '(' && i + 2 < line.size()) {
      const std::string name = line.substr(i + 1, 2);
      out += name == "aq" ? "'" : name == "rs" ? "\\" : "?";
      i += 2;
    } else if (c != '&') {
      out += '\\';
      out += c;
    }
  }
  return out;
}

// The codes listed under ERROR REPORT: each ".TP" / ".B code" and its text up to the next request.
std::map<int, std::string> man_page_diagnostics() {
  std::ifstream page(RUX_SOURCE_DIR "/docs/rux2tov.1");
  std::map<int, std::string> listed;
  std::string line;
  bool in_section = false;
  int code = 0;
  while (std::getline(page, line)) {
    if (line.rfind(".SH", 0) == 0) {
      in_section = line == ".SH ERROR REPORT";
      code = 0;
      continue;
    }
    if (!in_section) continue;
    if (line.rfind(".B ", 0) == 0 && line.size() == 7 &&
        line.find_first_not_of("0123456789", 3) == std::string::npos) {
      code = std::stoi(line.substr(3));
      listed[code];
    } else if (line.rfind(".", 0) == 0) {
      code = 0;
    } else if (code != 0) {
      std::string &text = listed[code];
      if (!text.empty()) text += ' ';
      text += plain_roff(line);
    }
  }
  return listed;
}

TEST(ErrorMessages, TheManPageListsEveryCodeWithItsText) {
  const std::map<int, std::string> listed = man_page_diagnostics();
  ASSERT_FALSE(listed.empty()) << "no diagnostics found in docs/rux2tov.1";
  for (int i = 0; i < pinned_message_count; ++i)
    EXPECT_EQ(listed.count(pinned_messages[i].code), 1u)
        << pinned_messages[i].code << " is not in the man page";
  for (const auto &[code, text] : listed) {
    const std::string message = pinned_message(code);
    if (message.empty()) continue; // reported by pinned_message
    // The page gives the message itself, then maybe what it means: "text.", "text: ...",
    // "text, ..." or "text (...)".
    EXPECT_EQ(text.substr(0, message.size()), message) << code << ": " << text;
    const std::string after = text.substr(std::min(text.size(), message.size()));
    EXPECT_TRUE(after == "." || after.rfind(": ", 0) == 0 || after.rfind(", ", 0) == 0 ||
                after.rfind(" (", 0) == 0)
        << code << ": " << text;
  }
}

// The note of values written as asterisks: the program's text is the pinned one, and the man
// page shows the whole line as the program writes it.
TEST(ErrorMessages, TheOverflowNoteIsPinnedAndInTheManPage) {
  EXPECT_STREQ(overflow_note, pinned_overflow_note);
  std::ifstream page(RUX_SOURCE_DIR "/docs/rux2tov.1");
  std::string line;
  std::string shown;
  while (std::getline(page, line))
    if (line.rfind(pinned_overflow_note, 0) == 0) shown = plain_roff(line);
  EXPECT_EQ(shown + "\r\n", overflow_note_line(2, "4, columns 61-66"))
      << "the man page shows no overflow note as written";
}

} // namespace
} // namespace rux::test
