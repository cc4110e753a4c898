// The pinned message texts of the run-time error codes.
#include "support/message_texts.h"

#include <gtest/gtest.h>

namespace rux::test {

// Holds the expected wording of run-time errors and of the overflow note as literals, for tests to
// compare with what a run prints. pinned_message searches the table by code, and
// overflow_note_line builds a whole line around the fixed note. A changed message needs its row
// changed here as well.
const PinnedMessage pinned_messages[] = {
    {6102, "invalid number: a second decimal point before any digit"},
    {6103, "invalid number"},
    {6104, "number too large for a real"},
    {6205, "a character item needs an A descriptor"},
    {6206, "a real item needs an F or A descriptor"},
    {6207, "an integer item needs an I or A descriptor"},
    {6209, "the unit is already connected with another form"},
    {6403, "the console cannot be rewound"},
    {6405, "the end of the file was already met; the unit must be rewound first"},
    {6407, "the console line is too long"},
    {6412, "the platform rejected the file name or request as invalid"},
    {6413, "the file is already connected to another unit"},
    {6414, "access to the file is denied"},
    {6415, "the file already exists"},
    {6416, "the file or its directory does not exist"},
    {6417, "too many files are open"},
    {6418, "no free unit is left"},
    {6419, "the file could not be opened"},
    {6420, "the file is in use by another run"},
    {6421, "writing is not permitted"},
    {6422, "the disk is full"},
    {6424, "the file could not be written"},
    {6425, "the name is a device's, and a run in memory reaches no device"},
    {6500, "the file could not be read"},
    {6501, "the end of the file was reached"},
    {6509, "a literal stands in an input format"},
    {6700, "no memory is left for the connection"},
    {6701, "no free name for a scratch file"},
};

// Taken from the array itself, so a new row is counted without further change; users elsewhere see
// the array without its size and need this bound.
const int pinned_message_count = sizeof pinned_messages / sizeof pinned_messages[0];

const char pinned_overflow_note[] = "values that did not fit their fields, written as asterisks";

// A count of 2 and first "1, columns 61-66" give the note, then ": 2 (the first in record 1,
// columns 61-66)" and a CR LF pair.
std::string overflow_note_line(int count, const std::string &first) {
  return std::string(pinned_overflow_note) + ": " + std::to_string(count) +
         " (the first in record " + first + ")\r\n";
}

std::string pinned_message(int code) {
  for (int i = 0; i < pinned_message_count; ++i)
    if (pinned_messages[i].code == code) return pinned_messages[i].text;
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned.
  ADD_FAILURE() << "no pinned message text for code " << code;
  return "";
}

} // namespace rux::test
