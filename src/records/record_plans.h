// Records by plan: a record of a text file whose format's fields stand at fixed places is read or
// written field by field at their offsets, without the format walk, and the statements' inline
// bodies that choose between the plan and the walk (declared in record_statements.h; record_io.h
// brings this file in).
//
// Caution for changes here: the plans are fast only because the compiler folds a statement with a
// fixed format and fixed items into straight-line code at its call site (the pairing checks, the
// field places and the compiled F ways become constants). The loops here are unrolled for it, and
// the atom loops, where the time goes, are compiled flat (conversion/atoms.cpp): left to the
// compiler's limits for inlining, one more compiled descriptor was enough to keep the plans out of
// line there, 8 percent more instructions. Code added here can still undo the folding: the plans
// then give the same results, but the instructions per atom grow by up to a third. `ctest
// --preset instructions` counts them against the budget in tests/instructions/.
#pragma once

#include "records/format.h"
#include "records/numeric/compiled_fields.h"
#include "records/record_statements.h"
#include "records/run_end.h"
#include "records/text_helpers.h"
#include "records/unit_table.h"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rux {

// The loops over a statement's items and elements are unrolled, so that at a call site with a
// fixed format and fixed items the pairing checks and the field places fold into constants.
#define RUX_UNROLL _Pragma("GCC unroll 8")

// Offset of the first CR or LF in bytes[0..n), or n: sixteen bytes a step where the machine has
// the instructions for it.
inline int line_end_offset(const char *bytes, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if (mask != 0) return i + std::countr_zero(mask);
  }
  if (i < n && n >= 16) {
    // The last bytes in one step that overlaps the ones already looked at.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + n - 16));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    const unsigned fresh = mask >> (i - (n - 16));
    return fresh != 0 ? i + std::countr_zero(fresh) : n;
  }
#endif
  for (; i < n; ++i)
    if (bytes[i] == '\n' || bytes[i] == '\r') return i;
  return n;
}

// A plan's F field by its descriptor's compiled short way, taken into the plan's own code where
// the field is known at compile time; false when the field has none or is not plain.
inline bool read_compiled_field(const PlanField &field, const char *text, float &value) {
#define RUX_READ_COMPILED(W, D)                                                                    \
  if (field.width == W && field.decimals == D) return read_plain_field_of<W, D>(text, value);
  RUX_COMPILED_FIELDS(RUX_READ_COMPILED)
#undef RUX_READ_COMPILED
  return false;
}

// True when the field is asterisks: at a call site with a known field the short way's usual
// result is a constant, and the test of it folds away.
inline bool edit_planned_field(const PlanField &field, float x, char *out) {
#define RUX_EDIT_COMPILED(W, D)                                                                    \
  if (field.width == W && field.decimals == D) return edit_real_field_of<W, D>(x, out);
  RUX_COMPILED_FIELDS(RUX_EDIT_COMPILED)
#undef RUX_EDIT_COMPILED
  edit_real_field(x, field.width, field.decimals, out);
  return out[0] == '*';
}

// The system's formats whose records the plans take: those of the files. The console's formats
// have no plan, and the symmetry matrix is read from internal records, always by the walk.
inline constexpr const Format *file_formats[] = {
    &formats::title_line,       &formats::title_record,    &formats::cell_line,
    &formats::space_group_line, &formats::symmetry_line,   &formats::atom_line,
    &formats::atom_record,      &formats::header_record,   &formats::cell_record,
    &formats::centring_record,  &formats::symmetry_record, &formats::keyword_head};

// A real field of a file format that a short way could take but that has none would silently go
// the general way, out of line, in every record; a file format without a plan would send every
// record through the walk.
consteval bool every_short_field_compiled() {
  for (const Format *format : file_formats) {
    if (format->plan.count == 0) return false;
    for (int i = 0; i < format->plan.count; ++i) {
      const PlanField &f = format->plan.fields[i];
      if (f.kind == FormatKind::real &&
          (reads_in_one_word(f.width, f.decimals) || edits_in_one_word(f.width, f.decimals)) &&
          !is_compiled_field(f.width, f.decimals))
        return false;
    }
  }
  return true;
}
static_assert(every_short_field_compiled(),
              "a file format without a plan, or a real field of one without a compiled short way "
              "(add its descriptor to RUX_COMPILED_FIELDS)");

enum class PlanRead : uint8_t { done, walk, incomplete };

// A read record of a text file by its format's plan, when the record stands whole in the buffer,
// every item pairs with its field and every numeric field holds a number filling its width.
// Otherwise, with the unit untouched: `incomplete` when the record's line end is not in the
// buffer and its fields there are all sound, `walk` when the record must go through the walk,
// which then also reports whatever is wrong with it.
inline PlanRead read_by_plan(Unit &u, const RecordPlan &plan, const Item *items, int count) {
  const char *const record = u.buffer + u.pos;
  const int available = u.last - u.pos + 1;
  const int length = line_end_offset(record, available);
  // Without its line end in the buffer the record is still read as far as its bytes go: a field
  // the walk would refuse there sends it to the walk before anything more is read.
  const bool end_seen = length < available;
  int next = length + 1; // the record after this one
  bool whole = end_seen;
  if (end_seen && record[length] == '\r') {
    const void *lf =
        length + 1 < available && record[length + 1] == '\n'
            ? record + length + 1
            : __builtin_memchr(record + length, '\n', static_cast<size_t>(available - length));
    whole = lf != nullptr;
    if (whole) next = static_cast<int>(static_cast<const char *>(lf) - record) + 1;
  }
  int f = 0;
  RUX_UNROLL
  for (int i = 0; i < count; ++i) {
    const Item &item = items[i];
    if (item.kind == ItemKind::characters) {
      if (f == plan.count || plan.fields[f].kind != FormatKind::character) return PlanRead::walk;
      const PlanField &field = plan.fields[f++];
      // The width rule: a wider field gives its last characters, a narrower one is padded.
      const int n = item.count;
      const int take = field.width < n ? field.width : n;
      const int from = field.offset + (field.width > n ? field.width - n : 0);
      if (!end_seen && from + take > length) return PlanRead::incomplete;
      const int present = length - from < take ? (length > from ? length - from : 0) : take;
      if (present > take) __builtin_unreachable(); // what the copy below may rely on
      if (present > 0) copy_bytes(item.text, record + from, present);
      for (int k = present; k < n; ++k) item.text[k] = ' ';
    } else if (item.kind == ItemKind::real) {
      RUX_UNROLL
      for (int e = 0; e < item.count; ++e) {
        if (f == plan.count || plan.fields[f].kind != FormatKind::real) return PlanRead::walk;
        const PlanField &field = plan.fields[f++];
        if (field.offset + field.width > length)
          return end_seen ? PlanRead::walk : PlanRead::incomplete;
        const char *const text = record + field.offset;
        float value = 0;
        if (!read_compiled_field(field, text, value)) {
          int consumed = 0;
          if (read_real_text(text, field.width, field.width, field.decimals, value, consumed) !=
                  0 ||
              consumed != field.width)
            return PlanRead::walk;
        }
        item.reals[e] = value;
      }
    } else {
      return PlanRead::walk;
    }
  }
  if (!whole) return PlanRead::incomplete;
  u.pos += next;
  u.line_open = false;
  return PlanRead::done;
}

// A written record of a text file by its format's plan, when every item pairs with its field.
// False, with nothing written, sends the record through the walk. Without `may_stage` only a
// record that fits the buffer's room is written (nothing then can fail).
inline bool write_by_plan(Unit &u, const RecordPlan &plan, const Item *items, int count,
                          bool may_stage = true) {
  int fields = 0;
  RUX_UNROLL
  for (int i = 0; i < count; ++i) {
    const Item &item = items[i];
    const int elements = item.kind == ItemKind::characters ? 1 : item.count;
    const FormatKind kind = item.kind == ItemKind::characters ? FormatKind::character
                            : item.kind == ItemKind::real     ? FormatKind::real
                                                              : FormatKind::integer;
    RUX_UNROLL
    for (int e = 0; e < elements; ++e, ++fields)
      if (fields == plan.count || plan.fields[fields].kind != kind) return false;
  }
  const int length =
      fields == 0 ? 0 : plan.fields[fields - 1].offset + plan.fields[fields - 1].width;
  // A record that does not fit the buffer's room is built aside and appended as the walk would.
  constexpr int staged_size = 256;
  const bool in_place = u.capacity - u.pos >= length + 2;
  if (!in_place && (!may_stage || length + 2 > staged_size)) return false;
  char staged[staged_size];
  char *const record = in_place ? u.buffer + u.pos : staged;
  ++u.line_number; // the record's number, for the note of a field written as asterisks
  __builtin_memset(record, ' ', static_cast<size_t>(length));
  const PlanField *field = plan.fields;
  RUX_UNROLL
  for (int i = 0; i < count; ++i) {
    const Item &item = items[i];
    switch (item.kind) {
    case ItemKind::characters: {
      const int w = field->width;
      const int n = item.count;
      copy_bytes(record + field->offset + (w > n ? w - n : 0), item.text, w > n ? n : w);
      ++field;
      break;
    }
    case ItemKind::real:
      RUX_UNROLL
      for (int e = 0; e < item.count; ++e, ++field) {
        if (edit_planned_field(*field, item.reals[e], record + field->offset)) [[unlikely]]
          note_overflow(u, field->offset + 1, field->offset + field->width);
      }
      break;
    case ItemKind::integer:
      edit_integer_field(item.integer, field->width, 1, record + field->offset);
      if (record[field->offset] == '*') [[unlikely]]
        note_overflow(u, field->offset + 1, field->offset + field->width);
      ++field;
      break;
    }
  }
  record[length] = '\r';
  record[length + 1] = '\n';
  if (in_place) {
    u.pos += length + 2;
    u.dirty = true;
  } else {
    put_record(u, staged, length + 2);
  }
  return true;
}

inline bool write_in_buffer(Unit &u, const RecordPlan &plan, const Item *items, int count) {
  return write_by_plan(u, plan, items, count, false);
}

// The walk of a statement that had a plan gets a copy of the items, made only when it runs: the
// statement's own items then never escape, so at a call site with fixed items the compiler keeps
// their kinds, counts and places as the constants they are and never stores them.
struct WalkItems {
  Item items[max_plan_fields];
};

// count <= max_plan_fields.
inline WalkItems copy_items(const Item *items, int count) {
  WalkItems p;
  RUX_UNROLL
  for (int i = 0; i < count; ++i) p.items[i] = items[i];
  return p;
}

inline ReadStatus read_by_walk_copy(Unit &u, const Format &format, const Item *items, int count) {
  const WalkItems own = copy_items(items, count);
  return read_by_walk(u, format, own.items, count);
}

inline void write_by_walk_copy(Unit &u, const Format &format, const Item *items, int count) {
  const WalkItems own = copy_items(items, count);
  write_by_walk(u, format, own.items, count);
}

// A file unit whose next record a plan may read at once: connected as a text file for plans,
// with bytes of the record in its buffer. Anything else takes the statement's full start.
inline Unit *file_unit_for_plan(int number) {
  if (number < 1 || number > max_file_units || number == 5 || number == 6) return nullptr;
  Unit &u = running_units->files[number - 1];
  return u.number == number && u.by_plan && u.pos <= u.last ? &u : nullptr;
}

// A file unit whose record a plan may write at once: a text file for plans already writing (its
// cut made), so the record only goes into its buffer.
inline Unit *file_unit_writing(int number) {
  if (number < 1 || number > max_file_units || number == 5 || number == 6) return nullptr;
  Unit &u = running_units->files[number - 1];
  return u.number == number && u.by_plan && u.line_open && !u.at_end ? &u : nullptr;
}

inline ReadStatus read_record(int unit, const Format &format, const Item *items, int count,
                              bool want_end) {
  if (format.plan.count == 0 || count > max_plan_fields) {
    Unit *u = start_read(unit, want_end);
    return u == nullptr ? ReadStatus::end_of_file : read_by_walk(*u, format, items, count);
  }
  Unit *u = file_unit_for_plan(unit);
  if (u != nullptr) {
    ++u->line_number;
  } else {
    u = start_read(unit, want_end);
    if (u == nullptr) return ReadStatus::end_of_file;
    if (!u->by_plan) return read_by_walk_copy(*u, format, items, count);
  }
  // One copy of the plan's code: a record across the buffer's end is tried again once gathered.
  for (bool gathered = false;;) {
    const PlanRead r = read_by_plan(*u, format.plan, items, count);
    if (r == PlanRead::done) return ReadStatus::ok;
    if (r == PlanRead::walk || gathered || !gather_record(*u)) break;
    gathered = true;
  }
  return read_by_walk_copy(resume_read(*u, want_end), format, items, count);
}

inline ReadStatus read_record(int unit, const Format &format, std::initializer_list<Item> items,
                              bool want_end) {
  return read_record(unit, format, items.begin(), static_cast<int>(items.size()), want_end);
}

inline void write_record(int unit, const Format &format, const Item *items, int count) {
  if (format.plan.count == 0 || count > max_plan_fields)
    return write_by_walk(*start_write(unit), format, items, count);
  if (Unit *w = file_unit_writing(unit);
      w != nullptr && write_in_buffer(*w, format.plan, items, count))
    return;
  Unit *u = start_write(unit);
  if (u->by_plan && write_by_plan(*u, format.plan, items, count)) return;
  write_by_walk_copy(*u, format, items, count);
}

inline void write_record(int unit, const Format &format, std::initializer_list<Item> items) {
  write_record(unit, format, items.begin(), static_cast<int>(items.size()));
}

#undef RUX_UNROLL

} // namespace rux
