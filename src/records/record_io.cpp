// Units, the console, text-file records through fixed buffers, internal records, rewinding, and
// the two ends of the run with their console and error-report bytes.
#include "records/record_io.h"

#include "platform/platform.h"
#include "platform/signals.h"
#include "records/error_table.h"
#include "records/text_helpers.h"

#include <cstring>
#include <new>

namespace rux {

namespace pf = platform;

namespace {

constexpr char crlf[] = "\r\n";
constexpr char plain_stop[] = "Stop - Program terminated.";

// The running statement: what an error report names. Its unit, which the record primitives act
// on, is running_unit.
struct Statement {
  const char *name = "";
  FormatWalk walk;
  bool want_end = false;
  bool hit_end = false;
  int32_t source_line = 0; // internal records: the file line they came from
  Unit *named = nullptr;   // a write: the unit it names, whose records it counts
};

// The numeric fields of a run's files that were written as asterisks, and where the first is.
struct Overflow {
  int64_t count = 0;
  int32_t record = 0;
  int first_column = 0;
  int last_column = 0;
};

// Everything a run owns; replaced whole at the start of each run so no state leaks between runs.
struct RecordLayer {
  RunSetup setup;
  Unit console_in;
  Unit console_out;
  Unit *console_input = nullptr;
  Unit *console_output = nullptr;
  char console_in_buffer[console_buffer_size];
  char console_out_buffer[console_buffer_size];
  Unit files[max_file_units];
  Unit internal;
  Statement running;
  int stop_status = 0;
  Overflow overflow;
};

RecordLayer layer;
// The file units' buffers: no state of a run (a unit's position says what they hold), so they are
// kept out of the layer that is cleared at each start. Each has room before it for the first part
// of a record that runs past the buffer's end (gather_record).
char file_buffers[max_file_units][carry_room + text_buffer_size];

void console_write(int fd, const char *bytes, int64_t n) {
  // The console is no data: a closed or full console must not stop the closing of the files.
  if (n > 0) (void)pf::write_all(fd, bytes, n);
}

void init_console(Unit &u, int in_fd, int out_fd, char *buffer, bool input_is_terminal) {
  u = Unit{};
  u.number = 6;
  u.kind = UnitKind::console;
  std::memcpy(u.name, "CON", 4);
  u.in_fd = in_fd;
  u.out_fd = out_fd;
  u.buffer = buffer;
  u.capacity = console_buffer_size;
  u.is_terminal = input_is_terminal;
}

Statement &begin_statement(Unit *u, const char *name) {
  Statement &s = layer.running;
  running_unit = u;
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
  Unit *u = number == 5   ? layer.console_input
            : number == 6 ? layer.console_output
                          : find_unit(number);
  if (u == nullptr) fail_run(code_open_failed, statement, "UNKNOWN");
  return u;
}

// The unit a statement on a named unit works on: console aliases by direction.
Unit *statement_unit(Unit *named, bool writing) {
  if (!named->console_alias) return named;
  return writing ? layer.console_output : layer.console_input;
}

int write_error_code(const Unit &u, pf::IoError e) {
  if (e == pf::IoError::disk_full) return code_disk_full;
  if (e == pf::IoError::access_denied || u.access == AccessMode::read) return code_write_refused;
  return code_write_failed;
}

// Writes out a text file's buffer; the buffer is emptied whatever the outcome, so a failed
// write-out is never tried again. Returns the error code, or 0.
int flush_text_buffer(Unit &u) {
  const int n = u.pos;
  u.pos = 0;
  u.dirty = false;
  if (n == 0) return 0;
  const pf::IoResult r = pf::write_all(u.out_fd, u.buffer, n);
  u.file_offset += r.count > 0 ? r.count : 0;
  if (r.error != pf::IoError::none) return write_error_code(u, r.error);
  return 0;
}

void write_out(Unit &u) {
  if (const int code = flush_text_buffer(u)) fail_statement(code);
}

// Shows a console buffer: the control character picks the line break before the text.
void show_console(Unit &u) {
  char out[8 + console_buffer_size];
  int n = 0;
  int from = 0;
  if (!u.no_advance && u.pos > 0) {
    const char c = u.buffer[0];
    from = 1;
    if (c == '0') {
      if (u.line_open) {
        std::memcpy(out, "\r\n\r\n", 4);
        n = 4;
      } else {
        std::memcpy(out, crlf, 2);
        n = 2;
      }
    } else if (c == '1') {
      std::memcpy(out, "\r\n\f\b \r", 6);
      n = 6;
    } else if (c == '+') {
      out[n++] = '\r';
    } else if (u.line_open) {
      std::memcpy(out, crlf, 2);
      n = 2;
    }
  }
  std::memcpy(out + n, u.buffer + from, static_cast<size_t>(u.pos - from));
  n += u.pos - from;
  console_write(u.out_fd, out, n);
  u.no_advance = true;
  u.pos = 0;
  u.dirty = false;
}

int trailing_tail_bytes(const char *b, int n) {
  int t = 0;
  while (t < n && (b[n - 1 - t] == 0x1A || b[n - 1 - t] == 0x00)) ++t;
  return t;
}

// Finds a regular file's data end before a closing run of Ctrl-Z and NUL bytes; false when a
// read failed.
bool find_data_end(Unit &u, int64_t &data_end) {
  pf::FileInfo info;
  if (!pf::file_info(u.in_fd, info)) {
    data_end = 0;
    return true;
  }
  int64_t end = info.size;
  char block[text_buffer_size];
  while (end > 0) {
    const int want = end < text_buffer_size ? static_cast<int>(end) : text_buffer_size;
    const pf::IoResult r = pf::read_at(u.in_fd, block, want, end - want);
    if (r.error != pf::IoError::none) return false;
    if (r.count < want) break; // the file shrank; read what is there
    const int t = trailing_tail_bytes(block, want);
    end -= t;
    if (t < want) break;
  }
  data_end = end;
  return true;
}

bool console_chunk_is_end(const Unit &u, const char *b, int n) {
  if (u.kind != UnitKind::console) return false;
  // A line typed with Ctrl-Z as its last character, ended by CR LF or by a plain LF.
  if (n >= 3 && b[n - 3] == 0x1A) return true;
  return n >= 2 && b[n - 2] == 0x1A && b[n - 1] == '\n';
}

// Reads the next chunk of a file or the console into the buffer; false at the end of the file.
// A missing line end after the last record is delivered as an LF of its own. A failed read ends
// the run with 6500; with `defer`, a regular file's failed read instead returns false and leaves
// the failure for the next fill, so that it is reported where the walk would have met it.
bool fill_buffer(Unit &u, bool defer = false) {
  int delivered = 0;
  if (u.regular) {
    if (u.read_failed) fail_statement(code_read_failed);
    if (u.data_end < 0 || u.file_offset < u.data_end) {
      const pf::IoResult r = pf::read_some(u.in_fd, u.buffer, u.capacity);
      bool failed = r.error != pf::IoError::none;
      if (!failed) {
        delivered = static_cast<int>(r.count);
        u.file_offset += r.count;
        // Only a chunk that ends in Ctrl-Z or NUL bytes can hold the file's tail: then find
        // where the data end, once per reading pass.
        if (u.data_end < 0 && delivered > 0 &&
            (u.buffer[delivered - 1] == 0x1A || u.buffer[delivered - 1] == 0x00))
          failed = !find_data_end(u, u.data_end);
      }
      if (failed) {
        if (!defer) fail_statement(code_read_failed);
        u.read_failed = true;
        return false;
      }
      if (u.data_end >= 0 && u.file_offset > u.data_end) {
        const int64_t over = u.file_offset - u.data_end;
        delivered = over >= delivered ? 0 : delivered - static_cast<int>(over);
      }
    }
  } else {
    int h = u.held;
    if (h > 0) std::memmove(u.buffer, u.buffer + u.last + 1, static_cast<size_t>(h));
    u.held = 0;
    for (;;) {
      const pf::IoResult r = pf::read_some(u.in_fd, u.buffer + h, u.capacity - h);
      if (r.error != pf::IoError::none) fail_statement(code_read_failed);
      if (r.count == 0) break; // held Ctrl-Z and NUL bytes reached the end: not data
      const int n = static_cast<int>(r.count);
      if (u.kind == UnitKind::console && u.is_terminal && n == u.capacity &&
          u.buffer[n - 1] != '\n') {
        pf::drop_rest_of_line(u.in_fd); // the rest of the typed line was the reply, not a command
        fail_statement(code_console_line_too_long);
      }
      const int total = h + n;
      int t = trailing_tail_bytes(u.buffer, total);
      if (t < total || total == u.capacity) {
        if (t == total) t = 0; // a run filling the whole buffer is delivered as data
        // A typed line ending in Ctrl-Z is the console's end; looked for in the data only, so
        // a Ctrl-Z tail held back above never hides the lines before it.
        if (console_chunk_is_end(u, u.buffer, total - t)) break;
        delivered = total - t;
        u.held = t;
        break;
      }
      h = total;
    }
  }
  if (delivered == 0) {
    if (u.record_pending) {
      u.buffer[0] = '\n';
      u.pos = 0;
      u.last = 0;
      u.held = 0;
      u.record_pending = false;
      return true;
    }
    u.pos = 0;
    u.last = -1;
    u.at_end = true;
    return false;
  }
  u.pos = 0;
  u.last = delivered - 1;
  u.record_pending = u.buffer[u.last] != '\n';
  return true;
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
    if (layer.running.walk.filled == 0 && u.pos == 0) {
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

// Cuts a text file where its next record will go, before the first record after an opening,
// a read or a rewind.
void prepare_text_write(Unit &u) {
  if (u.line_open) return;
  if (u.regular) {
    int64_t at = u.file_offset;
    if (u.last >= u.pos) at -= u.last - u.pos + 1 + u.held;
    // A fresh file has nothing behind its start: cutting it would only cost the file system.
    pf::FileInfo info;
    // A connection for reading only is refused by the cut, at its first record, as it must be.
    const bool something_after =
        u.access == AccessMode::read || !pf::file_info(u.out_fd, info) || info.size > at;
    pf::IoError e = pf::IoError::none;
    if (at != u.file_offset && pf::seek_to(u.out_fd, at).error != pf::IoError::none)
      e = pf::IoError::other;
    if (e == pf::IoError::none && something_after) e = pf::cut_file(u.out_fd, at);
    if (e != pf::IoError::none) fail_statement(write_error_code(u, e));
    u.file_offset = at;
    u.data_end = -1;
  }
  u.pos = 0;
  u.last = -1;
  u.held = 0;
  u.line_open = true;
}

void run_items(Statement &s, const Item *items, int count) {
  for (int i = 0; i < count; ++i) edit_item(s.walk, items[i]);
  finish_format(s.walk);
}

void write_report(int code, const char *statement, const char *unit, const char *location) {
  char out[512];
  int n = 0;
  auto add = [&](const char *text) {
    const size_t len = std::strlen(text);
    const size_t room = sizeof out - static_cast<size_t>(n);
    const size_t k = len < room ? len : room;
    std::memcpy(out + n, text, k);
    n += static_cast<int>(k);
  };
  char digits[integer_text_room + 4 + 1];
  digits[integer_text(code, 4, digits)] = '\0';
  const char *message = error_message(code);
  add(crlf);
  add("run-time error F");
  add(digits);
  add(": ");
  add(statement);
  add("(");
  add(unit);
  if (message[0] != '\0') {
    add(")\r\n- ");
    add(message);
    add(location);
  } else {
    add(")");
  }
  add(crlf);
  console_write(layer.setup.error_fd, out, n);
}

// The overflow note: "<text>: <count> (the first in record <r>, columns <a>-<b>)", CR LF.
void write_overflow_note() {
  const Overflow &o = layer.overflow;
  char out[256];
  int n = 0;
  auto add = [&](const char *text) {
    while (*text != '\0' && n < static_cast<int>(sizeof out) - 2) out[n++] = *text++;
  };
  auto add_number = [&](int64_t v) {
    char digits[integer_text_room + 1 + 1];
    digits[integer_text(v, 1, digits)] = '\0';
    add(digits);
  };
  add(overflow_note);
  add(": ");
  add_number(o.count);
  add(" (the first in record ");
  add_number(o.record);
  add(", columns ");
  add_number(o.first_column);
  add("-");
  add_number(o.last_column);
  add(")");
  add(crlf);
  console_write(layer.setup.error_fd, out, n);
}

[[noreturn]] void end_run(int status) {
  if (close_all_units() != 0) status = 1;
  // Only a run that ends as a success is told apart: any other end already says the target file
  // is incomplete.
  if (status == 0 && layer.overflow.count > 0) {
    write_overflow_note();
    status = 3;
  }
  if (layer.setup.exit_process) pf::exit_process(status);
  throw RunEnded{status};
}

void format_location(char *out, int size, int32_t line, int first, int last) {
  // " (line L, columns A-B)"
  char tmp[64];
  int n = 0;
  auto put_text = [&](const char *t) {
    while (*t && n < 63) tmp[n++] = *t++;
  };
  auto put_number = [&](int64_t v) {
    char digits[integer_text_room + 1];
    const int k = integer_text(v, 1, digits);
    for (int i = 0; i < k && n < 63; ++i) tmp[n++] = digits[i];
  };
  put_text(" (line ");
  put_number(line);
  if (first == last) {
    put_text(", column ");
    put_number(first);
  } else {
    put_text(", columns ");
    put_number(first);
    put_text("-");
    put_number(last);
  }
  put_text(")");
  tmp[n] = '\0';
  std::memcpy(out, tmp, static_cast<size_t>(n + 1 < size ? n + 1 : size));
  out[size - 1] = '\0';
}

} // namespace

Unit *running_unit = nullptr;
Unit *const file_units = layer.files;

void start_record_layer(const RunSetup &setup) {
  layer.~RecordLayer();
  new (&layer) RecordLayer{};
  layer.setup = setup;
  const bool input_is_terminal = setup.input_fd >= 0 && pf::is_terminal(setup.input_fd);
  const bool single = input_is_terminal && pf::is_terminal(setup.output_fd);
  init_console(layer.console_in, setup.input_fd, setup.output_fd, layer.console_in_buffer,
               input_is_terminal);
  layer.console_in.number = 5;
  layer.console_input = &layer.console_in;
  if (single) {
    layer.console_output = &layer.console_in;
  } else {
    init_console(layer.console_out, setup.input_fd, setup.output_fd, layer.console_out_buffer,
                 false);
    layer.console_output = &layer.console_out;
  }
  layer.internal.kind = UnitKind::internal_record;
  std::memcpy(layer.internal.name, "internal", 9);
  running_unit = layer.console_output;
}

const RunSetup &run_setup() { return layer.setup; }

Unit *start_read(int unit, bool want_end) {
  Unit *u = statement_unit(named_unit(unit, "READ"), false);
  Statement &s = begin_statement(u, "READ");
  s.want_end = want_end;
  if (u->at_end) fail_statement(code_after_end);
  if (u->kind == UnitKind::console && u->line_open) {
    if (!u->no_advance) console_write(u->out_fd, crlf, 2);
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
  Statement &s = layer.running;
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
  Statement &s = layer.running;
  const bool console = u.kind == UnitKind::console;
  start_format(s.walk, format, true, console);
  ++s.named->line_number;
  run_items(s, items, count);
  finish_write_record(u);
  if (console && s.walk.cursor.dollar_met) u.no_advance = true;
}

void read_internal(const char *text, int length, const Format &format,
                   std::initializer_list<Item> items, int32_t source_line) {
  Unit &u = layer.internal;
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
  Unit *u = unit == 5 ? layer.console_input : unit == 6 ? layer.console_output : find_unit(unit);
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
    if (pf::seek_to(u->in_fd, 0).error == pf::IoError::none) {
      u->file_offset = 0;
      u->data_end = -1;
    } else if (u->regular) {
      fail_statement(code_read_failed);
    }
  }
}

void put_record(Unit &u, const char *bytes, int length) {
  running_unit = &u;
  put_chars(bytes, length);
}

int32_t record_line(int unit) {
  const Unit *u = find_unit(unit);
  return u == nullptr ? 0 : u->line_number;
}

void set_stop_status(int status) { layer.stop_status = status; }

void note_overflow(const Unit &unit, int first_column, int last_column) {
  if (unit.scratch) return;
  Overflow &o = layer.overflow;
  if (o.count++ == 0) o = {1, unit.line_number, first_column, last_column};
}

void note_written_overflow(int first_column, int last_column) {
  note_overflow(*layer.running.named, first_column, last_column);
}

void stop_run() { stop_run(plain_stop, static_cast<int>(sizeof plain_stop - 1)); }

void stop_run(const char *text, int length) {
  // The files' last records are written out before the stop text, so that a failed write-out is
  // reported instead of a stop that looks like success.
  for (Unit &u : layer.files) {
    if (u.kind != UnitKind::text_file || u.scratch || !u.line_open || !u.dirty) continue;
    if (const int code = flush_text_buffer(u)) fail_run(code, "CLOSE", u.name);
  }
  Unit &out = *layer.console_output;
  if (out.line_open) console_write(out.out_fd, crlf, 2);
  char line[256];
  if (length <= static_cast<int>(sizeof line) - 2) {
    std::memcpy(line, text, static_cast<size_t>(length));
    std::memcpy(line + length, crlf, 2);
    console_write(out.out_fd, line, length + 2);
  } else {
    console_write(out.out_fd, text, length);
    console_write(out.out_fd, crlf, 2);
  }
  end_run(layer.stop_status);
}

void fail_run(int code, const char *statement_name, const char *unit_name) {
  write_report(code, statement_name, unit_name, "");
  end_run(1);
}

void fail_statement(int code) {
  const Statement &s = layer.running;
  const Unit *u = running_unit;
  char location[64] = "";
  // The place helps only in a file the user keeps: a scratch file is gone when the report is read.
  const bool in_file = (u->kind == UnitKind::text_file && !u->scratch) ||
                       (u->kind == UnitKind::internal_record && s.source_line > 0);
  if (in_file && s.walk.field_first > 0 && u->line_number > 0)
    format_location(location, sizeof location, u->line_number, s.walk.field_first,
                    s.walk.field_last);
  write_report(code, s.name, unit_name(*u), location);
  end_run(1);
}

int close_unit(Unit &u) {
  if (u.console_alias) {
    u = Unit{};
    return 0;
  }
  int code = 0;
  if (u.line_open) {
    if (u.kind == UnitKind::console)
      console_write(u.out_fd, crlf, 2);
    else if (!u.scratch && u.dirty)
      code = flush_text_buffer(u);
  }
  if (u.kind == UnitKind::text_file) {
    const pf::IoError e = pf::close_file(u.in_fd);
    if (e != pf::IoError::none && code == 0 && !u.scratch && u.access != AccessMode::read)
      code = write_error_code(u, e);
    if (u.scratch) {
      (void)pf::delete_file(u.name);
      pf::forget_scratch_path(u.name);
    }
  }
  u = Unit{};
  return code;
}

int close_all_units() {
  int failure = 0;
  for (Unit &u : layer.files) {
    if (u.kind == UnitKind::none) continue;
    char name[max_name_length + 1];
    std::memcpy(name, u.name, sizeof name);
    if (const int code = close_unit(u)) {
      write_report(code, "CLOSE", name, "");
      failure = code;
    }
  }
  Unit &out = *layer.console_output;
  if (out.line_open) {
    console_write(out.out_fd, crlf, 2);
    out.line_open = false;
  }
  return failure;
}

Unit *unit_in_slot(int slot) {
  if (slot < 0 || slot >= max_file_units || layer.files[slot].kind == UnitKind::none)
    return nullptr;
  return &layer.files[slot];
}

Unit *find_unit(int number) {
  // Units are connected into the first free slots, so unit n usually sits in slot n - 1; a number
  // is connected once at most, so the guess, where it holds, is the unit.
  if (number >= 1 && number <= max_file_units) {
    Unit &guess = layer.files[number - 1];
    if (guess.kind != UnitKind::none && guess.number == number) return &guess;
  }
  for (Unit &u : layer.files)
    if (u.kind != UnitKind::none && u.number == number) return &u;
  return nullptr;
}

namespace {
Unit *free_slot(int number, const char *name, int name_length) {
  for (int i = 0; i < max_file_units; ++i) {
    Unit &u = layer.files[i];
    if (u.kind != UnitKind::none) continue;
    u = Unit{};
    u.number = static_cast<int16_t>(number);
    const int n = name_length < max_name_length ? name_length : max_name_length;
    std::memcpy(u.name, name, static_cast<size_t>(n));
    u.name[n] = '\0';
    u.buffer = file_buffers[i] + carry_room;
    u.capacity = text_buffer_size;
    return &u;
  }
  return nullptr;
}
} // namespace

Unit *connect_text_unit(int number, const char *name, int name_length, int fd, AccessMode access,
                        bool scratch) {
  pf::FileInfo info;
  if (!pf::file_info(fd, info)) info = pf::FileInfo{};
  return connect_text_unit(number, name, name_length, fd, access, scratch, info);
}

Unit *connect_text_unit(int number, const char *name, int name_length, int fd, AccessMode access,
                        bool scratch, const pf::FileInfo &info) {
  Unit *u = free_slot(number, name, name_length);
  if (u == nullptr) return nullptr;
  u->kind = UnitKind::text_file;
  u->in_fd = fd;
  u->out_fd = fd;
  u->access = access;
  u->scratch = scratch;
  u->by_plan = !layer.setup.walk_only;
  u->regular = info.regular;
  u->device = info.device;
  u->inode = info.inode;
  return u;
}

Unit *connect_console_alias(int number, const char *name, int name_length) {
  Unit *u = free_slot(number, name, name_length);
  if (u == nullptr) return nullptr;
  u->kind = UnitKind::console;
  u->console_alias = true;
  return u;
}

Unit *connect_device_unit(int number, const char *name, int name_length, int fd) {
  Unit *u = free_slot(number, name, name_length);
  if (u == nullptr) return nullptr;
  u->kind = UnitKind::console;
  u->in_fd = fd;
  u->out_fd = fd;
  u->capacity = console_buffer_size;
  return u;
}

const char *unit_name(const Unit &unit) { return unit.name; }

int next_char_slow(Unit &u) {
  if (u.kind == UnitKind::internal_record) return ' ';
  if (layer.running.hit_end) return line_end_mark;
  if (!fill_buffer(u)) {
    if (layer.running.want_end) {
      layer.running.hit_end = true;
      return line_end_mark;
    }
    fail_statement(code_end_of_file);
  }
  return next_char();
}

void put_chars_slow(const char *chars, int count) {
  Unit &u = *running_unit;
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
  Statement &s = layer.running;
  Unit &u = *running_unit;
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
