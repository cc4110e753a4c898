// The run-time error codes, each named once here, and their message texts: one table, stable
// texts.
#pragma once

// Numeric input fields: code_second_point (6102), code_bad_number (6103) and code_real_too_large
// (6104), named by the numeric fields that return them.
#include "records/numeric/numeric_fields.h"

namespace rux {

// Items and descriptors that do not pair: faults of the program, not of the data.
inline constexpr int code_character_item = 6205; // a character item met another descriptor
inline constexpr int code_real_item = 6206;      // a real item met another descriptor
inline constexpr int code_integer_item = 6207;   // an integer item met another descriptor
inline constexpr int code_other_form = 6209;     // a unit opened again with another form
inline constexpr int code_literal_in_input = 6509;
// Units and records.
inline constexpr int code_console_rewind = 6403;
inline constexpr int code_after_end = 6405; // a statement on a unit whose end was met
inline constexpr int code_console_line_too_long = 6407;
inline constexpr int code_read_failed = 6500;
inline constexpr int code_end_of_file = 6501;
// Openings.
inline constexpr int code_invalid_request = 6412;
inline constexpr int code_connected_elsewhere = 6413;
inline constexpr int code_access_denied = 6414;
inline constexpr int code_file_exists = 6415;
inline constexpr int code_file_not_found = 6416;
inline constexpr int code_too_many_files = 6417;
inline constexpr int code_no_free_unit = 6418;
inline constexpr int code_open_failed = 6419; // the platform refused an opening for another cause
inline constexpr int code_file_in_use = 6420; // another run holds the file it writes
inline constexpr int code_device_in_memory = 6425; // a device name in a run in memory
inline constexpr int code_no_memory = 6700;
inline constexpr int code_no_scratch_name = 6701;
// Writing.
inline constexpr int code_write_refused = 6421; // no write access
inline constexpr int code_disk_full = 6422;
inline constexpr int code_write_failed = 6424; // a write, flush or close failed for another cause

struct ErrorCode {
  int code;
  const char *message; // one short sentence; shown after "- " in the error report
};

extern const ErrorCode error_table[];
extern const int error_table_size;

// The message of a code; "" for a code not in the table.
const char *error_message(int code);

// The note on standard error after the stop of a run that wrote a numeric field as asterisks
// (exit status 3); the end of the run adds the count and the first field's place.
extern const char overflow_note[];

} // namespace rux
