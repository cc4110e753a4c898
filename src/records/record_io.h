// Units and sequential record input and output: text files, the console, internal records, the
// record primitives for the format walk, and the end of the run.
#pragma once

#include "platform/platform.h"
#include "records/format.h"

#include <cstdint>
#include <initializer_list>

namespace rux {

enum class UnitKind : uint8_t { none, console, text_file, internal_record };
enum class AccessMode : uint8_t { not_given, read, write, read_write };
enum class ReadStatus : uint8_t { ok, end_of_file };

inline constexpr int text_buffer_size = 1024;
inline constexpr int console_buffer_size = 132;
inline constexpr int max_file_units = 20;
inline constexpr int max_name_length = 81;
// Room before a file unit's buffer for the first part of a record that runs past its end.
inline constexpr int carry_room = 256;

// One connection. Plain data; the buffer is storage of the unit table, never allocated.
struct Unit {
  int16_t number = 0;
  UnitKind kind = UnitKind::none;
  char name[max_name_length + 1] = {};
  int in_fd = -1;  // handle for reads (the console: standard input)
  int out_fd = -1; // handle for writes (the console: standard output)
  char *buffer = nullptr;
  int capacity = 0;
  int pos = 0;
  int last = -1;
  bool dirty = false;
  bool line_open = false;
  bool no_advance = false;
  bool at_end = false;
  bool scratch = false;
  bool console_alias = false; // a device name of the console: reads unit 5, writes unit 6
  bool regular = false;       // a regular file: cut before writing, tail found by size
  bool is_terminal = false;   // console input from a terminal
  AccessMode access = AccessMode::not_given;
  int64_t data_end = -1;       // regular file: offset where its data end (-1 not yet known)
  int64_t file_offset = 0;     // offset of the byte after the buffer's contents
  int held = 0;                // other files: Ctrl-Z/NUL bytes kept back behind `last`
  bool record_pending = false; // bytes delivered since the last LF (a missing LF is added)
  int32_t line_number = 0;     // records begun (read or written) since its start (for reports)
  bool by_plan = false;        // a text file whose records may be done by their formats' plans
  bool read_failed = false;    // a read for a gathered record failed: the next fill reports it
  uint64_t device = 0;         // a regular file's identity, from its opening
  uint64_t inode = 0;
};

// One element list entry of a statement: a character variable, an integer or reals. Made by the
// functions below; plain, so that an array of them costs nothing until it is filled.
struct Item {
  ItemKind kind;
  int32_t count;   // characters of a text, or elements of a real array
  char *text;      // character variable
  float *reals;    // real array (written items are only read)
  int32_t integer; // integer, by value (output only)
};

inline Item chars(char *text, int length) {
  return {ItemKind::characters, length, text, nullptr, 0};
}
inline Item chars(const char *text, int length) { return chars(const_cast<char *>(text), length); }
inline Item reals(float *values, int count) { return {ItemKind::real, count, nullptr, values, 0}; }
inline Item reals(const float *values, int count) {
  return reals(const_cast<float *>(values), count);
}
inline Item real(float &value) { return reals(&value, 1); }
inline Item integer(int32_t value) { return {ItemKind::integer, 1, nullptr, nullptr, value}; }

// Where a run goes for its console and its command-line arguments. A whole run can be driven
// in-process with other handles (tests, fuzzers).
struct RunSetup {
  int input_fd = 0;
  int output_fd = 1;
  int error_fd = 2;
  int argc = 0;
  char **argv = nullptr;
  // End the process at the end of the run instead of unwinding to the entry: the program itself
  // has nothing to unwind, and a first throw costs a static binary more than the whole example.
  bool exit_process = false;
  // Walk every format item by item, also where a record plan would do: the reference the plans
  // are checked against.
  bool walk_only = false;
};

// Thrown by the end of the run after every unit is closed; caught only at the run's entry.
struct RunEnded {
  int status;
};

// Starts a run's record layer: no file unit, the console from `setup` (one console unit when
// standard input and output are both terminals, two otherwise). Drops all state of a run before.
void start_record_layer(const RunSetup &setup);
const RunSetup &run_setup();

// Statements. Each consumes whole records of its unit (a read leaves the unit at the record
// after the one read). A read returns end_of_file only when want_end is set; otherwise the end of
// the file ends the run with 6501. Every failure ends the run (fail_run). A record of a text file
// whose format has a plan is done by the plan where it can be (record_plans.h: inline, so that a
// statement with a fixed format and fixed items is compiled for them), else by the walk.
inline ReadStatus read_record(int unit, const Format &format, const Item *items, int count,
                              bool want_end = false);
inline ReadStatus read_record(int unit, const Format &format, std::initializer_list<Item> items,
                              bool want_end = false);
inline void write_record(int unit, const Format &format, const Item *items, int count);
inline void write_record(int unit, const Format &format, std::initializer_list<Item> items);

// The two steps of a read statement. start_read checks the unit (6405 after the end), ends an
// open console line, brings the next record's first bytes into the buffer and counts the record;
// it returns nullptr at the end of the file when want_end is set. read_by_walk then reads the
// record through the format walk and passes over the rest of it.
Unit *start_read(int unit, bool want_end);
ReadStatus read_by_walk(Unit &u, const Format &format, const Item *items, int count);
// A regular file's record whose line end lies beyond the buffer: its first part (at most
// carry_room bytes) is moved to just before the buffer and the buffer refilled behind it, so the
// record stands whole from u.pos (then negative). False when that cannot be done or brought no
// new bytes; the unit then reads on as before, and a failed read is reported by the next fill.
bool gather_record(Unit &u);
// The statement a read begun by file_unit_for_plan becomes when its record takes the walk.
Unit &resume_read(Unit &u, bool want_end);
// The two steps of a write statement: start_write checks the unit and, for a file, cuts it where
// the record goes after an opening, a read or a rewind; write_by_walk writes the record through
// the format walk.
Unit *start_write(int unit);
void write_by_walk(Unit &u, const Format &format, const Item *items, int count);
// Appends bytes to a file's record through its buffer, writing the buffer out whenever it fills,
// as the walk's writing does.
void put_record(Unit &u, const char *bytes, int length);

// Reads `length` characters of `text` as one record. `source_line`, when not 0, is the line of the
// file the text was taken from, for the location in an error report.
void read_internal(const char *text, int length, const Format &format,
                   std::initializer_list<Item> items, int32_t source_line = 0);
// Rewinds a file unit: pending records written out, next read takes the first record. A unit
// number without a unit: nothing; the console: 6403.
void rewind_unit(int unit);
// The line number of the record last begun on a file unit (0 when none or no such unit).
int32_t record_line(int unit);

// Ends the run with the plain stop "Stop - Program terminated." or with `text`, exit status 0
// (or the status set by set_stop_status). Closes every unit. A run that would end with 0 while a
// numeric field was written as asterisks (note_overflow) ends with 3, after the overflow note on
// standard error.
[[noreturn]] void stop_run();
[[noreturn]] void stop_run(const char *text, int length);
// Exit status of the next stop_run (a stop text of a failed check ends with 2).
void set_stop_status(int status);
// The error end: report on standard error, close every unit, exit status 1.
[[noreturn]] void fail_run(int code, const char *statement_name, const char *unit_name);
// The error end for the running statement: its name, its unit and, for a field of a text-file
// record, the place of the field.
[[noreturn]] void fail_statement(int code);
// Closes every unit: written records reach their files, scratch files are deleted, an open console
// line is ended. Called by the end of the run; returns the code of a failed write-out, or 0.
int close_all_units();

// Unit table, for the opening.
Unit *find_unit(int number);
extern Unit *const file_units; // the table's slots; unit n is usually in slot n - 1
// The unit in slot `slot` (0 to max_file_units - 1), or nullptr for a free slot.
Unit *unit_in_slot(int slot);
// Closes one file unit as the end of the run does (pending records written out, a scratch file
// deleted) and frees its slot. Returns the code of a failed write-out or close, or 0.
int close_unit(Unit &unit);
// Connects `number` to an open handle as a text file; nullptr when no slot is free.
Unit *connect_text_unit(int number, const char *name, int name_length, int fd, AccessMode access,
                        bool scratch);
// The same with the handle's facts already taken by the caller.
Unit *connect_text_unit(int number, const char *name, int name_length, int fd, AccessMode access,
                        bool scratch, const platform::FileInfo &info);
// Connects `number` to the console (reads standard input with unit 5, writes standard output
// with unit 6); `name` is the device name used.
Unit *connect_console_alias(int number, const char *name, int name_length);
// Connects `number` to a console-like device on one handle (the error output).
Unit *connect_device_unit(int number, const char *name, int name_length, int fd);
// Name under which a unit is connected, for error reports and the dialogue.
const char *unit_name(const Unit &unit);

// ---- Record primitives for the format walk and the numeric fields --------------------------

inline constexpr int line_end_mark = -1;

int next_char_slow(Unit &unit);
// The running statement's unit, its one record: set when a statement begins (the record
// primitives act on it, an error report names it) and kept until the next one begins.
extern Unit *running_unit;

// Next character of the running read record, moving past it; line_end_mark at its CR or LF (and
// stays there); a blank beyond an internal record.
inline int next_char() {
  Unit &u = *running_unit;
  if (u.pos > u.last) return next_char_slow(u);
  const unsigned char c = static_cast<unsigned char>(u.buffer[u.pos]);
  if (c == '\n' || c == '\r') return line_end_mark;
  ++u.pos;
  return c;
}

// The next `width` bytes of the running read record's buffer when that many are there, else
// nullptr. They may include the line end: the caller stops at a CR or LF itself.
inline const char *bytes_in_buffer(int width) {
  const Unit &u = *running_unit;
  return u.last - u.pos + 1 < width ? nullptr : u.buffer + u.pos;
}
// The next `width` characters of the running read record when all of them stand in the buffer
// before the record's line end, else nullptr (the caller then takes them with next_char()).
// skip_chars() then moves past them.
inline const char *chars_in_buffer(int width) {
  const char *p = bytes_in_buffer(width);
  if (p == nullptr) return nullptr;
  bool line_end = false; // no early exit: the loop is one vector pass over a short field
  for (int i = 0; i < width; ++i) line_end |= (p[i] == '\n') | (p[i] == '\r');
  return line_end ? nullptr : p;
}
inline void skip_chars(int width) { running_unit->pos += width; }

// A numeric field of the record being written on `unit` was written as asterisks, in columns
// first to last: counted, the first one kept, for the overflow note at the end of the run. A
// scratch file's fields are not counted: their asterisks are read back, which ends the run.
[[gnu::cold]] void note_overflow(const Unit &unit, int first_column, int last_column);
// The same for the running write statement's record, on the unit the statement names: a unit
// connected to a device name of the console counts its own records, not the console's.
[[gnu::cold]] void note_written_overflow(int first_column, int last_column);

// Appends characters to the running write record.
void put_chars_slow(const char *chars, int count);
inline void put_chars(const char *chars, int count) {
  Unit &u = *running_unit;
  if (u.capacity - u.pos < count) return put_chars_slow(chars, count);
  __builtin_memcpy(u.buffer + u.pos, chars, static_cast<unsigned long>(count));
  u.pos += count;
  u.dirty = true;
}
void put_blanks(int count);
// Ends the running record: a read moves to the next record, a write completes its record.
void end_record();

} // namespace rux

// The statements' inline bodies: a record goes by its format's plan where it can.
#include "records/record_plans.h"
