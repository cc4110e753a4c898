// The target reader on arbitrary bytes: a read error's line and reason, or the target's records
// re-read column by column and read again as a whole; then its CIF, read back with gemmi.
#include "target_reading.h"

#include "cif_writing/cif_writing.h"
#include "cif_writing/messages.h"
#include "conversion/conversion.h"
#include "target_reading/target_reader.h"

#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

namespace rux::fuzz {

namespace {

using target_reading::FieldForm;
using target_reading::FieldLayout;
using target_reading::Number;
using target_reading::RecordKind;
using target_reading::RecordLayout;
using target_reading::Target;

namespace cif = gemmi::cif;

// Feeds the input bytes to read_target and follows whichever outcome comes back. A read error only
// needs a plausible line and reason. A target is first compared with the raw lines, each record
// being cut into columns again, and then read a second time from its own records. Next,
// refusal_due predicts whether cif_of must refuse, and the prediction has to hold in both
// directions. A CIF that is written is parsed by gemmi and compared with the target. Operations
// are compared as integers in units of 1/D, so no rounding enters there.
constexpr int D = gemmi::Op::DEN;

// The input's lines as a target file has them: each ends with LF (a CR before it not its own),
// the last one may lack it.
std::vector<std::string_view> lines_of(std::string_view bytes) {
  // Empty input gives no lines, and a final LF does not start another: "a\r\nb\n" gives "a" and
  // "b".
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    // Without an LF the end is npos, and substr then takes all that remains.
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  return lines;
}

bool printable(const std::string &s) {
  // Blank to tilde is accepted, so tabs and control characters are not; an empty string passes.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

std::string trimmed_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The same value, the sign of a zero too; both absent is the same.
bool same(const Number &a, const Number &b) {
  if (a.has_value() != b.has_value()) return false;
  // Equality alone would treat -0 and 0 as the same number, so the sign bits are compared as well.
  return !a || (*a == *b && std::signbit(*a) == std::signbit(*b));
}

std::string text_of(const Number &n) { return n ? std::to_string(*n) : std::string("asterisks"); }

// A number field as the check reads it: asterisks throughout are no value; otherwise blanks, an
// optional '-', digits and, for a real, a point and exactly its decimals, one digit at least,
// read by the C library. False when the text is no number of the field's form.
bool reread_number(std::string_view text, const FieldLayout &f, Number &value) {
  // An empty text must not count as asterisks, as find_first_not_of would also give npos for it;
  // it fails below for want of a digit.
  if (!text.empty() && text.find_first_not_of('*') == std::string_view::npos) {
    value.reset();
    return true;
  }
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // The number starts at its minus, if there is one; a blank after the minus is not skipped and
  // fails the form.
  const size_t start = i;
  if (i < text.size() && text[i] == '-') ++i;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return static_cast<int>(i - from);
  };
  int count = digits();
  if (f.form == FieldForm::real) {
    if (i == text.size() || text[i] != '.') return false;
    ++i;
    const int after = digits();
    // The decimals must match exactly, while digits before the point may be absent: "-.5" with one
    // decimal is -0.5.
    if (after != f.decimals) return false;
    count += after;
  }
  // Rejects trailing characters, blanks included, and a point or minus without a digit.
  if (i != text.size() || count == 0) return false;
  // The copy ends the text for strtod, which would otherwise run on into the next column of the
  // record.
  value = std::strtod(std::string(text.substr(start)).c_str(), nullptr);
  return true;
}

// A record's fields re-read by its layout: the numbers in the order of the fields and its text
// field, trailing blanks removed.
struct Reread {
  // Only integer and real fields are added, so indexes into this list skip text and blank fields.
  std::vector<Number> numbers;
  std::string text;
};

std::string reread(const target_reading::Record &r, const std::string &which, Reread &out) {
  const RecordLayout &layout = target_reading::record_layout(r.kind);
  const std::string_view text = r.text;
  // Only the title may be shorter than its layout; the other records need the exact length.
  const bool fits = r.kind == RecordKind::title ? text.size() <= static_cast<size_t>(layout.length)
                                                : text.size() == static_cast<size_t>(layout.length);
  if (!fits) return which + " has " + std::to_string(text.size()) + " characters";
  for (int n = 0; n < layout.field_count; ++n) {
    const FieldLayout &f = layout.fields[n];
    // Layout columns count from 1. A field that begins past the end of a short title is taken as
    // empty, since substr would throw there.
    const size_t first = static_cast<size_t>(f.first_column - 1);
    const std::string_view field = first < text.size() ? text.substr(first, f.width) : "";
    const std::string where = which + ", " + f.name + " \"" + std::string(field) + "\"";
    // Constants are compared with their exact characters, whatever the field's form, before it is
    // read.
    if (f.constant != nullptr && field != f.constant) return where + " is not its constant";
    switch (f.form) {
    case FieldForm::text:
      out.text = trimmed_right(field);
      break;
    case FieldForm::blanks:
      if (field.find_first_not_of(' ') != std::string_view::npos) return where + " is no blanks";
      break;
    case FieldForm::integer:
    case FieldForm::real: {
      Number value;
      if (!reread_number(field, f, value)) return where + " is read, but is no number of its form";
      out.numbers.push_back(value);
      break;
    }
    }
  }
  return {};
}

std::string check_read_error(const target_reading::ReadError &e, std::string_view bytes) {
  const int lines = static_cast<int>(lines_of(bytes).size());
  const std::string said = "read error at line " + std::to_string(e.line) + " of " +
                           std::to_string(lines) + ": \"" + e.reason + "\"";
  if (e.reason.empty()) return said + ": no reason";
  if (bytes.empty()) return e.line == 0 ? "" : said + ": an empty file has no line";
  if (e.line < 1 || e.line > lines + 1) return said + ": no line of the input";
  if (e.line == lines + 1 && e.reason.rfind("the file ends before ", 0) != 0)
    return said + ": the line after the last, but not about the file's end";
  return {};
}

bool same_target(const Target &a, const Target &b) {
  auto same3 = [](const std::array<Number, 3> &x, const std::array<Number, 3> &y) {
    return same(x[0], y[0]) && same(x[1], y[1]) && same(x[2], y[2]);
  };
  // Sizes are compared first, so the loops below can index both targets with one counter.
  if (a.title != b.title || a.atom_count != b.atom_count || a.centre_code != b.centre_code ||
      a.centric != b.centric || a.lattice_letter != b.lattice_letter ||
      a.centring_vectors.size() != b.centring_vectors.size() ||
      a.operations.size() != b.operations.size() || a.atoms.size() != b.atoms.size() ||
      a.records.size() != b.records.size())
    return false;
  for (int i = 0; i < 6; ++i)
    if (!same(a.cell[i], b.cell[i])) return false;
  for (size_t k = 0; k < a.centring_vectors.size(); ++k)
    if (!same3(a.centring_vectors[k], b.centring_vectors[k])) return false;
  for (size_t k = 0; k < a.operations.size(); ++k) {
    const target_reading::Operation &x = a.operations[k], &y = b.operations[k];
    if (x.line != y.line || !same3(x.translation, y.translation)) return false;
    for (int r = 0; r < 3; ++r)
      if (!same3(x.rotation[r], y.rotation[r])) return false;
  }
  for (size_t k = 0; k < a.atoms.size(); ++k) {
    const target_reading::Atom &x = a.atoms[k], &y = b.atoms[k];
    if (x.name != y.name || x.line != y.line || !same3(x.coordinates, y.coordinates) ||
        !same3(x.deviations, y.deviations))
      return false;
  }
  for (size_t k = 0; k < a.records.size(); ++k)
    if (a.records[k].kind != b.records[k].kind || a.records[k].text != b.records[k].text)
      return false;
  return true;
}

// The target's records against the input's lines, each re-read by its columns against the
// target's fields, and the records joined again read as the same target.
std::string check_target(const Target &t, std::string_view bytes) {
  const std::vector<std::string_view> lines = lines_of(bytes);
  const size_t atoms = t.atoms.size(), centrings = t.centring_vectors.size(),
               operations = t.operations.size();
  // Equal counts here keep lines[n] in range in the loop below.
  if (t.records.size() != lines.size())
    return std::to_string(t.records.size()) + " records read of " + std::to_string(lines.size()) +
           " lines";
  // These sums fix the index of every record: with 2 atoms, 1 centring vector and 4 operations
  // there are 10 records, atoms at 3 and 4, the vector at 5 and operations from 6 to 9.
  if (t.records.size() != 3 + atoms + centrings + operations)
    return std::to_string(t.records.size()) + " records, but " + std::to_string(atoms) +
           " atoms, " + std::to_string(centrings) + " centring vectors and " +
           std::to_string(operations) + " operations";
  // At least one centring vector is required, which the lattice letter's test relies on when it
  // takes the first.
  if (centrings < 1 || centrings > 4 || operations > 48)
    return std::to_string(centrings) + " centring vectors and " + std::to_string(operations) +
           " operations read";
  for (size_t n = 0; n < t.records.size(); ++n) {
    const target_reading::Record &r = t.records[n];
    const RecordKind kind = n == 0                      ? RecordKind::title
                            : n == 1                    ? RecordKind::header
                            : n == 2                    ? RecordKind::cell
                            : n < 3 + atoms             ? RecordKind::atom
                            : n < 3 + atoms + centrings ? RecordKind::centring
                                                        : RecordKind::symmetry;
    const std::string which = "record " + std::to_string(n + 1);
    // The kind is settled before the fields are re-read, because reread picks the layout by the
    // record's own kind and the cases below index its numbers.
    if (r.kind != kind) return which + " read as the wrong kind";
    if (r.text != lines[n]) return which + "'s text is not its line";
    Reread f;
    if (std::string fault = reread(r, which, f); !fault.empty()) return fault;
    switch (kind) {
    case RecordKind::title:
      if (t.title != f.text) return "the title read as \"" + t.title + "\"";
      break;
    case RecordKind::header: {
      // A count of "-0" is 0.
      const auto is = [](const Number &v, double n) { return v && *v == n; };
      // A count is absent from the target exactly when the header's field is asterisks.
      if (t.atom_count ? !is(f.numbers[1], *t.atom_count) : f.numbers[1].has_value())
        return "the header's atom count read differently";
      // Without a count, the atoms read must exceed max_target_atoms; with one, they must equal
      // it.
      if (t.atom_count ? *t.atom_count != static_cast<int>(atoms)
                       : atoms <= static_cast<size_t>(rux::max_target_atoms))
        return "the header counts " + text_of(f.numbers[1]) + " atoms, " + std::to_string(atoms) +
               " read";
      if (!is(f.numbers[2], static_cast<double>(centrings)) ||
          !is(f.numbers[3], static_cast<double>(operations)))
        return "the header counts " + text_of(f.numbers[2]) + " centring vectors and " +
               text_of(f.numbers[3]) + " operations";
      // Code 1 goes with centric and code 2 with not centric; no other code may be read.
      if (!is(f.numbers[4], t.centre_code) || (t.centre_code != 1 && t.centre_code != 2) ||
          t.centric != (t.centre_code == 1))
        return "the centre code read as " + std::to_string(t.centre_code);
      break;
    }
    case RecordKind::cell:
      for (int i = 0; i < 6; ++i)
        if (!same(f.numbers[i], t.cell[i])) return "the cell's value " + std::to_string(i + 1);
      break;
    case RecordKind::atom: {
      const target_reading::Atom &a = t.atoms[n - 3];
      if (a.line != static_cast<int>(n + 1))
        return which + ": its atom says line " + std::to_string(a.line);
      if (a.name != f.text) return which + ": the atom's name read as \"" + a.name + "\"";
      for (int i = 0; i < 3; ++i)
        if (!same(f.numbers[i], a.coordinates[i]) || !same(f.numbers[3 + i], a.deviations[i]))
          return which + ": the atom's numbers read differently";
      break;
    }
    case RecordKind::centring:
      for (int i = 0; i < 3; ++i)
        if (!same(f.numbers[i], t.centring_vectors[n - 3 - atoms][i]))
          return which + ": the centring vector read differently";
      break;
    case RecordKind::symmetry: {
      const target_reading::Operation &o = t.operations[n - 3 - atoms - centrings];
      if (o.line != static_cast<int>(n + 1))
        return which + ": its operation says line " + std::to_string(o.line);
      for (int row = 0; row < 3; ++row) {
        // Each row takes four numbers, the translation before its three rotation elements: row 2
        // uses index 8 and then 9 to 11.
        bool agree = same(f.numbers[4 * row], o.translation[row]);
        for (int c = 0; c < 3; ++c)
          agree = agree && same(f.numbers[4 * row + 1 + c], o.rotation[row][c]);
        if (!agree) return which + ": the operation read differently";
      }
      break;
    }
    }
  }
  if (t.lattice_letter) {
    // The table ends at a row with letter '\0', so an unknown letter stops there and is reported.
    const rux::CentringRow *row = rux::centring_rows;
    while (row->letter != '\0' && row->letter != *t.lattice_letter) ++row;
    // Asterisks have no value and so do not pass as zero.
    const auto near_zero = [](const Number &v) { return v && std::fabs(*v) <= 1e-7; };
    if (row->letter == '\0' || row->count != static_cast<int>(centrings) ||
        !std::all_of(t.centring_vectors[0].begin(), t.centring_vectors[0].end(), near_zero))
      return std::string("lattice letter ") + *t.lattice_letter + " of other vectors";
  }
  std::string again;
  // Every record gets CR LF whatever the input used, so the second reading also shows that line
  // ends do not change the target.
  for (const target_reading::Record &r : t.records) again += r.text + "\r\n";
  const target_reading::Reading second = target_reading::read_target(again);
  if (const auto *e = std::get_if<target_reading::ReadError>(&second))
    return "its records with CR LF read as no target: " + std::to_string(e->line) + ": " +
           e->reason;
  if (!same_target(t, std::get<Target>(second)))
    return "its records with CR LF read as another target";
  return {};
}

// Why a CIF cannot take the target, "" when it can.
std::string refusal_due(const Target &t) {
  if (!t.lattice_letter) return "no lattice letter";
  for (const target_reading::Operation &o : t.operations)
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        const Number &v = o.rotation[r][c];
        // The value's presence is tested before it is used, here and for the translation; a target
        // that passes has a number in each place operation_of reads.
        if (!v) return "a rotation element of asterisks";
        // Comparing with the floor turns away fractions as well as values beyond -9 to 9.
        if (*v < -9 || *v > 9 || *v != std::floor(*v)) return "a rotation element out of range";
      }
      if (!o.translation[r]) return "a translation of asterisks";
      const double k = *o.translation[r] * D;
      // The allowance is a millionth of the translation: 0.33333333 gives 7.99999992 and passes as
      // 8, while 0.3333 gives 7.9992 and is off the grid.
      if (std::fabs(k - std::round(k)) > 1e-6 * D) return "a translation off the 1/24 grid";
    }
  for (const target_reading::Atom &a : t.atoms)
    if (a.name.empty()) return "an atom without a name";
  return {};
}

gemmi::Op operation_of(const target_reading::Operation &o) {
  gemmi::Op op;
  for (int r = 0; r < 3; ++r) {
    // A gemmi operation keeps rotation elements in the same units as translations, so 1 is stored
    // as D. The dereferences need a target for which refusal_due gave "".
    for (int c = 0; c < 3; ++c) op.rot[r][c] = static_cast<int>(*o.rotation[r][c]) * D;
    const long k = std::lround(*o.translation[r] * D);
    // C++ remainders keep the sign, so D is added before the second one: -0.25 is -6, which
    // becomes 18, or 3/4, and a whole 1 becomes 0.
    op.tran[r] = static_cast<int>(((k % D) + D) % D);
  }
  return op;
}

bool noted(const tov2cif::Cif &c, int line) {
  // Only the line is matched, not the text, so one warning answers for all values on that line.
  return std::any_of(c.notes.begin(), c.notes.end(),
                     [&](const tov2cif::Note &n) { return n.line == line; });
}

// A value of the CIF against the target's number: ? where the target has asterisks (a warning
// at its line), otherwise the same decimal: gemmi's reading of it within a few units of the
// last place of a double.
std::string check_number(const std::string &value, const Number &want, const tov2cif::Cif &c,
                         int line, const std::string &what) {
  if (!want) {
    if (value != "?") return what + " of asterisks written as " + value;
    if (!noted(c, line)) return what + " of asterisks written as ? without a warning";
    return {};
  }
  const double got = cif::as_number(value);
  // The test is negated so that NaN, which gemmi gives for text that is no number, fails too. The
  // allowance is absolute up to 1 and relative above it.
  if (!(std::fabs(got - *want) <= 1e-12 * std::max(1.0, std::fabs(*want))))
    return what + " " + std::to_string(*want) + " written as " + value;
  return {};
}

// The CIF as gemmi reads it: one block, its title, cell, operations and atom sites the target's.
std::string check_cif(const Target &t, const tov2cif::Cif &c, int lines) {
  for (const tov2cif::Note &n : c.notes)
    if (n.text.empty() || n.line < 0 || n.line > lines)
      return "a warning at line " + std::to_string(n.line) + ": \"" + n.text + "\"";
  // Line feed is the only control character allowed; a tab or CR is a fault.
  for (char ch : c.text)
    if (ch != '\n' && (ch < ' ' || ch > '~')) return "the CIF holds a byte outside ASCII text";
  cif::Document doc;
  try {
    doc = cif::read_string(c.text);
  } catch (const std::exception &e) {
    return std::string("gemmi cannot read the CIF: ") + e.what();
  }
  if (doc.blocks.size() != 1 || doc.blocks[0].name != "fuzz") return "not the one block named";
  cif::Block &b = doc.blocks[0];

  const std::string *title = b.find_value("_publ_section_title");
  if (title == nullptr) return "no title";
  if (t.title.empty()) {
    if (*title != "?") return "an empty title written as " + *title;
  } else if (printable(t.title)) {
    const std::string got = cif::as_string(*title);
    // A title that begins with ';' may come back with a blank before it, since a semicolon at the
    // start of a line delimits a text field in CIF.
    if (got != t.title && !(t.title[0] == ';' && got == " " + t.title))
      return "the title \"" + t.title + "\" reads back as \"" + got + "\"";
  } else if (!noted(c, 1)) {
    return "a title of other characters without a warning";
  }

  static const char *const cell_tags[] = {"_cell_length_a",   "_cell_length_b",
                                          "_cell_length_c",   "_cell_angle_alpha",
                                          "_cell_angle_beta", "_cell_angle_gamma"};
  for (int i = 0; i < 6; ++i) {
    const std::string *v = b.find_value(cell_tags[i]);
    if (v == nullptr) return std::string("no ") + cell_tags[i];
    // All six cell values stand on record 3, the line where a warning for asterisks is looked up.
    if (std::string fault = check_number(*v, t.cell[i], c, 3, cell_tags[i]); !fault.empty())
      return fault;
  }

  cif::Column symops = b.find_values("_space_group_symop_operation_xyz");
  // An operation's key is its nine rotation elements and three translations, row by row with the
  // translation last.
  std::set<std::array<int, 12>> listed;
  for (const std::string &v : symops) {
    gemmi::Op op;
    try {
      op = gemmi::parse_triplet(cif::as_string(v));
    } catch (const std::exception &e) { return "operation " + v + " does not parse: " + e.what(); }
    std::array<int, 12> key{};
    for (int r = 0; r < 3; ++r) {
      // The parsed translations are not wrapped here, so a listed operation matches only if it
      // already lies in the 0 to D - 1 range operation_of yields.
      for (int k = 0; k < 3; ++k) key[4 * r + k] = op.rot[r][k];
      key[4 * r + 3] = op.tran[r];
    }
    if (!listed.insert(key).second) return "operation " + v + " listed twice";
  }
  std::vector<gemmi::Op> want;
  for (const target_reading::Operation &o : t.operations) want.push_back(operation_of(o));
  // A target without operations still stands for the identity, which the CIF must list.
  if (want.empty()) want.push_back(gemmi::Op::identity());
  for (const gemmi::Op &op : want) {
    std::array<int, 12> key{};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) key[4 * r + k] = op.rot[r][k];
      key[4 * r + 3] = op.tran[r];
    }
    // The comparison runs one way: each of the target's operations must be listed, but further
    // ones pass, as centring vectors and the centre code are not worked into the wanted list.
    if (!listed.count(key)) return "operation " + op.triplet() + " not listed";
  }

  static const char *const site_tags[] = {"_atom_site_label", "_atom_site_fract_x",
                                          "_atom_site_fract_y", "_atom_site_fract_z"};
  cif::Column columns[4];
  for (int i = 0; i < 4; ++i) {
    columns[i] = b.find_values(site_tags[i]);
    // Each column must have one value per atom before the loop below indexes all four by atom.
    if (columns[i].length() != static_cast<int>(t.atoms.size()))
      return std::string(site_tags[i]) + " has " + std::to_string(columns[i].length()) +
             " values for " + std::to_string(t.atoms.size()) + " atoms";
  }
  for (size_t k = 0; k < t.atoms.size(); ++k) {
    const target_reading::Atom &a = t.atoms[k];
    const std::string label = cif::as_string(columns[0][static_cast<int>(k)]);
    // A printable name must come back unchanged; any other needs a printable label and a warning
    // at the atom's line.
    if (printable(a.name) ? label != a.name : !printable(label) || !noted(c, a.line))
      return "atom \"" + a.name + "\" labelled \"" + label + "\"";
    for (int i = 0; i < 3; ++i) {
      const std::string &v = columns[1 + i][static_cast<int>(k)];
      const std::string what = "atom " + label + ": " + site_tags[1 + i];
      if (std::string fault = check_number(v, a.coordinates[i], c, a.line, what); !fault.empty())
        return fault;
      // A coordinate of asterisks is written as ?, so there is no deviation to look for.
      if (!a.coordinates[i]) continue;
      const size_t open = v.find('(');
      const Number &dev = a.deviations[i];
      // A deviation of asterisks must leave no parenthesis and have a warning, whereas one of 0
      // below needs no warning.
      if (!dev) {
        if (open != std::string::npos) return what + " of no deviation written as " + v;
        if (!noted(c, a.line)) return what + ": a deviation of asterisks without a warning";
        continue;
      }
      if (*dev == 0) {
        if (open != std::string::npos) return what + " of deviation 0 written as " + v;
        continue;
      }
      const size_t point = v.find('.');
      if (open == std::string::npos || v.back() != ')')
        return what + " of deviation " + std::to_string(*dev) + " written as " + v;
      // The deviation counts in units of the last decimal: "0.1234(5)" has its point at 1 and
      // parenthesis at 6, so 4 decimals and 5 / 10000 = 0.0005. Without a point it is taken as
      // whole units.
      const int decimals =
          point == std::string::npos || point > open ? 0 : static_cast<int>(open - point - 1);
      const double su = std::strtod(v.substr(open + 1, v.size() - open - 2).c_str(), nullptr) /
                        std::pow(10.0, decimals);
      if (!(std::fabs(su - *dev) <= 1e-12))
        return what + " of deviation " + std::to_string(*dev) + " written as " + v;
    }
  }
  return {};
}

} // namespace

std::string check_target_reading(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  const target_reading::Reading reading = target_reading::read_target(bytes);
  if (const auto *e = std::get_if<target_reading::ReadError>(&reading))
    return check_read_error(*e, bytes);
  const Target &t = std::get<Target>(reading);
  if (std::string fault = check_target(t, bytes); !fault.empty()) return fault;
  // Worked out before the writing, so that cif_of's answer is judged against an independent
  // reading of the target.
  const std::string due = refusal_due(t);
  const int lines = static_cast<int>(t.records.size());
  tov2cif::Cif written;
  try {
    written = tov2cif::cif_of(t, "fuzz", "fuzz.TOV");
  } catch (const tov2cif::Refusal &r) {
    // A refusal is a fault when nothing calls for it; when one is due, only its line and text are
    // checked, not whether it gives the same reason.
    if (due.empty()) return "refused, though a CIF can take it: " + r.note.text;
    if (r.note.text.empty() || r.note.line < 1 || r.note.line > lines)
      return "a refusal at line " + std::to_string(r.note.line) + ": \"" + r.note.text + "\"";
    return {};
  } catch (const std::exception &e) { return std::string("the CIF's writing throws: ") + e.what(); }
  // Also guards the call below: check_cif dereferences rotation and translation values that only a
  // target without a due refusal is known to have.
  if (!due.empty()) return "written, though it holds " + due;
  return check_cif(t, written, lines);
}

} // namespace rux::fuzz
