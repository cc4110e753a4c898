// The end of a run: the plain stop or a stop text, the error end with its report, and the note of
// the fields written as asterisks. All that a caller needs that only ends a run.
#pragma once

namespace rux {

struct Unit;

// Thrown by the end of the run after every unit is closed; caught only at the run's entry.
struct RunEnded {
  int status;
};

// Ends the run with the plain stop "Stop - Program terminated." or with `text`, exit status 0
// (or the status set by set_stop_status). Closes every unit. A run that would end with 0 while a
// numeric field was written as asterisks (note_overflow) ends with 3, after the overflow note on
// standard error.
[[noreturn]] void stop_run();
[[noreturn]] void stop_run(const char *text, int length);
// Exit status of the next stop_run (a stop text of a failed check ends with 2).
void set_stop_status(int status);
// Ends the run with the stop text of a failed check: the console shows the text as any stop
// does; the exit status is 2, so a script can tell an incomplete target file.
[[noreturn]] void stop_check(const char *text);
// The error end: report on standard error, close every unit, exit status 1.
[[noreturn]] void fail_run(int code, const char *statement_name, const char *unit_name);
// The error end for the running statement: its name, its unit and, for a field of a text-file
// record, the place of the field.
[[noreturn]] void fail_statement(int code);
// Closes every unit: written records reach their files, scratch files are deleted, an open console
// line is ended. Called by the end of the run; returns the code of a failed write-out, or 0, and
// with `report` writes the report of each failure (CLOSE and the file's name).
int close_all_units(bool report);

// A numeric field of the record being written on `unit` was written as asterisks, in columns
// first to last: counted, the first one kept, for the overflow note at the end of the run. A
// scratch file's fields are not counted: their asterisks are read back, which ends the run.
[[gnu::cold]] void note_overflow(const Unit &unit, int first_column, int last_column);
// The same for the running write statement's record, on the unit the statement names: a unit
// connected to a device name of the console counts its own records, not the console's.
[[gnu::cold]] void note_written_overflow(int first_column, int last_column);

} // namespace rux
