// Each walk is compared with a column-by-column account of the same format built from the field
// conversions alone: where every field starts and ends, what a character item receives, and which
// numeric error ends the statement first. Files are checked against an independent split of their
// bytes into records.
#include "format_walk.h"

#include "conversion/driver.h"
#include "dialogue/opening.h"
#include "fuzz_support.h"
#include "records/numeric/numeric_fields.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace rux::fuzz {

namespace {

// One step of a format on input, as the account needs it.
struct Step {
  // The kind decides which of the numbers below count. Steps are written as braced lists in the
  // order kind, width, decimals, length, with 0 where a kind has no use for a number.
  enum Kind { skip, tab, characters, real } kind;
  int width;    // columns (skip), column (tab), field width
  int decimals; // real fields
  int length;   // character item length
};

// Texts and values stand in the order in which the steps meet them, so entry i belongs to the i-th
// character or real item given to compare_internal. After an error both lists stop short, and only
// the error is compared.
struct Account {
  std::vector<std::string> texts; // what each character item must receive
  std::vector<float> values;      // what each real item must receive
  int error = 0;                  // the numeric error that ends the statement, or 0
};

// Reads `steps` over an internal record: beyond its length blanks, a CR or LF ends its data.
Account account_for(std::string_view record, const std::vector<Step> &steps) {
  Account a;
  size_t at = 0;
  // Without a CR or LF this is npos, which `at` does not reach, so the walk runs on into the
  // blanks beyond the record.
  const size_t line_end = record.find_first_of("\r\n");
  auto char_at = [&](size_t i) { return i < record.size() ? record[i] : ' '; };
  // Goes column by column so that it halts on the line end: in "ab\ncd" a target of 10 leaves `at`
  // at 2, and later skips, tabs and character fields stay there.
  auto pass_to = [&](size_t target) {
    while (at < target && at != line_end) ++at;
  };
  for (const Step &s : steps) {
    switch (s.kind) {
    case Step::skip:
      pass_to(at + static_cast<size_t>(s.width));
      break;
    case Step::tab:
      // Columns count from 1 and `at` from 0, so column 10 is offset 9. The move is forward only;
      // a tab to a column already passed changes nothing.
      if (static_cast<size_t>(s.width - 1) > at) pass_to(static_cast<size_t>(s.width - 1));
      break;
    case Step::characters: {
      std::string field;
      // A line end cuts the field short, so it may hold fewer characters than its width, while
      // blanks past the end of the record are taken as characters.
      for (int k = 0; k < s.width && at != line_end; ++k) field.push_back(char_at(at++));
      std::string item(static_cast<size_t>(s.length), ' ');
      // A field wider than its item gives its rightmost columns: width 8 into length 3 drops the
      // first 5. The number dropped follows from the width and not from what was read, so if a
      // line end cuts that field to 6 characters, the item gets one character and two blanks.
      if (s.width > s.length) {
        const size_t passed = static_cast<size_t>(s.width - s.length);
        for (size_t k = passed; k < field.size(); ++k) item[k - passed] = field[k];
      } else {
        // The item is at least as long as the field, so the field goes to its left end and the
        // blanks already there fill the rest.
        for (size_t k = 0; k < field.size(); ++k) item[k] = field[k];
      }
      a.texts.push_back(item);
      break;
    }
    case Step::real: {
      // Held to the record's length because substr throws on a start past the end, and skips over
      // blanks can take `at` there.
      const size_t from = at < record.size() ? at : record.size();
      float v = 0;
      int consumed = 0;
      // Positions beyond the record are blanks to the conversion as well.
      std::string rest(record.substr(from));
      if (at > record.size()) rest.clear();
      // The conversion sees the whole rest of the record together with the width, and tells how
      // many columns it used; the next field starts after those, not simply after the width.
      a.error = read_real_text(rest.data(), static_cast<int>(rest.size()), s.width, s.decimals, v,
                               consumed);
      // The first bad field ends the statement, so the steps after it have no say in which error
      // is expected.
      if (a.error != 0) return a;
      a.values.push_back(v);
      at += static_cast<size_t>(consumed);
      break;
    }
    }
  }
  return a;
}

std::vector<Step> repeat(int times, Step s) {
  return std::vector<Step>(static_cast<size_t>(times), s);
}

void append(std::vector<Step> &to, const std::vector<Step> &more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Reads the record with read_internal and holds the outcome against the account. The items point
// into the same storage as `texts` and `values`, which is how the stored results are seen here,
// and all three must follow the order of the steps, since entries are compared by index. Returns
// "" when both agree, otherwise the fault with the format's name.
std::string compare_internal(std::string_view record, const Format &format,
                             const std::vector<Step> &steps, std::vector<Item> items,
                             const std::vector<std::string *> &texts,
                             const std::vector<float *> &values, const char *name) {
  const Account expected = account_for(record, steps);
  MemoryConsole &console = MemoryConsole::instance();
  console.reset({});
  Run run;
  const RunScope scope(run, console.setup());
  // Stays -1 when the statement comes back normally; a run that ends throws RunEnded, and its
  // status takes the place of the -1.
  int status = -1;
  try {
    // The item list is fixed per format; hand it over through the longest list any format needs.
    Item it[8] = {};
    // The copy comes before the switch looks at the count, so a caller may pass eight items at
    // most; the formats below pass one to three.
    for (size_t i = 0; i < items.size(); ++i) it[i] = items[i];
    // A braced list has its length fixed where it is written, so each count needs a call of its
    // own.
    switch (items.size()) {
    case 1:
      read_internal(record.data(), static_cast<int>(record.size()), format, {it[0]});
      break;
    case 2:
      read_internal(record.data(), static_cast<int>(record.size()), format, {it[0], it[1]});
      break;
    case 3:
      read_internal(record.data(), static_cast<int>(record.size()), format, {it[0], it[1], it[2]});
      break;
    default:
      return "no item list of that size";
    }
  } catch (const RunEnded &end) { status = end.status; }
  const std::string where = std::string(" (") + name + ")";
  // With an error expected, the items are left uncompared: what counts is that the run ended with
  // status 1 and reported the same code as the account.
  if (expected.error != 0) {
    if (status != 1) return "a bad numeric field did not end the run" + where;
    int code = 0;
    if (std::string fault = check_error_report(console.errors(), code); !fault.empty())
      return fault + where;
    if (code != expected.error)
      return "reported " + std::to_string(code) + ", expected " + std::to_string(expected.error) +
             where;
    return {};
  }
  if (status != -1) return "the walk ended the run on a good record" + where;
  for (size_t i = 0; i < texts.size(); ++i)
    if (*texts[i] != expected.texts[i])
      return "character item " + std::to_string(i) + " received '" + *texts[i] + "', expected '" +
             expected.texts[i] + "'" + where;
  // Compared bit by bit, so that 0 and -0 count as different, which == would let pass.
  for (size_t i = 0; i < values.size(); ++i)
    if (std::bit_cast<uint32_t>(*values[i]) != std::bit_cast<uint32_t>(expected.values[i]))
      return "real item " + std::to_string(i) + " differs" + where;
  return {};
}

std::string walk_internal(uint8_t pick, std::string_view record) {
  // The byte's remainder by 6 picks the format and its quotient the length, 1 to 43: pick 27 gives
  // format 3 and length 5. The title's 80 columns are thus wider than the item each time, while
  // the keyword head's 6 may be narrower or wider.
  const int length = 1 + pick / 6 % 100; // a character item's length, against its field width
  // The '?' here and the -9 below are marks: an item that the read wrongly leaves alone keeps them
  // and will normally differ from the account.
  std::string a(static_cast<size_t>(length), '?'), b(8, '?'), c(1, '?');
  float v[12];
  std::fill(std::begin(v), std::end(v), -9.0f);
  auto text_item = [](std::string &s) { return chars(s.data(), static_cast<int>(s.size())); };
  std::vector<float *> reals_of;
  // Each case spells out its format's columns by hand, so a change to a format has to be made here
  // too. `reals_of` lists the single numbers in reading order, however they are grouped into
  // items.
  switch (pick % 6) {
  case 0: {
    // With every field at its full width, the six numbers take columns 11 to 70, ten columns each.
    std::vector<Step> steps{{Step::skip, 10, 0, 0}};
    append(steps, repeat(6, {Step::real, 10, 4, 0}));
    for (int i = 0; i < 6; ++i) reals_of.push_back(&v[i]);
    return compare_internal(record, formats::cell_line, steps, {reals(v, 6)}, {}, reals_of,
                            "cell line");
  }
  case 1: {
    // Columns 1 to 5 go to the item of varying length and 10 to 17 to the one of eight; the
    // numbers follow from column 18.
    std::vector<Step> steps{
        {Step::characters, 5, 0, length}, {Step::tab, 10, 0, 0}, {Step::characters, 8, 0, 8}};
    append(steps, repeat(3, {Step::real, 8, 5, 0}));
    for (int i = 0; i < 3; ++i) reals_of.push_back(&v[i]);
    return compare_internal(record, formats::atom_line, steps,
                            {text_item(a), text_item(b), reals(v, 3)}, {&a, &b}, reals_of,
                            "atom line");
  }
  case 2: {
    // After six columns come three rows of 20: four skipped, three numbers of two columns and one
    // of ten. The three items of four lie one after another in `v`, so the twelve values can be
    // compared by a single index.
    std::vector<Step> steps{{Step::skip, 6, 0, 0}};
    for (int row = 0; row < 3; ++row) {
      steps.push_back({Step::skip, 4, 0, 0});
      append(steps, repeat(3, {Step::real, 2, 0, 0}));
      steps.push_back({Step::real, 10, 7, 0});
    }
    for (int i = 0; i < 12; ++i) reals_of.push_back(&v[i]);
    return compare_internal(record, formats::symmetry_matrix, steps,
                            {reals(v, 4), reals(v + 4, 4), reals(v + 8, 4)}, {}, reals_of,
                            "symmetry matrix");
  }
  case 3: {
    std::vector<Step> steps{
        {Step::skip, 10, 0, 0}, {Step::characters, 1, 0, length}, {Step::characters, 1, 0, 1}};
    return compare_internal(record, formats::space_group_line, steps, {text_item(a), text_item(c)},
                            {&a, &c}, {}, "space group line");
  }
  case 4: {
    std::vector<Step> steps{{Step::skip, 1, 0, 0}, {Step::characters, 80, 0, length}};
    return compare_internal(record, formats::title_line, steps, {text_item(a)}, {&a}, {},
                            "title line");
  }
  default: {
    std::vector<Step> steps{{Step::characters, 6, 0, length}};
    return compare_internal(record, formats::keyword_head, steps, {text_item(a)}, {&a}, {},
                            "keyword head");
  }
  }
}

// The records of a text file: a closing run of Ctrl-Z and NUL bytes is no data, LF ends a record,
// a record's data end at its first CR or LF, a last line without LF is a record.
std::vector<std::string> records_of(std::string bytes) {
  while (!bytes.empty() && (bytes.back() == '\x1a' || bytes.back() == '\0')) bytes.pop_back();
  std::vector<std::string> out;
  size_t at = 0;
  while (at < bytes.size()) {
    // Without a closing LF the end of the bytes takes its place, and `at` then goes one past the
    // size, which ends the loop. "a\n\nb" gives "a", "" and "b", but "a\n" gives "a" alone.
    size_t lf = bytes.find('\n', at);
    if (lf == std::string::npos) lf = bytes.size();
    std::string line = bytes.substr(at, lf - at);
    // What stands between the first CR and the LF is dropped: "ab\rcd\n" is the record "ab".
    const size_t cr = line.find('\r');
    if (cr != std::string::npos) line.resize(cr);
    out.push_back(line);
    at = lf + 1;
  }
  return out;
}

// What an item of n characters receives from offset `from` of a record: padded("abc", 1, 4) is
// "bc" and two blanks, and a start past the end gives blanks alone.
std::string padded(const std::string &s, size_t from, size_t n) {
  std::string out = from < s.size() ? s.substr(from, n) : std::string();
  out.resize(n, ' ');
  return out;
}

// Reads the file twice through one unit: the six-character heads up to the end, then, after a
// rewind, the titles, which start at the second column. Both passes must meet every expected
// record. One more read past the end must then end the run, so a good walk leaves the try block by
// RunEnded.
std::string walk_file(std::string_view bytes) {
  WorkDirectory &dir = WorkDirectory::instance();
  MemoryConsole &console = MemoryConsole::instance();
  dir.enter();
  std::string fault;
  // write_whole_file refuses a name that exists, so this relies on enter() having emptied the
  // directory.
  if (!write_whole_file("IN", bytes)) fault = "could not lay down the file";
  const std::vector<std::string> expected = records_of(std::string(bytes));
  console.reset({});
  Run run;
  const RunScope scope(run, console.setup());
  int status = -1;
  size_t heads_read = 0;
  size_t titles_read = 0;
  try {
    if (fault.empty()) {
      open_unit(1, "IN", 2, OpenStatus::existing, OpenAccess::read, true);
      char head[6];
      while (read_record(1, formats::keyword_head, {chars(head, 6)}, true) == ReadStatus::ok) {
        // Tested before the index is used, so that a surplus record is reported instead of reading
        // beyond `expected`.
        if (heads_read >= expected.size()) {
          fault = "more records read than the file holds";
          break;
        }
        if (std::string(head, 6) != padded(expected[heads_read], 0, 6)) {
          fault = "record " + std::to_string(heads_read + 1) + " read with the wrong head";
          break;
        }
        ++heads_read;
      }
      if (fault.empty() && heads_read != expected.size()) fault = "records were lost";
      // Also reached after a fault in the first pass; the steps below look at `fault` first, so
      // the earliest one is the one returned.
      rewind_unit(1);
      char title[80];
      while (fault.empty() &&
             read_record(1, formats::title_line, {chars(title, 80)}, true) == ReadStatus::ok) {
        if (titles_read >= expected.size() ||
            std::string(title, 80) != padded(expected[titles_read], 1, 80)) {
          fault = "after the rewind record " + std::to_string(titles_read + 1) + " differs";
          break;
        }
        ++titles_read;
      }
      if (fault.empty() && titles_read != expected.size()) fault = "records lost after the rewind";
      // The title loop has already met the end of the file, so this read goes past it and must
      // throw. If it comes back, the next line makes that the fault.
      if (fault.empty()) read_record(1, formats::keyword_head, {chars(head, 6)}, true);
      if (fault.empty()) fault = "a read after the end of the file went on";
    }
  } catch (const RunEnded &end) { status = end.status; }
  // The report's shape is checked before its code, because a malformed report can leave a code
  // that means nothing. The file is compared last, and before leave() removes it.
  if (fault.empty()) {
    int code = 0;
    if (status != 1)
      fault = "a read after the end of the file did not end the run";
    else if (std::string f = check_error_report(console.errors(), code); !f.empty())
      fault = f;
    else if (code != 6405)
      fault = "a read after the end of the file reported " + std::to_string(code);
    else if (console.errors().find(": READ(IN)") == std::string::npos)
      fault = "the report does not name READ(IN)";
    else if (read_whole_file("IN") != bytes)
      fault = "reading changed the file";
  }
  dir.leave();
  return fault;
}

// Values for the writes, taken from the input; not-finite bit patterns lose their exponent, since
// no record of the system carries them.
class Values {
public:
  // Keeps only a view, so the input must outlive this object.
  explicit Values(std::string_view bytes) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  // Gives 0 once the bytes run out, so a record begun near the end still gets all its values; the
  // caller stops by asking empty().
  uint8_t byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  float real() {
    uint32_t bits = 0;
    // The first byte becomes the highest: 3F 80 00 00 is 1.0.
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    float x = std::bit_cast<float>(bits);
    // The mask clears the eight exponent bits and keeps sign and fraction, so an infinity turns
    // into a zero of its sign and a NaN into a subnormal number.
    if (!std::isfinite(x)) x = std::bit_cast<float>(bits & 0x807FFFFFu);
    return x;
  }
  // Mostly counts that fit three columns, some that do not.
  int32_t integer() {
    const int v = byte() << 8 | byte();
    // The range is -1200 to 1199: 1500 gives 300, and 0 gives -1200, which needs five columns.
    return static_cast<int32_t>(v % 2400) - 1200;
  }

private:
  std::string_view bytes_;
  size_t at_ = 0;
};

// The expected text of one field comes from the program's own editing, so the walk's placing and
// order of fields are under test here, not the digits. The first w characters of the buffer are
// the field.
std::string real_field(float x, int w, int d) {
  char out[160];
  edit_real_field(x, w, d, out);
  return std::string(out, static_cast<size_t>(w));
}

std::string integer_field(int32_t i, int w) {
  char out[160];
  edit_integer_field(i, w, 1, out);
  return std::string(out, static_cast<size_t>(w));
}

// Writes up to 200 records, or until the input is used up, and builds in `expected` the bytes the
// file should hold. Each case draws its values once and uses them for both sides, so a new case
// has to do the same.
std::string walk_writes(std::string_view input) {
  WorkDirectory &dir = WorkDirectory::instance();
  MemoryConsole &console = MemoryConsole::instance();
  dir.enter();
  console.reset({});
  Run run;
  const RunScope scope(run, console.setup());
  std::string expected;
  auto record = [&](const std::string &r) { expected += r + "\r\n"; };
  Values in(input);
  int status = -1;
  try {
    open_unit(2, "OUT", 3, OpenStatus::open_or_create, OpenAccess::not_given, true);
    for (int n = 0; n < 200 && !in.empty(); ++n) {
      const uint8_t pick = in.byte();
      switch (pick % 6) {
      case 0: {
        std::string text(1 + in.byte() % 100, ' ');
        // Characters from blank to '~' only, so no CR or LF can split a record.
        for (char &c : text) c = static_cast<char>(' ' + in.byte() % 95);
        write_record(2, formats::title_record, {chars(text.data(), static_cast<int>(text.size()))});
        // On output a text shorter than the 80 columns goes to their right end, so 3 characters
        // follow 77 blanks, while a longer one gives its first 80.
        record(text.size() < 80 ? std::string(80 - text.size(), ' ') + text : text.substr(0, 80));
        break;
      }
      case 1: {
        float r1 = in.real(), r2 = in.real();
        int32_t i[9];
        for (int32_t &k : i) k = in.integer();
        write_record(2, formats::header_record,
                     {real(r1), integer(i[0]), integer(i[1]), integer(i[2]), integer(i[3]),
                      integer(i[4]), real(r2), integer(i[5]), integer(i[6]), integer(i[7]),
                      integer(i[8])});
        // Follows the item list, where r2 stands between i[4] and i[5], and not the order in which
        // the values were drawn. The fields before the gap fill 44 columns, so with 26 blanks the
        // last integer lands in column 71.
        std::string r = real_field(r1, 10, 2);
        for (int k = 0; k < 5; ++k) r += integer_field(i[k], 3);
        r += real_field(r2, 10, 2);
        for (int k = 5; k < 8; ++k) r += integer_field(i[k], 3);
        r += std::string(26, ' ') + integer_field(i[8], 1);
        record(r);
        break;
      }
      case 2: {
        float c[6];
        for (float &x : c) x = in.real();
        write_record(2, formats::cell_record, {reals(c, 6)});
        std::string r;
        for (int k = 0; k < 6; ++k) r += real_field(c[k], 10, k < 3 ? 4 : 6);
        record(r);
        break;
      }
      case 3: {
        char name[4];
        for (char &ch : name) ch = static_cast<char>(' ' + in.byte() % 95);
        float v[6];
        for (float &x : v) x = in.real();
        // Taken from a bit of the same byte that chose the case: pick 3 writes three numbers, pick
        // 9 six.
        const bool with_deviations = pick & 8;
        if (with_deviations)
          write_record(2, formats::atom_record, {chars(name, 4), reals(v, 6)});
        else
          write_record(2, formats::atom_record, {chars(name, 4), reals(v, 3)});
        // The record ends where the items run out, without blanks for the unused fields: 60
        // columns with three numbers, 78 with six.
        std::string r = std::string(name, 4) + std::string(26, ' ');
        for (int k = 0; k < 3; ++k) r += real_field(v[k], 10, 6);
        if (with_deviations)
          for (int k = 3; k < 6; ++k) r += real_field(v[k], 6, 5);
        record(r);
        break;
      }
      case 4: {
        // More items than descriptors: the format reverts and begins a new record.
        const int count = 1 + in.byte() % 7;
        float v[7];
        for (float &x : v) x = in.real();
        write_record(2, formats::centring_record, {reals(v, count)});
        std::string r;
        for (int k = 0; k < count; ++k) {
          // The record is closed only when another value follows, so 3 values make one record and
          // not a second, empty one; 7 make three, of 3, 3 and 1.
          if (k > 0 && k % 3 == 0) {
            record(r);
            r.clear();
          }
          r += real_field(v[k], 10, 8);
        }
        record(r);
        break;
      }
      default: {
        float m[12];
        for (float &x : m) x = in.real();
        write_record(2, formats::symmetry_record, {reals(m, 4), reals(m + 4, 4), reals(m + 8, 4)});
        std::string r;
        // Each row takes 15 + 3 * 3 = 24 columns, and the three rows share one record of 72.
        for (int row = 0; row < 3; ++row) {
          r += real_field(m[row * 4], 15, 9);
          for (int k = 1; k < 4; ++k) r += real_field(m[row * 4 + k], 3, 0);
        }
        record(r);
        break;
      }
      }
    }
    // Ends the run by RunEnded, which sets the status; a status still at -1 below counts as a
    // fault.
    stop_run();
  } catch (const RunEnded &end) { status = end.status; }
  std::string fault;
  // Status 3 says that a value was written as asterisks, which the expected records then show.
  const bool asterisks = expected.find('*') != std::string::npos;
  // Status 0 is accepted with asterisks present too, since a title or name drawn from the input
  // may hold a '*' of its own.
  if (status != 0 && !(status == 3 && asterisks))
    fault = "the writes ended the run with " + std::to_string(status);
  else if (read_whole_file("OUT") != expected)
    fault = "the written file differs from its records";
  dir.leave();
  return fault;
}

} // namespace

// Fewer than two bytes cannot pick a walk and count as passed. Only the internal walk uses the
// second byte, but the other two start at the third as well.
std::string check_format_walk(const uint8_t *data, size_t size) {
  if (size < 2) return {};
  const std::string_view rest(reinterpret_cast<const char *>(data + 2), size - 2);
  switch (data[0] % 3) {
  case 0:
    return walk_internal(data[1], rest);
  case 1:
    return walk_file(rest);
  default:
    return walk_writes(rest);
  }
}

} // namespace rux::fuzz
