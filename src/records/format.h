// Formats as fixed data, parsed from their notation at compile time, and the walk that pairs a
// format's descriptors with the items of one transfer.
#pragma once

#include "records/numeric/numeric_fields.h" // max_field_width

#include <cstdint>

namespace rux {

enum class ItemKind : uint8_t { characters, integer, real };

enum class FormatKind : uint8_t {
  character,   // A, Aw (width -1 for A)
  integer,     // Iw
  real,        // Fw.d
  literal,     // 'text'
  skip,        // nX (width = n)
  tab,         // Tc (width = c)
  record_end,  // /
  keep_line,   // $
  group_open,  // r( (repeat = r)
  group_close, // )
  format_end,  // closing parenthesis of the whole format
};

struct FormatItem {
  FormatKind kind = FormatKind::format_end;
  int16_t repeat = 1;
  int16_t width = 0;
  int16_t decimals = 0;
  int16_t text_length = 0;
  const char *text = nullptr; // literal characters, inside the notation
};

inline constexpr int max_format_items = 24;
inline constexpr int max_group_depth = 4;

// A format whose fields all stand at fixed places of one record (no literal, no slash, no $, no A
// without width, no move to the left): its fields in order, each at its offset from the record's
// start. A statement whose items pair with the first fields one to one is done field by field,
// without walking the format, and gives the bytes and values the walk gives.
struct PlanField {
  FormatKind kind = FormatKind::format_end;
  int16_t offset = 0; // column - 1
  int16_t width = 0;
  int16_t decimals = 0;
};

consteval PlanField plan_field(FormatKind kind, int offset, int width, int decimals) {
  return {kind, static_cast<int16_t>(offset), static_cast<int16_t>(width),
          static_cast<int16_t>(decimals)};
}

inline constexpr int max_plan_fields = 16;

struct RecordPlan {
  PlanField fields[max_plan_fields] = {};
  int16_t count = 0; // 0: the format has no plan
};

struct Format {
  FormatItem items[max_format_items] = {};
  int16_t count = 0;
  int16_t reversion_point = -1; // -1: no data descriptor, no reversion
  const char *notation = nullptr;
  RecordPlan plan;
};

// The plan of a parsed format, or an empty plan (count 0) when its fields have no fixed places.
consteval RecordPlan make_plan(const Format &f) {
  RecordPlan p{};
  const RecordPlan none{};
  int column = 1; // next column, from 1
  int end = 0;    // last column of the fields so far
  int next = 0;
  int body_start[max_group_depth] = {};
  int passes_left[max_group_depth] = {};
  int depth = 0;
  for (;;) {
    const FormatItem &it = f.items[next++];
    switch (it.kind) {
    case FormatKind::literal:
    case FormatKind::record_end:
    case FormatKind::keep_line:
      return none;
    case FormatKind::skip:
      column += it.width;
      break;
    case FormatKind::tab:
      column = it.width;
      break;
    case FormatKind::group_open:
      body_start[depth] = next;
      passes_left[depth] = it.repeat;
      ++depth;
      break;
    case FormatKind::group_close:
      if (--passes_left[depth - 1] > 0)
        next = body_start[depth - 1];
      else
        --depth;
      break;
    case FormatKind::character:
    case FormatKind::integer:
    case FormatKind::real:
      if (it.width < 0) return none;
      for (int r = 0; r < it.repeat; ++r) {
        if (column <= end || p.count == max_plan_fields) return none;
        p.fields[p.count++] = plan_field(it.kind, column - 1, it.width, it.decimals);
        column += it.width;
        end = column - 1;
      }
      break;
    case FormatKind::format_end:
      return p;
    }
  }
}

// Parses the notation of the system's formats; a malformed notation fails to compile.
consteval Format parse_format(const char *notation) {
  Format f{};
  f.notation = notation;
  int i = 0;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  auto number = [&](int &at) {
    int n = 0;
    while (is_digit(notation[at])) n = n * 10 + (notation[at++] - '0');
    return n;
  };
  auto add = [&](FormatItem item) {
    if (f.count >= max_format_items) throw "format has too many items";
    f.items[f.count++] = item;
  };
  if (notation[i++] != '(') throw "format must begin with (";
  int depth = 0;
  int last_outer_group = -1;
  bool has_data = false;
  for (;;) {
    while (notation[i] == ',' || notation[i] == ' ') ++i;
    const char c = notation[i];
    if (c == '\0') throw "format is not closed";
    if (c == '\'') {
      const int start = ++i;
      while (notation[i] != '\'') {
        if (notation[i] == '\0') throw "literal is not closed";
        ++i;
      }
      add({FormatKind::literal, 1, 0, 0, static_cast<int16_t>(i - start), notation + start});
      ++i;
      continue;
    }
    if (c == '/') {
      add({FormatKind::record_end});
      ++i;
      continue;
    }
    if (c == '$') {
      add({FormatKind::keep_line});
      ++i;
      continue;
    }
    if (c == ')') {
      ++i;
      if (depth == 0) {
        add({FormatKind::format_end});
        break;
      }
      --depth;
      add({FormatKind::group_close});
      continue;
    }
    int repeat = 1;
    bool counted = false;
    if (is_digit(c)) {
      repeat = number(i);
      counted = true;
    }
    if (counted && repeat == 0) throw "repeat count 0";
    const char d = notation[i];
    if (d == '(') {
      if (depth == 0) last_outer_group = f.count;
      if (++depth > max_group_depth) throw "groups nested too deep";
      add({FormatKind::group_open, static_cast<int16_t>(repeat)});
      ++i;
    } else if (d == 'X') {
      if (!counted) throw "X needs a count";
      add({FormatKind::skip, 1, static_cast<int16_t>(repeat)});
      ++i;
    } else if (d == 'T') {
      if (counted) throw "T takes no repeat count";
      ++i;
      if (!is_digit(notation[i])) throw "T needs a column";
      const int column = number(i);
      if (column < 1) throw "T column must be 1 or more";
      add({FormatKind::tab, 1, static_cast<int16_t>(column)});
    } else if (d == 'A') {
      ++i;
      int w = -1;
      if (is_digit(notation[i])) w = number(i);
      if (w == 0 || w > max_field_width) throw "bad A width";
      add({FormatKind::character, static_cast<int16_t>(repeat), static_cast<int16_t>(w)});
      has_data = true;
    } else if (d == 'I') {
      ++i;
      if (!is_digit(notation[i])) throw "I needs a width";
      const int w = number(i);
      if (w < 1 || w > max_field_width) throw "bad I width";
      add({FormatKind::integer, static_cast<int16_t>(repeat), static_cast<int16_t>(w)});
      has_data = true;
    } else if (d == 'F') {
      ++i;
      if (!is_digit(notation[i])) throw "F needs a width";
      const int w = number(i);
      if (notation[i++] != '.') throw "F needs decimals";
      if (!is_digit(notation[i])) throw "F needs decimals";
      const int dec = number(i);
      if (w < 1 || w > max_field_width || dec >= w) throw "bad F width";
      add({FormatKind::real, static_cast<int16_t>(repeat), static_cast<int16_t>(w),
           static_cast<int16_t>(dec)});
      has_data = true;
    } else {
      throw "unknown descriptor";
    }
  }
  if (depth != 0) throw "group is not closed";
  if (notation[i] != '\0') throw "text after the format";
  if (has_data)
    f.reversion_point = static_cast<int16_t>(last_outer_group >= 0 ? last_outer_group : 0);
  f.plan = make_plan(f);
  return f;
}

// The system's formats.
namespace formats {
inline constexpr Format title_line = parse_format("(1X,A80)");
inline constexpr Format title_record = parse_format("(A80)");
inline constexpr Format cell_line = parse_format("(10X,6F10.4)");
inline constexpr Format space_group_line = parse_format("(10X,2A1)");
inline constexpr Format symmetry_line = parse_format("(A66)");
inline constexpr Format symmetry_matrix = parse_format("(6X,3(4X,3F2.0,F10.7))");
inline constexpr Format atom_line = parse_format("(A5,T10,A8,3F8.5)");
inline constexpr Format atom_record = parse_format("(A4,26X,3F10.6,3F6.5)");
inline constexpr Format header_record = parse_format("(F10.2,5I3,F10.2,3I3,T71,I1)");
inline constexpr Format cell_record = parse_format("(3F10.4,3F10.6)");
inline constexpr Format centring_record = parse_format("(3F10.8)");
inline constexpr Format symmetry_record = parse_format("(3(F15.9,3F3.0))");
inline constexpr Format keyword_head = parse_format("(A6)");
inline constexpr Format premature_end =
    parse_format("(' vorzeitiges Fileende (beim Suchen nach',A7,').')");
inline constexpr Format input_prompt = parse_format("(' Eingabefile [',A,']: ',$)");
inline constexpr Format reply = parse_format("(A)");
inline constexpr Format output_announcement = parse_format("(' Ausgabefile : ',A)");
} // namespace formats

// The state of one transfer's walk through its format, and its record position.
struct GroupState {
  int16_t body_start = 0;
  int16_t passes_left = 0;
};

struct FormatCursor {
  const Format *format = nullptr;
  int next = 0;
  const FormatItem *current = nullptr;
  int repeats_left = 0;
  GroupState groups[max_group_depth] = {};
  int depth = 0;
  bool dollar_met = false;
};

struct FormatWalk {
  FormatCursor cursor;
  int column = 1; // next column to write or read, from 1
  int filled = 0; // characters the record holds (output) or has consumed (input)
  bool writing = false;
  bool console = false;
  int field_first = 0; // columns of the field being read, for error reports
  int field_last = 0;
};

struct Item;

// Starts a transfer at column 1 of a new record.
void start_format(FormatWalk &walk, const Format &format, bool writing, bool console);
// Edits every element of one item: next descriptor, pairing check (6205, 6206, 6207), field.
// Ends the run on a failed pairing or a bad numeric field.
void edit_item(FormatWalk &walk, const Item &item);
// The finishing pass after the last item: literals, positioning, / and $ up to the next data
// descriptor or the end of the format. The caller then ends the record.
void finish_format(FormatWalk &walk);

} // namespace rux
