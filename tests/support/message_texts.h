// The message text of every run-time error code as users read it, written out here rather than
// taken from the program's table, so that a changed text fails the tests that expect it.
#pragma once

#include <string>

namespace rux::test {

struct PinnedMessage {
  int code;
  const char *text;
};

extern const PinnedMessage pinned_messages[];
extern const int pinned_message_count;

// The pinned text of `code`; a code without one fails the calling test and gives "".
std::string pinned_message(int code);

// The note after the stop of a run that wrote values as asterisks, before its count and place.
extern const char pinned_overflow_note[];
// The whole note line: count, then the first field's record and columns ("2, columns 61-66").
std::string overflow_note_line(int count, const std::string &first);

} // namespace rux::test
