// The run-time error codes and their message texts: one table, stable texts.
#pragma once

namespace rux {

struct ErrorCode {
  int code;
  const char *message; // one short sentence; shown after "- " in the error report
};

// Codes of the system's own beyond the classic table.
inline constexpr int code_open_failed = 6419;  // the platform refused an opening for another cause
inline constexpr int code_write_failed = 6424; // a write, flush or close failed for another cause
inline constexpr int code_file_in_use = 6420;  // another run holds the file it writes

extern const ErrorCode error_table[];
extern const int error_table_size;

// The message of a code; "" for a code not in the table.
const char *error_message(int code);

} // namespace rux
