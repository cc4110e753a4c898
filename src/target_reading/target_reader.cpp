// The target file's records as tables of their fields, and the one walk that reads a record by
// its table.
#include "target_reading/target_reader.h"

#include "conversion/conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace target_reading {

namespace {

using F = FieldForm;

// Each row gives name, first column, width, form, decimals and constant. The order of rows matters
// beyond the columns: read_fields collects one number per integer or real row, and read_whole
// picks them by position, so an added numeric row shifts the indexes after it.
const FieldLayout title_fields[] = {{"title", 1, 80, F::text, 0, nullptr}};
// Constants are numeric rows too and take a place in the numbers: 0 is the leading constant, 1 the
// atoms, 2 the centring vectors, 3 the symmetry operations and 4 the centre code. Their text
// includes the leading blanks, because it is compared character by character.
const FieldLayout header_fields[] = {
    {"constant", 1, 10, F::real, 2, "      3.50"},
    {"atoms", 11, 3, F::integer, 0, nullptr},
    {"centring vectors", 14, 3, F::integer, 0, nullptr},
    {"symmetry operations", 17, 3, F::integer, 0, nullptr},
    {"centre code", 20, 3, F::integer, 0, nullptr},
    {"constant", 23, 3, F::integer, 0, " -1"},
    {"constant", 26, 10, F::real, 2, "      2.00"},
    {"constant", 36, 3, F::integer, 0, "  1"},
    {"constant", 39, 3, F::integer, 0, "  3"},
    {"constant", 42, 3, F::integer, 0, "  1"},
    {"blanks", 45, 26, F::blanks, 0, nullptr},
    {"constant", 71, 1, F::integer, 0, "1"},
};
const FieldLayout cell_fields[] = {
    {"a", 1, 10, F::real, 4, nullptr},     {"b", 11, 10, F::real, 4, nullptr},
    {"c", 21, 10, F::real, 4, nullptr},    {"alpha", 31, 10, F::real, 6, nullptr},
    {"beta", 41, 10, F::real, 6, nullptr}, {"gamma", 51, 10, F::real, 6, nullptr},
};
// The name and the blanks give no number, so the coordinates are numbers 0 to 2 and the deviations
// 3 to 5.
const FieldLayout atom_fields[] = {
    {"name", 1, 4, F::text, 0, nullptr},
    {"blanks", 5, 26, F::blanks, 0, nullptr},
    {"x", 31, 10, F::real, 6, nullptr},
    {"y", 41, 10, F::real, 6, nullptr},
    {"z", 51, 10, F::real, 6, nullptr},
    {"deviation of x", 61, 6, F::real, 5, nullptr},
    {"deviation of y", 67, 6, F::real, 5, nullptr},
    {"deviation of z", 73, 6, F::real, 5, nullptr},
};
const FieldLayout centring_fields[] = {
    {"x", 1, 10, F::real, 8, nullptr},
    {"y", 11, 10, F::real, 8, nullptr},
    {"z", 21, 10, F::real, 8, nullptr},
};
// Each matrix row takes 24 columns, a translation and then its three rotation entries, which makes
// four numbers per row. A rotation entry has no decimals but still needs its point, as in " 1." or
// "-1.".
const FieldLayout symmetry_fields[] = {
    {"translation 1", 1, 15, F::real, 9, nullptr},  {"rotation 1 1", 16, 3, F::real, 0, nullptr},
    {"rotation 1 2", 19, 3, F::real, 0, nullptr},   {"rotation 1 3", 22, 3, F::real, 0, nullptr},
    {"translation 2", 25, 15, F::real, 9, nullptr}, {"rotation 2 1", 40, 3, F::real, 0, nullptr},
    {"rotation 2 2", 43, 3, F::real, 0, nullptr},   {"rotation 2 3", 46, 3, F::real, 0, nullptr},
    {"translation 3", 49, 15, F::real, 9, nullptr}, {"rotation 3 1", 64, 3, F::real, 0, nullptr},
    {"rotation 3 2", 67, 3, F::real, 0, nullptr},   {"rotation 3 3", 70, 3, F::real, 0, nullptr},
};

// Taking the array by reference lets the compiler deduce its size, so a table's field count
// follows its rows.
template <int N> constexpr int count_of(const FieldLayout (&)[N]) { return N; }

// A record's length must equal the last column of its last field, for an atom 73 + 6 - 1 = 78,
// since read_fields checks the length before it cuts out fields.
const RecordLayout record_layouts[] = {
    {RecordKind::title, "title", 80, title_fields, count_of(title_fields)},
    {RecordKind::header, "header", 71, header_fields, count_of(header_fields)},
    {RecordKind::cell, "cell", 60, cell_fields, count_of(cell_fields)},
    {RecordKind::atom, "atom", 78, atom_fields, count_of(atom_fields)},
    {RecordKind::centring, "centring", 30, centring_fields, count_of(centring_fields)},
    {RecordKind::symmetry, "symmetry", 72, symmetry_fields, count_of(symmetry_fields)},
};

// A centring vector read back equals its row's 4-byte real to the seven significant digits the
// target keeps of it: within half a unit of the seventh decimal, and well apart from any other.
constexpr double centring_tolerance = 1e-7;

// Thrown inside the reader, caught by read_target: the error that ends the reading.
struct Fault {
  ReadError error;
};

// Leaves the whole reading at the first fault, from whatever depth, so a partly filled Target is
// never returned.
[[noreturn]] void fail(int line, std::string reason) { throw Fault{{line, std::move(reason)}}; }

std::string columns_text(const FieldLayout &f) {
  return f.width == 1 ? "column " + std::to_string(f.first_column)
                      : "columns " + std::to_string(f.first_column) + "-" +
                            std::to_string(f.first_column + f.width - 1);
}

// Meant for integer and real fields only, since any form but integer is written as F: "I3" for an
// atom count, "F10.6" for a coordinate.
std::string form_text(const FieldLayout &f) {
  std::string s(1, f.form == F::integer ? 'I' : 'F');
  s += std::to_string(f.width);
  if (f.form == F::integer) return s;
  s += '.';
  return s += std::to_string(f.decimals);
}

// The field's number, absent for asterisks; nullopt in `ok` when it is no number of its form.
Number number_of(std::string_view text, int decimals, bool integer, bool &ok) {
  ok = false;
  // Only a field made wholly of asterisks counts as absent; "**5" falls through and is refused. An
  // empty text would pass here too, but the length check in read_fields gives numeric fields their
  // full width.
  if (text.find_first_not_of('*') == std::string_view::npos) {
    ok = true;
    return std::nullopt;
  }
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  bool negative = false;
  // Only a minus sign is accepted, directly before the digits or the point; a plus sign makes the
  // field invalid.
  if (text[i] == '-') {
    negative = true;
    ++i;
  }
  // Digits on both sides of the point gather in one integer that is scaled once at the end:
  // "-0.250000" gives 250000 units, divided by 10^6 to 0.25 and then negated.
  int64_t units = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    units = units * 10 + (text[i] - '0');
  // The point is required and the decimals must match the form exactly. Digits before the point
  // may be missing, so ".01200" in a six-column field with five decimals reads as 0.012.
  if (!integer) {
    if (i == text.size() || text[i] != '.') return std::nullopt;
    ++i;
    int after = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++after)
      units = units * 10 + (text[i] - '0');
    if (after != decimals) return std::nullopt;
    digits += after;
  }
  // Refuses whatever follows the number, trailing blanks included, which enforces right
  // justification. The digit count catches a lone sign or a lone point.
  if (i != text.size() || digits == 0) return std::nullopt;
  ok = true;
  // At most fourteen digits: the units and the power of ten are exact, so is their quotient's
  // rounding.
  double value = static_cast<double>(units);
  if (!integer) value /= std::pow(10.0, decimals);
  return negative ? -value : value;
}

// One record read by its table: its length checked, each field's text checked against its form,
// and the numbers in the order of the fields (a text or blank field gives none).
struct Fields {
  std::vector<Number> numbers;
  // A view into the bytes being read, not a copy; it holds only as long as they do.
  std::string_view first_text; // the first text field's text
};

// `which` names the record in error messages. The length is settled first, so after it only a
// title can have a field shorter than its width.
Fields read_fields(std::string_view text, RecordKind kind, int line, const std::string &which) {
  const RecordLayout &layout = record_layout(kind);
  const int length = static_cast<int>(text.size());
  const bool short_title = kind == RecordKind::title && length < layout.length;
  if (length != layout.length && !short_title)
    fail(line, which + ": " + std::to_string(length) + " characters, where " + layout.name +
                   " records have " + std::to_string(layout.length));
  Fields out;
  for (int n = 0; n < layout.field_count; ++n) {
    const FieldLayout &f = layout.fields[n];
    // substr throws when its start lies past the end, hence the cap; it clips the width by itself,
    // so a title of 20 characters yields a field of 20.
    const std::string_view field =
        text.substr(std::min<size_t>(text.size(), f.first_column - 1), f.width);
    auto fault = [&](const std::string &what) {
      fail(line, which + ", " + columns_text(f) + " (" + f.name + "): \"" + std::string(field) +
                     "\" " + what);
    };
    // A constant is compared as text first, then still parsed below like any other number, which
    // keeps the positions in `numbers` in step with the table.
    if (f.constant != nullptr && field != f.constant)
      fault("where a target holds \"" + std::string(f.constant) + "\"");
    switch (f.form) {
    case F::text:
      out.first_text = field; // one text field per record
      break;
    case F::blanks:
      if (field.find_first_not_of(' ') != std::string_view::npos) fault("where blanks belong");
      break;
    case F::integer:
    case F::real: {
      bool ok = false;
      const Number value = number_of(field, f.decimals, f.form == F::integer, ok);
      // The test is on `ok`, not on `value`, because an absent value is also the valid result for
      // asterisks.
      if (!ok) fault("is no " + form_text(f) + " number");
      out.numbers.push_back(value);
      break;
    }
    }
  }
  return out;
}

std::string trimmed_right(std::string_view s) {
  const size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1));
}

// A count of the header: present, a whole number from `low` to `high`.
int count_of_header(const Number &value, int low, int high, int line, const char *what) {
  // Asterisks are an error here, and the test for them comes first so that an absent value is not
  // dereferenced. A caller that allows them, as for the atom count, must check before calling.
  if (!value || *value < low || *value > high)
    fail(line, "the header record, " + std::string(what) + ": " +
                   (value ? std::to_string(static_cast<long>(*value)) : std::string("asterisks")) +
                   ", where a target holds " + std::to_string(low) + " to " + std::to_string(high));
  return static_cast<int>(*value);
}

// The vectors must match a row in number and in order; the same vectors in another order give no
// letter. The table ends at the row whose letter is NUL.
std::optional<char> letter_of(const std::vector<std::array<Number, 3>> &vectors) {
  for (const rux::CentringRow *row = rux::centring_rows; row->letter != '\0'; ++row) {
    if (row->count != static_cast<int>(vectors.size())) continue;
    bool same = true;
    for (int k = 0; k < row->count && same; ++k)
      for (int i = 0; i < 3 && same; ++i) {
        // A row's count includes the zero vector, but its `vectors` leave it out: the file's first
        // vector is compared with zero, its second with `vectors[0]`.
        const double want = k == 0 ? 0.0 : static_cast<double>(row->vectors[k - 1][i]);
        // An absent component never matches. As an example, 0.66666670 against a 4-byte 2/3, about
        // 0.66666669, differs by some 1e-8 and is accepted.
        same = vectors[k][i] && std::fabs(*vectors[k][i] - want) <= centring_tolerance;
      }
    if (same) return row->letter;
  }
  return std::nullopt;
}

std::string plural(int n, const char *one, const char *more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

// Splits the bytes into lines, then consumes them strictly in record order, with the header's
// counts deciding how many atom, centring and symmetry records to expect. Each record is checked
// by read_fields before it is kept or its numbers are used.
Target read_whole(std::string_view bytes) {
  // Past this check there is at least one line, so `lines[0]` exists for the title.
  if (bytes.empty()) fail(0, "the file is empty, where a target file starts with its title");
  std::vector<std::string_view> lines;
  // A final line end adds no empty line: "a\nb\n" gives two lines, since `start` then equals the
  // size. A further blank line does count as a record and is faulted as one.
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start && bytes[end - 1] == '\r') --end; // also a file cut after its last CR
    lines.push_back(bytes.substr(start, end - start));
    start = next;
  }
  const int total = static_cast<int>(lines.size());
  Target t;
  // Must run before `lines[line - 1]` is touched, as it is what stops an index past the last line.
  auto ends_before = [&](int line, const std::string &which) {
    fail(line, "the file ends before " + which);
  };
  auto keep = [&](int line, RecordKind kind) {
    t.records.push_back({kind, std::string(lines[line - 1])});
  };

  Fields title = read_fields(lines[0], RecordKind::title, 1, "the title record");
  t.title = trimmed_right(title.first_text);
  keep(1, RecordKind::title);
  if (total < 2) ends_before(2, "its header record");
  const Fields header = read_fields(lines[1], RecordKind::header, 2, "the header record");
  keep(2, RecordKind::header);
  // Asterisks leave `atom_count` empty, and the number of atoms is worked out from the line count
  // below.
  if (header.numbers[1])
    t.atom_count = count_of_header(header.numbers[1], 0, rux::max_target_atoms, 2, "atoms");
  const int centrings = count_of_header(header.numbers[2], 1, 4, 2, "centring vectors");
  const int symmetries = count_of_header(header.numbers[3], 0, 48, 2, "symmetry operations");
  t.centre_code = count_of_header(header.numbers[4], 1, 2, 2, "centre code");
  t.centric = t.centre_code == 1;
  if (total < 3) ends_before(3, "its cell record");
  const Fields cell = read_fields(lines[2], RecordKind::cell, 3, "the cell record");
  keep(3, RecordKind::cell);
  for (int i = 0; i < 6; ++i) t.cell[i] = cell.numbers[i];

  // Asterisks for the count stand for more than 999 atoms: the records before the centring and
  // symmetry records are the atoms then.
  const int fixed = 3 + centrings + symmetries;
  // With one centring and four symmetry records `fixed` is 8, so a file of 1010 lines holds 1002
  // atoms. The result is negative for a file too short for its fixed records; the next check
  // rejects that and reports it as 0.
  const int atoms = t.atom_count ? *t.atom_count : total - fixed;
  if (!t.atom_count && atoms <= rux::max_target_atoms)
    fail(2, "the header record, atoms: asterisks (more than " +
                std::to_string(rux::max_target_atoms) + "), but the file holds " +
                plural(std::max(atoms, 0), "atom record", "atom records") + " besides " +
                plural(centrings, "centring record", "centring records") + " and " +
                plural(symmetries, "symmetry record", "symmetry records"));
  // Runs on through the three loops below, so each group starts where the one before it ended.
  int line = 4;
  for (int n = 1; n <= atoms; ++n, ++line) {
    const std::string which = "atom record " + std::to_string(n) + " of " + std::to_string(atoms);
    if (line > total) ends_before(line, which);
    const Fields f = read_fields(lines[line - 1], RecordKind::atom, line, which);
    keep(line, RecordKind::atom);
    Atom a;
    a.name = trimmed_right(f.first_text);
    for (int i = 0; i < 3; ++i) {
      a.coordinates[i] = f.numbers[i];
      a.deviations[i] = f.numbers[3 + i];
    }
    a.line = line;
    t.atoms.push_back(std::move(a));
  }
  for (int n = 1; n <= centrings; ++n, ++line) {
    const std::string which =
        "centring record " + std::to_string(n) + " of " + std::to_string(centrings);
    if (line > total) ends_before(line, which);
    const Fields f = read_fields(lines[line - 1], RecordKind::centring, line, which);
    keep(line, RecordKind::centring);
    t.centring_vectors.push_back({f.numbers[0], f.numbers[1], f.numbers[2]});
  }
  // Needs the complete list, because a row is first matched by its number of vectors.
  t.lattice_letter = letter_of(t.centring_vectors);
  for (int n = 1; n <= symmetries; ++n, ++line) {
    const std::string which =
        "symmetry record " + std::to_string(n) + " of " + std::to_string(symmetries);
    if (line > total) ends_before(line, which);
    const Fields f = read_fields(lines[line - 1], RecordKind::symmetry, line, which);
    keep(line, RecordKind::symmetry);
    Operation op;
    for (int r = 0; r < 3; ++r) {
      // For r = 1 the translation is number 4 and the rotation entries are numbers 5 to 7, which
      // are columns 25-39 and 40-48.
      op.translation[r] = f.numbers[4 * r];
      for (int c = 0; c < 3; ++c) op.rotation[r][c] = f.numbers[4 * r + 1 + c];
    }
    op.line = line;
    t.operations.push_back(op);
  }
  // `line` now stands just after the last expected record. With an atom count of asterisks this
  // cannot trigger, since the atoms were computed to fill the file.
  if (line <= total)
    fail(line, "a record after the last one the header counts (" + plural(atoms, "atom", "atoms") +
                   ", " + plural(centrings, "centring vector", "centring vectors") + ", " +
                   plural(symmetries, "symmetry operation", "symmetry operations") + ")");
  return t;
}

// Whether the first line that is neither blank nor a comment opens a CIF's data block ("data_",
// letters in any case), a byte order mark before it aside.
bool opens_as_cif(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  for (size_t start = 0; start < bytes.size();) {
    const size_t at = bytes.find_first_not_of(" \t\r", start);
    if (at == std::string_view::npos) return false;
    // An empty line or a comment is skipped up to its line feed; if none follows, the bytes end
    // without a data block.
    if (bytes[at] == '\n' || bytes[at] == '#') {
      const size_t end = bytes.find('\n', at);
      if (end == std::string_view::npos) return false;
      start = end + 1;
      continue;
    }
    const std::string_view head = bytes.substr(at, 5);
    if (head.size() < 5) return false;
    // Setting bit 0x20 folds the four letters to lower case. The underscore is compared as it is,
    // since that bit would turn it into another character.
    for (size_t k = 0; k < 5; ++k)
      if ((head[k] | (k < 4 ? 0x20 : 0)) != "data_"[k]) return false;
    return true;
  }
  return false;
}

// What bytes that are no target file are, when they are another program's file by sure signs
// (never a target file's); nullptr otherwise.
const char *other_kind(std::string_view bytes) {
  // Comes first so that a damaged target file keeps the precise error of its record instead of
  // being taken for another kind.
  if (rux::looks_like_target_file(bytes)) return nullptr;
  if (rux::looks_like_structure_file(bytes))
    return "this is a structure file (keyword sections), which rux2tov reads, not a target file";
  if (opens_as_cif(bytes))
    return "this is a CIF (data blocks), which cif2rux reads, not a target file";
  // These two bytes open every gzip stream.
  if (bytes.substr(0, 2) == "\x1f\x8b")
    return "this is a gzip-compressed file, not a target file (cif2rux reads CIFs so compressed)";
  return nullptr;
}

} // namespace

const RecordLayout &record_layout(RecordKind kind) {
  for (const RecordLayout &layout : record_layouts)
    if (layout.kind == kind) return layout;
  // Reached only for a value outside the enum, as every kind has its row; the returned reference
  // is thus valid in any case and refers to static data.
  return record_layouts[0];
}

Reading read_target(std::string_view bytes) {
  try {
    return read_whole(bytes);
  } catch (const Fault &f) {
    // A file of the other programs' is said for what it is rather than for its first record.
    if (const char *kind = other_kind(bytes)) return ReadError{0, kind};
    return f.error;
  }
}

} // namespace target_reading
