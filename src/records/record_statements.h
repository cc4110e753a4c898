// The statements on units (read, write, read of an internal record, rewind), their steps, and the
// record primitives through which the format walk and the numeric fields take and put characters.
#pragma once

#include "records/format.h"
#include "records/numeric/numeric_fields.h"
#include "records/unit_table.h"

#include <cstdint>
#include <initializer_list>

namespace rux {

enum class ReadStatus : uint8_t { ok, end_of_file };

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

// Statements. Each consumes whole records of its unit (a read leaves the unit at the record
// after the one read). A read returns end_of_file only when want_end is set; otherwise the end of
// the file ends the run with 6501. Every failure ends the run (fail_run). A record of a text file
// whose format has a plan is done by the plan where it can be, else by the walk. The bodies are
// inline in record_plans.h, which record_io.h brings in, so that a statement with a fixed format
// and fixed items is compiled for them.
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

// ---- Record primitives for the format walk ---------------------------------------------------

int next_char_slow(Unit &unit);

// Next character of the running read record, moving past it; line_end_mark at its CR or LF (and
// stays there); a blank beyond an internal record.
inline int next_char() {
  Unit &u = *running_units->running;
  if (u.pos > u.last) return next_char_slow(u);
  const unsigned char c = static_cast<unsigned char>(u.buffer[u.pos]);
  if (c == '\n' || c == '\r') return line_end_mark;
  ++u.pos;
  return c;
}

// The next `width` bytes of the running read record's buffer when that many are there, else
// nullptr. They may include the line end: the caller stops at a CR or LF itself.
inline const char *bytes_in_buffer(int width) {
  const Unit &u = *running_units->running;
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
inline void skip_chars(int width) { running_units->running->pos += width; }

// Reads one F(width).(decimals) field of the running read record into item. Returns the record
// positions consumed. A malformed or too large number ends the run through fail_statement() with
// 6102, 6103 or 6104; nothing is stored then.
int read_real_field(int width, int decimals, float &item);

// Appends characters to the running write record.
void put_chars_slow(const char *chars, int count);
inline void put_chars(const char *chars, int count) {
  Unit &u = *running_units->running;
  if (u.capacity - u.pos < count) return put_chars_slow(chars, count);
  __builtin_memcpy(u.buffer + u.pos, chars, static_cast<unsigned long>(count));
  u.pos += count;
  u.dirty = true;
}
void put_blanks(int count);
// Ends the running record: a read moves to the next record, a write completes its record.
void end_record();

} // namespace rux
