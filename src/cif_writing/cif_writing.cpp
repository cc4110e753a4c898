// Writes a target's value as a CIF 1.1 data block, every number from the target's own decimals.
#include "cif_writing/cif_writing.h"

#include "cif_import/symmetry_reduction.h"

#include <gemmi/symmetry.hpp>

#include <cmath>
#include <cstdint>
#include <set>

namespace tov2cif {

namespace {

using target_reading::Number;
using target_reading::RecordKind;

constexpr int D = gemmi::Op::DEN;

// A translation read back lies within 2e-7 of its multiple of 1/24 (seven decimals in the
// structure file, seven significant digits of a 4-byte real in the target); one further off was
// no such multiple.
constexpr double grid_tolerance = 1e-6;

const char *const axis_names[] = {"x", "y", "z"};
const char *const cell_names[] = {"a", "b", "c", "alpha", "beta", "gamma"};
const char *const cell_tags[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                 "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

// `units` in units of the `decimals`-th decimal, as a CIF number ("-0.4697", "12.5000").
std::string decimal_text(int64_t units, int decimals) {
  std::string digits = std::to_string(units < 0 ? -units : units);
  if (static_cast<int>(digits.size()) <= decimals)
    digits.insert(0, decimals + 1 - digits.size(), '0');
  if (decimals > 0) digits.insert(digits.size() - decimals, ".");
  if (units < 0) digits.insert(digits.begin(), '-');
  return digits;
}

int64_t units_of(double value, int decimals) {
  return std::llround(value * std::pow(10.0, decimals));
}

bool printable(char c) { return c >= ' ' && c <= '~'; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether `delimiter` can quote `text` in CIF 1.1: none of its own inside is followed by a blank,
// nor by '#', after which readers (gemmi among them) take the quote as the value's end and the
// rest as a comment.
bool quotes(char delimiter, const std::string &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == delimiter && (is_blank(text[i + 1]) || text[i + 1] == '#')) return false;
  return true;
}

// Whether `text` begins with `word` (lower case) in any letter case: only letters are folded, as
// the underscore of each reserved word is no letter.
bool starts_with_word(const std::string &text, const char *word) {
  for (size_t i = 0; word[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != word[i]) return false;
  }
  return true;
}

// Whether `text` (printable ASCII, not empty) stands in a CIF as it is.
bool bare(const std::string &text) {
  for (char c : text)
    if (is_blank(c)) return false;
  if (std::string("_#$'\"[];").find(text[0]) != std::string::npos) return false;
  if (text == "?" || text == ".") return false;
  for (const char *word : {"data_", "save_", "loop_", "global_", "stop_"})
    if (starts_with_word(text, word)) return false;
  return true;
}

// A value as a CIF writes it: bare, quoted, or (`long_form`) on lines of its own as a text
// field; empty when neither fits.
std::string cif_value(const std::string &text, bool &long_form) {
  long_form = false;
  if (bare(text)) return text;
  if (quotes('\'', text)) return "'" + text + "'";
  if (quotes('"', text)) return "\"" + text + "\"";
  long_form = true;
  if (text[0] == ';') return "";
  return "\n;" + text + "\n;";
}

// `text` with each character outside printable ASCII as "?" (a UTF-8 sequence as one);
// `changed` says whether there was one.
std::string ascii_of(const std::string &text, bool &changed) {
  std::string out;
  changed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (printable(text[i])) {
      out += text[i];
      continue;
    }
    out += '?';
    changed = true;
    if (c >= 0xc0)
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
  }
  return out;
}

std::string title_item(const target_reading::Target &t, std::vector<Note> &notes) {
  if (t.title.find_first_not_of(' ') == std::string::npos) return "_publ_section_title ?\n";
  bool changed = false;
  std::string title = ascii_of(t.title, changed);
  if (changed) notes.push_back(note<Message::title_characters>(1));
  bool long_form = false;
  std::string value = cif_value(title, long_form);
  if (value.empty()) {
    notes.push_back(note<Message::title_starts_text_field>(1));
    value = "\n; " + title + "\n;";
  }
  return "_publ_section_title" + std::string(long_form ? "" : " ") + value + "\n";
}

// The symmetry record as an operation: integer rotation elements, translations on the 1/24 grid.
gemmi::Op operation_of(const target_reading::Operation &o, int number) {
  const target_reading::RecordLayout &layout = target_reading::record_layout(RecordKind::symmetry);
  const std::string which = std::to_string(number);
  gemmi::Op op;
  for (int r = 0; r < 3; ++r) {
    const char *translation_name = layout.fields[4 * r].name;
    if (!o.translation[r]) refuse<Message::operation_absent>(o.line, which, translation_name);
    for (int c = 0; c < 3; ++c) {
      const Number &v = o.rotation[r][c];
      const char *name = layout.fields[4 * r + 1 + c].name;
      if (!v) refuse<Message::operation_absent>(o.line, which, name);
      if (*v < -9 || *v > 9 || *v != std::floor(*v))
        refuse<Message::rotation_range>(o.line, which, name, decimal_text(units_of(*v, 0), 0));
      op.rot[r][c] = static_cast<int>(*v) * D;
    }
    const double t = *o.translation[r] * D;
    const long k = std::lround(t);
    if (std::fabs(t - static_cast<double>(k)) > grid_tolerance * D)
      refuse<Message::translation_off_grid>(o.line, which, translation_name,
                                            decimal_text(units_of(*o.translation[r], 9), 9));
    op.tran[r] = static_cast<int>(((k % D) + D) % D);
  }
  return op;
}

std::string symmetry_items(const target_reading::Target &t, std::vector<Note> &notes) {
  if (!t.lattice_letter)
    refuse<Message::no_lattice_letter>(t.atoms.empty() ? 4 : t.atoms.back().line + 1);
  std::vector<gemmi::Op> lines;
  for (size_t n = 0; n < t.operations.size(); ++n)
    lines.push_back(operation_of(t.operations[n], static_cast<int>(n + 1)));
  if (lines.empty()) {
    notes.push_back(note<Message::no_symmetry_records>(0));
    lines.push_back(gemmi::Op::identity());
  }
  const std::vector<gemmi::Op> widened = cif2rux::widen(*t.lattice_letter, t.centric, lines);
  std::vector<gemmi::Op> ops;
  std::set<uint64_t> seen, said;
  for (size_t n = 0; n < widened.size(); ++n) {
    const gemmi::Op &op = widened[n];
    if (seen.insert(cif2rux::key_if_fits(op)).second) {
      ops.push_back(op);
      continue;
    }
    if (said.insert(cif2rux::key_if_fits(op)).second) {
      // The line whose widening gave it again.
      const size_t per_line = widened.size() / lines.size();
      const size_t record = n / per_line;
      const int line = record < t.operations.size() ? t.operations[record].line : 0;
      notes.push_back(note<Message::operation_twice>(line, cif2rux::operation_text(op)));
    }
  }
  std::string out;
  // The group's name where gemmi's table has a group of exactly these operations.
  const gemmi::SpaceGroup *group = nullptr;
  try {
    group = gemmi::find_spacegroup_by_ops(gemmi::split_centering_vectors(ops));
  } catch (const std::exception &) {
    group = nullptr; // no group of the table
  }
  if (group != nullptr) {
    bool long_form = false;
    out += "_space_group_name_H-M_alt " + cif_value(group->xhm(), long_form) + "\n";
    out += "_space_group_name_Hall " + cif_value(group->hall, long_form) + "\n";
    out += "_space_group_IT_number " + std::to_string(group->number) + "\n";
  }
  out += "loop_\n_space_group_symop_operation_xyz\n";
  for (const gemmi::Op &op : ops) out += cif2rux::operation_text(op) + "\n";
  return out;
}

// A coordinate with its deviation as the digits in parentheses, in units of its last decimal;
// the zeros that both end in are left out. A deviation of zero is no uncertainty.
std::string coordinate_text(int64_t coordinate, const Number &deviation) {
  int decimals = 6;
  if (!deviation) return decimal_text(coordinate, decimals);
  int64_t su = units_of(*deviation, 5) * 10;
  if (su == 0) return decimal_text(coordinate, decimals);
  while (decimals > 0 && coordinate % 10 == 0 && su % 10 == 0) {
    coordinate /= 10;
    su /= 10;
    --decimals;
  }
  return decimal_text(coordinate, decimals) + "(" + std::to_string(su) + ")";
}

std::string atom_items(const target_reading::Target &t, std::vector<Note> &notes) {
  if (t.atoms.empty()) return ""; // a loop holds at least one row
  std::string out = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                    "_atom_site_fract_z\n";
  for (const target_reading::Atom &a : t.atoms) {
    if (a.name.find_first_not_of(' ') == std::string::npos)
      refuse<Message::atom_without_name>(a.line, std::to_string(&a - t.atoms.data() + 1));
    bool changed = false;
    const std::string name = ascii_of(a.name, changed);
    if (changed) notes.push_back(note<Message::name_characters>(a.line, name));
    bool long_form = false;
    out += cif_value(name, long_form);
    for (int i = 0; i < 3; ++i) {
      out += ' ';
      if (!a.coordinates[i]) {
        notes.push_back(note<Message::coordinate_absent>(a.line, name, axis_names[i]));
        out += '?';
        continue;
      }
      if (!a.deviations[i])
        notes.push_back(
            note<Message::deviation_absent>(a.line, name, axis_names[i], axis_names[i]));
      out += coordinate_text(units_of(*a.coordinates[i], 6), a.deviations[i]);
    }
    out += '\n';
  }
  return out;
}

} // namespace

Cif cif_of(const target_reading::Target &t, const std::string &block_name,
           const std::string &source) {
  Cif cif;
  std::string &out = cif.text;
  bool changed = false;
  out = "# tov2cif 1.0: from " + ascii_of(source, changed) + "\n";
  out += "data_" + block_name + "\n";
  out += title_item(t, cif.notes);
  for (int i = 0; i < 6; ++i) {
    out += cell_tags[i];
    out += ' ';
    if (t.cell[i]) {
      out += decimal_text(units_of(*t.cell[i], i < 3 ? 4 : 6), i < 3 ? 4 : 6);
    } else {
      cif.notes.push_back(note<Message::cell_absent>(3, cell_names[i]));
      out += '?';
    }
    out += '\n';
  }
  // The atoms first: their records come before the symmetry records, and what is said of them
  // follows the file's order.
  std::vector<Note> atom_notes;
  const std::string atoms = atom_items(t, atom_notes);
  std::vector<Note> symmetry_notes;
  const std::string symmetry = symmetry_items(t, symmetry_notes);
  cif.notes.insert(cif.notes.end(), atom_notes.begin(), atom_notes.end());
  cif.notes.insert(cif.notes.end(), symmetry_notes.begin(), symmetry_notes.end());
  out += symmetry + atoms;
  return cif;
}

std::string block_name_of(const std::string &path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  for (char &c : name)
    if (!printable(c) || c == ' ') c = '_';
  return name.empty() ? "target" : name;
}

} // namespace tov2cif
