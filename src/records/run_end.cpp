// The end of the run: the stop texts on the console, the error report and the overflow note on
// standard error, every unit closed, and the exit status.
#include "records/run_end.h"

#include "platform/platform.h"
#include "records/error_table.h"
#include "records/record_layer.h"
#include "records/text_helpers.h"
#include "records/unit_buffers.h"

#include <cstring>

namespace rux {

namespace pf = platform;

namespace {

constexpr char plain_stop[] = "Stop - Program terminated.";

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
  console_write(layer().setup.error_handle, layer().setup.errors, out, n);
}

// The overflow note: "<text>: <count> (the first in record <r>, columns <a>-<b>)", CR LF.
void write_overflow_note() {
  const Overflow &o = layer().overflow;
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
  console_write(layer().setup.error_handle, layer().setup.errors, out, n);
}

[[noreturn]] void end_run(int status) {
  if (close_all_units() != 0) status = 1;
  // Only a run that ends as a success is told apart: any other end already says the target file
  // is incomplete.
  if (status == 0 && layer().overflow.count > 0) {
    write_overflow_note();
    status = 3;
  }
  if (layer().setup.exit_process) pf::exit_process(status);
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

void set_stop_status(int status) { layer().stop_status = status; }

void note_overflow(const Unit &unit, int first_column, int last_column) {
  if (unit.scratch) return;
  Overflow &o = layer().overflow;
  if (o.count++ == 0) o = {1, unit.line_number, first_column, last_column};
}

void note_written_overflow(int first_column, int last_column) {
  note_overflow(*layer().statement.named, first_column, last_column);
}

void stop_run() { stop_run(plain_stop, static_cast<int>(sizeof plain_stop - 1)); }

void stop_run(const char *text, int length) {
  // The files' last records are written out before the stop text, so that a failed write-out is
  // reported instead of a stop that looks like success.
  for (Unit &u : layer().files) {
    if (u.kind != UnitKind::text_file || u.scratch || !u.line_open || !u.dirty) continue;
    if (const int code = flush_text_buffer(u)) fail_run(code, "CLOSE", u.name);
  }
  Unit &out = *layer().console_output;
  if (out.line_open) console_write(out.out_handle, out.out_memory, crlf, 2);
  char line[256];
  if (length <= static_cast<int>(sizeof line) - 2) {
    std::memcpy(line, text, static_cast<size_t>(length));
    std::memcpy(line + length, crlf, 2);
    console_write(out.out_handle, out.out_memory, line, length + 2);
  } else {
    console_write(out.out_handle, out.out_memory, text, length);
    console_write(out.out_handle, out.out_memory, crlf, 2);
  }
  end_run(layer().stop_status);
}

void stop_check(const char *text) {
  set_stop_status(2);
  stop_run(text, static_cast<int>(std::strlen(text)));
}

void fail_run(int code, const char *statement_name, const char *unit_name) {
  write_report(code, statement_name, unit_name, "");
  end_run(1);
}

void fail_statement(int code) {
  const Statement &s = layer().statement;
  const Unit *u = running_units->running;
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

int close_all_units() {
  int failure = 0;
  for (Unit &u : layer().files) {
    if (u.kind == UnitKind::none) continue;
    char name[max_name_length + 1];
    std::memcpy(name, u.name, sizeof name);
    if (const int code = close_unit(u)) {
      write_report(code, "CLOSE", name, "");
      failure = code;
    }
  }
  Unit &out = *layer().console_output;
  if (out.line_open) {
    console_write(out.out_handle, out.out_memory, crlf, 2);
    out.line_open = false;
  }
  return failure;
}

} // namespace rux
