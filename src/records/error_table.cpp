// Message texts of the run-time error codes.
#include "records/error_table.h"

namespace rux {

// Rows pair a code with its text and may stand in any order, since the lookup scans them one by
// one: 6425 stands before 6421 here. The extern declaration in the header gives this constexpr
// array external linkage; without it the array would be local to this file.
constexpr ErrorCode error_table[] = {
    {code_second_point, "invalid number: a second decimal point before any digit"},
    {code_bad_number, "invalid number"},
    {code_real_too_large, "number too large for a real"},
    {code_character_item, "a character item needs an A descriptor"},
    {code_real_item, "a real item needs an F or A descriptor"},
    {code_integer_item, "an integer item needs an I or A descriptor"},
    {code_other_form, "the unit is already connected with another form"},
    {code_console_rewind, "the console cannot be rewound"},
    {code_after_end, "the end of the file was already met; the unit must be rewound first"},
    {code_console_line_too_long, "the console line is too long"},
    {code_invalid_request, "the platform rejected the file name or request as invalid"},
    {code_connected_elsewhere, "the file is already connected to another unit"},
    {code_access_denied, "access to the file is denied"},
    {code_file_exists, "the file already exists"},
    {code_file_not_found, "the file or its directory does not exist"},
    {code_too_many_files, "too many files are open"},
    {code_no_free_unit, "no free unit is left"},
    {code_open_failed, "the file could not be opened"},
    {code_file_in_use, "the file is in use by another run"},
    {code_device_in_memory, "the name is a device's, and a run in memory reaches no device"},
    {code_write_refused, "writing is not permitted"},
    {code_disk_full, "the disk is full"},
    {code_write_failed, "the file could not be written"},
    {code_read_failed, "the file could not be read"},
    {code_end_of_file, "the end of the file was reached"},
    {code_literal_in_input, "a literal stands in an input format"},
    {code_no_memory, "no memory is left for the connection"},
    {code_no_scratch_name, "no free name for a scratch file"},
};

// The header declares the array without a bound, so sizeof works only here, where the rows are
// visible; a new row is counted by itself.
const int error_table_size = sizeof(error_table) / sizeof(error_table[0]);

constexpr char overflow_note[] = "values that did not fit their fields, written as asterisks";

namespace {

// Every code is 6000 plus a number below 1000 and has one row, so a report never shows the
// message of another code.
constexpr bool codes_sound() {
  for (int i = 0; i < error_table_size; ++i) {
    if (error_table[i].code < 6000 || error_table[i].code > 6999) return false;
    // The null test must come first, as the second test reads through the pointer. An empty text
    // is refused because error_message returns "" for an unknown code.
    if (error_table[i].message == nullptr || error_table[i].message[0] == '\0') return false;
    // Starting at i + 1 compares each pair of rows once.
    for (int j = i + 1; j < error_table_size; ++j)
      if (error_table[i].code == error_table[j].code) return false;
  }
  return true;
}
// Only existing rows are checked: a code added to the header without a row still compiles, and its
// message is then "".
static_assert(codes_sound(), "every error code in the table once, between 6000 and 6999");

} // namespace

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed. For example, 6422 gives "the disk is full", and 6999, which has no row, gives "".
const char *error_message(int code) {
  for (int i = 0; i < error_table_size; ++i)
    if (error_table[i].code == code) return error_table[i].message;
  return "";
}

} // namespace rux
