// The format walk: descriptors paired with items, positioning, character fields, reversion and
// the finishing pass.
#include "records/format.h"

#include "records/error_table.h"
#include "records/numeric/numeric_fields.h"
#include "records/record_statements.h"
#include "records/run_end.h"

#include <cstring>

namespace rux {

namespace {

// Output: the gap up to `column` as blanks, then k characters.
void write_text(FormatWalk &walk, const char *text, int k) {
  if (walk.column > walk.filled + 1) {
    put_blanks(walk.column - walk.filled - 1);
    walk.filled = walk.column - 1;
  }
  // A column left of the record's end cannot be rewritten through the sequential record; no
  // format of the system moves left, so such text is appended.
  if (walk.column <= walk.filled) walk.column = walk.filled + 1;
  put_chars(text, k);
  walk.column += k;
  walk.filled = walk.column - 1;
}

// Input: pass over the characters up to `column`; the line end stops the passing over.
void pass_to_column(FormatWalk &walk) {
  const int gap = walk.column - 1 - walk.filled;
  if (gap > 0 && chars_in_buffer(gap) != nullptr) {
    skip_chars(gap);
    walk.filled += gap;
    return;
  }
  while (walk.filled < walk.column - 1) {
    if (next_char() == line_end_mark) return;
    ++walk.filled;
  }
}

// Input: one character at a time into the variable, by the width rule; blanks where the line end
// cut the field short.
void read_characters(FormatWalk &walk, char *var, int n, int w) {
  pass_to_column(walk);
  if (const char *field = chars_in_buffer(w)) {
    if (w > n) {
      std::memcpy(var, field + (w - n), static_cast<size_t>(n));
    } else {
      std::memcpy(var, field, static_cast<size_t>(w));
      std::memset(var + w, ' ', static_cast<size_t>(n - w));
    }
    skip_chars(w);
    walk.filled += w;
    walk.column += w;
    return;
  }
  int skip = w > n ? w - n : 0;
  int take = w > n ? n : w;
  int got = 0;
  bool ended = false;
  while (skip > 0) {
    if (next_char() == line_end_mark) {
      ended = true;
      break;
    }
    ++walk.filled;
    --skip;
  }
  if (!ended) {
    while (got < take) {
      const int c = next_char();
      if (c == line_end_mark) break;
      var[got++] = static_cast<char>(c);
    }
    walk.filled += got;
  }
  if (got < n) std::memset(var + got, ' ', static_cast<size_t>(n - got));
  walk.column += w;
}

void write_characters(FormatWalk &walk, const char *var, int n, int w) {
  if (w > n) {
    if (walk.column > walk.filled + 1) {
      put_blanks(walk.column - walk.filled - 1);
      walk.filled = walk.column - 1;
    }
    put_blanks(w - n);
    walk.column += w - n;
    walk.filled = walk.column - 1;
    write_text(walk, var, n);
  } else {
    write_text(walk, var, w);
  }
}

void new_record(FormatWalk &walk) {
  end_record();
  walk.column = 1;
  walk.filled = 0;
}

// Returns the data descriptor for the next element, or nullptr: in the finishing pass when the
// pass ends, for an item when the format has no data descriptor at all.
const FormatItem *next_data_descriptor(FormatWalk &walk, bool finishing) {
  FormatCursor &c = walk.cursor;
  if (c.repeats_left > 0) {
    if (finishing) return nullptr;
    --c.repeats_left;
    return c.current;
  }
  const Format &f = *c.format;
  for (;;) {
    const FormatItem &it = f.items[c.next++];
    switch (it.kind) {
    case FormatKind::literal:
      if (!walk.writing) fail_statement(code_literal_in_input);
      write_text(walk, it.text, it.text_length);
      break;
    case FormatKind::skip:
      walk.column += it.width;
      break;
    case FormatKind::tab:
      walk.column = it.width;
      break;
    case FormatKind::record_end:
      new_record(walk);
      break;
    case FormatKind::keep_line:
      if (finishing && walk.writing && walk.console) c.dollar_met = true;
      break;
    case FormatKind::group_open:
      c.groups[c.depth++] = {static_cast<int16_t>(c.next), it.repeat};
      break;
    case FormatKind::group_close: {
      GroupState &g = c.groups[c.depth - 1];
      if (--g.passes_left > 0)
        c.next = g.body_start;
      else
        --c.depth;
      break;
    }
    case FormatKind::character:
    case FormatKind::integer:
    case FormatKind::real:
      if (finishing) {
        --c.next;
        return nullptr;
      }
      c.current = &it;
      c.repeats_left = it.repeat - 1;
      return &it;
    case FormatKind::format_end:
      --c.next;
      if (finishing || f.reversion_point < 0) return nullptr;
      new_record(walk);
      c.next = f.reversion_point;
      c.depth = 0;
      break;
    }
  }
}

[[noreturn]] void fail_pairing(ItemKind kind) {
  switch (kind) {
  case ItemKind::characters:
    fail_statement(code_character_item);
  case ItemKind::integer:
    fail_statement(code_integer_item);
  case ItemKind::real:
    break;
  }
  fail_statement(code_real_item);
}

void edit_real(FormatWalk &walk, const FormatItem &d, float &value) {
  if (walk.writing) {
    char text[max_field_width];
    edit_real_field(value, d.width, d.decimals, text);
    write_text(walk, text, d.width);
    if (d.width > 0 && text[0] == '*')
      note_written_overflow(walk.column - d.width, walk.column - 1);
    return;
  }
  pass_to_column(walk);
  walk.field_first = walk.column;
  walk.field_last = walk.column + d.width - 1;
  const int consumed = read_real_field(d.width, d.decimals, value);
  walk.field_first = walk.field_last = 0;
  walk.column += consumed;
  walk.filled += consumed;
}

void edit_integer(FormatWalk &walk, const FormatItem &d, int32_t value) {
  if (walk.writing) {
    char text[max_field_width];
    edit_integer_field(value, d.width, 1, text);
    write_text(walk, text, d.width);
    if (d.width > 0 && text[0] == '*')
      note_written_overflow(walk.column - d.width, walk.column - 1);
    return;
  }
  // Integers are output items only; an input field for one is passed over.
  walk.column += d.width;
}

// A numeric item under A or Aw: its four bytes as a character variable of length 4.
void edit_bytes(FormatWalk &walk, const FormatItem &d, void *bytes) {
  char var[4];
  std::memcpy(var, bytes, 4);
  const int w = d.width < 0 ? 4 : d.width;
  if (walk.writing) {
    write_characters(walk, var, 4, w);
  } else {
    read_characters(walk, var, 4, w);
    std::memcpy(bytes, var, 4);
  }
}

} // namespace

void start_format(FormatWalk &walk, const Format &format, bool writing, bool console) {
  // Only the fields a walk reads before writing them; the group stack is filled as groups open.
  walk.cursor.format = &format;
  walk.cursor.next = 0;
  walk.cursor.current = nullptr;
  walk.cursor.repeats_left = 0;
  walk.cursor.depth = 0;
  walk.cursor.dollar_met = false;
  walk.column = 1;
  walk.filled = 0;
  walk.field_first = 0;
  walk.field_last = 0;
  walk.writing = writing;
  walk.console = console;
}

void edit_item(FormatWalk &walk, const Item &item) {
  const int elements = item.kind == ItemKind::characters ? 1 : item.count;
  FormatCursor &c = walk.cursor;
  for (int e = 0; e < elements; ++e) {
    // Most elements take a further use of a repeated descriptor: no walk through the format.
    const FormatItem *d = c.current;
    if (c.repeats_left > 0)
      --c.repeats_left;
    else
      d = next_data_descriptor(walk, false);
    if (d == nullptr) fail_pairing(item.kind);
    switch (item.kind) {
    case ItemKind::characters: {
      if (d->kind != FormatKind::character) fail_pairing(item.kind);
      const int w = d->width < 0 ? item.count : d->width;
      if (walk.writing)
        write_characters(walk, item.text, item.count, w);
      else
        read_characters(walk, item.text, item.count, w);
      break;
    }
    case ItemKind::integer: {
      int32_t value = item.integer;
      if (d->kind == FormatKind::integer)
        edit_integer(walk, *d, value);
      else if (d->kind == FormatKind::character)
        edit_bytes(walk, *d, &value);
      else
        fail_pairing(item.kind);
      break;
    }
    case ItemKind::real:
      if (d->kind == FormatKind::real)
        edit_real(walk, *d, item.reals[e]);
      else if (d->kind == FormatKind::character)
        edit_bytes(walk, *d, &item.reals[e]);
      else
        fail_pairing(item.kind);
      break;
    }
  }
}

void finish_format(FormatWalk &walk) { next_data_descriptor(walk, true); }

} // namespace rux
