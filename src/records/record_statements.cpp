// The statements on units and the record primitives: a read or write begun on its unit, its
// record walked through its format or handed to the plans, internal records, rewinding, and the
// characters the walk and the numeric fields take and put.
#include "records/record_statements.h"

#include "platform/platform.h"
#include "records/error_table.h"
#include "records/record_layer.h"
#include "records/run_end.h"
#include "records/unit_buffers.h"

#include <cstring>

namespace rux {

namespace pf = platform;

namespace {

Statement &begin_statement(Unit *u, const char *name) {
  Statement &s = layer().statement;
  running_units->running = u;
  s.name = name;
  s.want_end = false;
  s.hit_end = false;
  s.source_line = 0;
  s.named = u;
  s.walk.field_first = 0; // a report before the walk starts names no field
  return s;
}

// The unit connected as `number`: 5 and 6 the console.
Unit *named_unit(int number, const char *statement) {
  Unit *u = number == 5   ? layer().console_input
            : number == 6 ? layer().console_output
                          : find_unit(number);
  if (u == nullptr) fail_run(code_open_failed, statement, "UNKNOWN");
  return u;
}

// The unit a statement on a named unit works on: console aliases by direction.
Unit *statement_unit(Unit *named, bool writing) {
  if (!named->console_alias) return named;
  return writing ? layer().console_output : layer().console_input;
}

// Passes over the rest of the current read record, its LF included.
void finish_read_record(Unit &u) {
  u.line_open = false;
  if (u.kind == UnitKind::internal_record) return;
  if (u.kind == UnitKind::console && u.is_terminal) {
    u.pos = 0;
    u.last = -1;
    return;
  }
  for (;;) {
    if (u.pos > u.last && !fill_buffer(u)) return;
    const void *lf = std::memchr(u.buffer + u.pos, '\n', static_cast<size_t>(u.last - u.pos + 1));
    if (lf != nullptr) {
      u.pos = static_cast<int>(static_cast<const char *>(lf) - u.buffer) + 1;
      return;
    }
    u.pos = u.last + 1;
  }
}

void finish_write_record(Unit &u) {
  if (u.kind == UnitKind::console) {
    if (layer().statement.walk.filled == 0 && u.pos == 0) {
      u.buffer[0] = ' ';
      u.pos = 1;
    }
    show_console(u);
    u.line_open = true;
    u.no_advance = false;
    return;
  }
  put_chars(crlf, 2);
}

void run_items(Statement &s, const Item *items, int count) {
  for (int i = 0; i < count; ++i) edit_item(s.walk, items[i]);
  finish_format(s.walk);
}

} // namespace

Unit *start_read(int unit, bool want_end) {
  Unit *u = statement_unit(named_unit(unit, "READ"), false);
  Statement &s = begin_statement(u, "READ");
  s.want_end = want_end;
  if (u->at_end) fail_statement(code_after_end);
  if (u->kind == UnitKind::console && u->line_open) {
    if (!u->no_advance) console_write(u->out_handle, u->out_memory, crlf, 2);
    u->no_advance = false;
    u->pos = 0;
    u->last = -1;
    u->held = 0;
  }
  if (u->pos > u->last && !fill_buffer(*u)) {
    if (want_end) return nullptr;
    fail_statement(code_end_of_file);
  }
  ++u->line_number;
  return u;
}

bool gather_record(Unit &u) {
  const int part = u.last - u.pos + 1;
  if (!u.regular || part <= 0 || part > carry_room) return false;
  std::memmove(u.buffer - part, u.buffer + u.pos, static_cast<size_t>(part));
  const bool filled = fill_buffer(u, true);
  u.pos = -part;
  // Without new bytes the unit holds just the moved part, as if nothing had been read.
  if (!filled) u.last = -1;
  return filled;
}

Unit &resume_read(Unit &u, bool want_end) {
  Statement &s = begin_statement(&u, "READ");
  s.want_end = want_end;
  return u;
}

ReadStatus read_by_walk(Unit &u, const Format &format, const Item *items, int count) {
  Statement &s = layer().statement;
  start_format(s.walk, format, false, u.kind == UnitKind::console);
  run_items(s, items, count);
  finish_read_record(u);
  return s.hit_end ? ReadStatus::end_of_file : ReadStatus::ok;
}

Unit *start_write(int unit) {
  Unit *const named = named_unit(unit, "WRITE");
  Unit *u = statement_unit(named, true);
  begin_statement(u, "WRITE").named = named;
  if (u->at_end) fail_statement(code_after_end);
  if (u->kind != UnitKind::console) prepare_text_write(*u);
  return u;
}

void write_by_walk(Unit &u, const Format &format, const Item *items, int count) {
  Statement &s = layer().statement;
  const bool console = u.kind == UnitKind::console;
  start_format(s.walk, format, true, console);
  ++s.named->line_number;
  run_items(s, items, count);
  finish_write_record(u);
  if (console && s.walk.cursor.dollar_met) u.no_advance = true;
}

void read_internal(const char *text, int length, const Format &format,
                   std::initializer_list<Item> items, int32_t source_line) {
  Unit &u = layer().internal;
  u.buffer = const_cast<char *>(text); // read only: the walk never writes into a read record
  u.capacity = length;
  u.pos = 0;
  u.last = length - 1;
  u.line_number = source_line;
  Statement &s = begin_statement(&u, "READ");
  s.source_line = source_line;
  start_format(s.walk, format, false, false);
  run_items(s, items.begin(), static_cast<int>(items.size()));
}

void rewind_unit(int unit) {
  Unit *u = unit == 5   ? layer().console_input
            : unit == 6 ? layer().console_output
                        : find_unit(unit);
  if (u == nullptr) return;
  begin_statement(u, "REWIND");
  if (u->kind == UnitKind::console || u->console_alias) fail_statement(code_console_rewind);
  u->at_end = false;
  if (u->line_open) {
    if (u->dirty) write_out(*u);
    u->line_open = false;
  }
  u->pos = 0;
  u->last = -1;
  u->held = 0;
  u->record_pending = false;
  u->line_number = 0;
  if (u->kind == UnitKind::text_file) {
    // A pipe cannot go back: it stays at its end, so the next read meets the end again.
    if (u->in_memory != nullptr || pf::seek_to(u->in_handle, 0).error == pf::IoError::none) {
      u->file_offset = 0;
      u->data_end = -1;
    } else if (u->regular) {
      fail_statement(code_read_failed);
    }
  }
}

void put_record(Unit &u, const char *bytes, int length) {
  running_units->running = &u;
  put_chars(bytes, length);
}

int32_t record_line(int unit) {
  const Unit *u = find_unit(unit);
  return u == nullptr ? 0 : u->line_number;
}

int read_real_field(int width, int decimals, float &item) {
  int consumed = 0;
  // A field whose bytes stand whole in the buffer is read in place; the reading stops at a line
  // end inside them as the record's would.
  if (const char *field = bytes_in_buffer(width)) {
    float value = 0;
    if (const int error = read_real_text(field, width, width, decimals, value, consumed))
      fail_statement(error);
    skip_chars(consumed);
    item = value;
    return consumed;
  }
  if (const int error =
          read_real_chars([] { return next_char(); }, width, decimals, item, consumed))
    fail_statement(error);
  return consumed;
}

int next_char_slow(Unit &u) {
  if (u.kind == UnitKind::internal_record) return ' ';
  if (layer().statement.hit_end) return line_end_mark;
  if (!fill_buffer(u)) {
    if (layer().statement.want_end) {
      layer().statement.hit_end = true;
      return line_end_mark;
    }
    fail_statement(code_end_of_file);
  }
  return next_char();
}

void put_chars_slow(const char *chars, int count) {
  Unit &u = *running_units->running;
  while (count > 0) {
    if (u.pos == u.capacity) {
      if (u.kind == UnitKind::console)
        show_console(u);
      else
        write_out(u);
    }
    const int room = u.capacity - u.pos;
    const int n = count < room ? count : room;
    std::memcpy(u.buffer + u.pos, chars, static_cast<size_t>(n));
    u.pos += n;
    u.dirty = true;
    chars += n;
    count -= n;
  }
}

void put_blanks(int count) {
  static const char blanks[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  while (count > 0) {
    const int n = count < 64 ? count : 64;
    put_chars(blanks, n);
    count -= n;
  }
}

void end_record() {
  Statement &s = layer().statement;
  Unit &u = *running_units->running;
  if (s.walk.writing) {
    finish_write_record(u);
    ++s.named->line_number;
    return;
  }
  finish_read_record(u);
  if (u.kind == UnitKind::internal_record) return;
  if (u.pos > u.last && !fill_buffer(u)) {
    if (s.want_end) {
      s.hit_end = true;
      return;
    }
    fail_statement(code_end_of_file);
  }
  ++u.line_number;
}

} // namespace rux
