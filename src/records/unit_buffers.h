// The units' buffered bytes: filling a buffer from its file or the console (the data's end before
// a Ctrl-Z and NUL tail, a missing last line end), writing a file's buffer out, showing a console
// buffer with its control character, and the cut before a file's first written record. Private to
// the record layer.
#pragma once

#include "platform/platform.h"
#include "records/unit_table.h"

#include <cstdint>

namespace rux {

// A record's line end on a file and on the console.
inline constexpr char crlf[] = "\r\n";

// Writes to the console (the handle `fd`, or `memory` for a run in memory), whatever becomes of
// it: a closed or full console must not stop the closing of the files.
void console_write(platform::Handle fd, MemoryFile *memory, const char *bytes, int64_t n);

// The code of a write that failed with `e` on `u`: 6422, 6421 or 6424.
int write_error_code(const Unit &u, platform::IoError e);

// Writes out a text file's buffer; the buffer is emptied whatever the outcome, so a failed
// write-out is never tried again. Returns the error code, or 0.
int flush_text_buffer(Unit &u);
// The same for the running statement: a failure ends the run.
void write_out(Unit &u);

// Shows a console buffer: the control character picks the line break before the text.
void show_console(Unit &u);

// Reads the next chunk of a file or the console into the buffer; false at the end of the file.
// A missing line end after the last record is delivered as an LF of its own. A failed read ends
// the run with 6500; with `defer`, a regular file's failed read instead returns false and leaves
// the failure for the next fill, so that it is reported where the walk would have met it.
bool fill_buffer(Unit &u, bool defer = false);

// Cuts a text file where its next record will go, before the first record after an opening,
// a read or a rewind.
void prepare_text_write(Unit &u);

} // namespace rux
