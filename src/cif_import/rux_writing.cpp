// Writes the structure file's sections in the column layout its reader expects.
#include "cif_import/rux_writing.h"

#include "cif_import/cif_items.h"
#include "cif_import/messages.h"
#include "cif_import/run_memo.h"
#include "conversion/conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace cif2rux {

namespace {

constexpr int D = gemmi::Op::DEN;

// A translation in 1/24ths as the F10.7 field: seven decimals, rounded half up.
std::string translation_field(int t) {
  const int64_t scaled = (static_cast<int64_t>(t) * 20000000 + D) / (2 * D);
  return fixed_field(scaled, 7, 10, true);
}

// Back from the field text: the 1/24ths whose field this is, or -1.
int translation_of(std::string_view field) {
  static const std::array<std::string, D> fields = [] {
    std::array<std::string, D> f;
    for (int t = 0; t < D; ++t) f[t] = translation_field(t);
    return f;
  }();
  for (int t = 0; t < D; ++t)
    if (fields[t] == field) return t;
  return -1;
}

std::string rotation_field(int element) {
  const int e = element / D;
  std::string s = std::to_string(e);
  return s.size() > 2 ? "" : std::string(2 - s.size(), ' ') + s;
}

std::string symmetry_line(const gemmi::Op &op) {
  std::string line(10, ' ');
  for (int i = 0; i < 3; ++i) {
    if (i > 0) line += "    ";
    for (int j = 0; j < 3; ++j) line += rotation_field(op.rot[i][j]);
    line += translation_field(op.tran[i]);
  }
  return line;
}

// Reads a symmetry line back by its columns (11-16, 17-26; 31-36, 37-46; 51-56, 57-66).
bool read_symmetry_line(const std::string &line, gemmi::Op &op) {
  if (line.size() != 66) return false;
  for (int i = 0; i < 3; ++i) {
    const size_t start = 10 + 20 * i;
    for (int j = 0; j < 3; ++j) {
      // Two columns: a blank or a sign, then one digit.
      const char sign = line[start + 2 * j], digit = line[start + 2 * j + 1];
      if ((sign != ' ' && sign != '-') || digit < '0' || digit > '9') return false;
      op.rot[i][j] = (sign == '-' ? -(digit - '0') : digit - '0') * D;
    }
    op.tran[i] = translation_of(std::string_view(line).substr(start + 6, 10));
    if (op.tran[i] < 0) return false;
  }
  return true;
}

} // namespace

bool surely_reaches_target(rux::TargetValue what, int64_t scaled) {
  // The fields on the way: cell edges F10.4 and F10.4, angles F10.4 and F10.6, coordinates F8.5,
  // F10.6 and F10.6, deviations F8.5, F10.6 and F6.5. Each bound stays clear of the largest
  // magnitude that the narrowest of them holds (99.999999 below zero in F10.6, .99999 in F6.5)
  // by far more than the 4-byte real and the fields' roundings can move a value at these
  // magnitudes (under 10^-4).
  switch (what) {
  case rux::TargetValue::cell_edge: // |x| < 1000
    return scaled > -10000000 && scaled < 10000000;
  case rux::TargetValue::cell_angle: // -90 < x < 900
    return scaled > -900000 && scaled < 9000000;
  case rux::TargetValue::coordinate: // |x| < 90
    return scaled > -9000000 && scaled < 9000000;
  case rux::TargetValue::deviation: // 0 <= x < 0.9999
    return scaled >= 0 && scaled < 99990;
  }
  return false;
}

std::string format_rux(const Structure &s, const Reduction &r, RunMemo &memo) {
  const bool full = memo.full_checks;
  // A value that fits its field here may not fit the target's: refused rather than lost there.
  auto reaches = [full](rux::TargetValue what, int64_t scaled, const char *field, int width) {
    return (!full && surely_reaches_target(what, scaled)) ||
           rux::reaches_target(what, field, width);
  };
  std::string b;
  // About 70 bytes per symmetry line and 60 per site: one allocation for the whole text.
  b.reserve(256 + 70 * r.lines.size() + 60 * s.sites.size());
  b.append("TITLE\n ").append(s.title).append("\n");
  b.append("CELL DIMENSIONS\n").append(10, ' ');
  static const char *const cell_names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  for (int k = 0; k < 6; ++k) {
    std::optional<int64_t> v = round_to_decimals(s.cell[k].value, 4);
    char f[10];
    if (!v || !put_fixed_field(*v, 4, 10, true, f))
      refuse(s.cell_lines[k], Message::cell_too_wide, {cell_names[k]});
    const rux::TargetValue what =
        k < 3 ? rux::TargetValue::cell_edge : rux::TargetValue::cell_angle;
    if (!reaches(what, *v, f, 10))
      refuse(s.cell_lines[k], Message::cell_asterisks,
             {cell_names[k], ascii_text(std::string_view(f, 10))});
    b.append(f, 10);
  }
  b.append("\nSG NAME\n").append(10, ' ');
  b += r.centric ? 'C' : 'N';
  b += r.letter;
  if (!s.symbol.empty()) b.append(" ").append(s.symbol, 0, 60);
  b += "\nSYMMETRY\n";
  // The section and its check hang only on the letter, the mark, the lines and the CIF's
  // operations in their order: a section made and checked once is kept for the run, for the
  // files that list the same group the same way.
  std::vector<uint64_t> section_key{static_cast<uint64_t>(r.letter), r.centric, r.lines.size()};
  bool keyed = true;
  for (const gemmi::Op &op : r.lines) {
    section_key.push_back(key_if_fits(op));
    keyed = keyed && section_key.back() != no_key;
  }
  section_key.insert(section_key.end(), s.operation_keys.begin(), s.operation_keys.end());
  keyed = keyed && std::find(s.operation_keys.begin(), s.operation_keys.end(), no_key) ==
                       s.operation_keys.end();
  const auto kept = keyed && !full ? memo.sections.find(section_key) : memo.sections.end();
  if (kept != memo.sections.end()) {
    b += kept->second;
  } else {
    std::string section;
    std::vector<gemmi::Op> read_back;
    read_back.reserve(r.lines.size());
    for (const gemmi::Op &op : r.lines) {
      const std::string line = symmetry_line(op);
      // A line of an operation with a key reads back as that operation: every rotation element
      // a whole number from -9 to 9 in its two columns, every translation one of the 24ths,
      // each of whose fields is its own.
      gemmi::Op back = op;
      if ((full || !keyed) && !read_symmetry_line(line, back))
        refuse(s.symmetry_line, Message::operation_too_wide, {operation_text(op)});
      read_back.push_back(back);
      section.append(line).append("\n");
    }
    section += "*EOS\n";
    // The reader's view: every line with every centring vector, and its inversion for mark C.
    std::vector<uint64_t> widened, group = s.operation_keys;
    const std::vector<gemmi::Op> widened_ops = widen(r.letter, r.centric, read_back);
    widened.reserve(widened_ops.size());
    for (const gemmi::Op &op : widened_ops) widened.push_back(key_if_fits(op));
    std::sort(widened.begin(), widened.end());
    std::sort(group.begin(), group.end());
    if (read_back.size() > 48 || widened != group)
      refuse(s.symmetry_line, Message::lines_not_the_group, {std::to_string(group.size())});
    b += section;
    if (keyed) RunMemo::keep(memo.sections, std::move(section_key), std::move(section));
  }
  b += "ATOMS\n";
  // The two lines of a site, made apart: the ATCE line follows the whole ATCO line. A label
  // holds at most 8 characters.
  char coordinates[42], deviations[42];
  std::memcpy(coordinates, " ATCO    ", 9);
  std::memcpy(deviations, " ATCE    ", 9);
  for (const Site &site : s.sites) {
    const size_t label = std::min<size_t>(site.label.size(), 8);
    for (char *line : {coordinates, deviations}) {
      std::memcpy(line + 9, site.label.data(), label);
      std::memset(line + 9 + label, ' ', 8 - label);
    }
    // An F8.5 field; `what` names the value only for the refusal that it does not fit, here or
    // in the target file.
    auto put = [&](char *field, std::optional<int64_t> v, rux::TargetValue value, const char *what,
                   int k) {
      if (!v || !put_fixed_field(*v, 5, 8, false, field))
        refuse(s.sites_line, Message::site_value_too_wide,
               {site.label, std::string(what) + "xyz"[k]});
      if (!reaches(value, *v, field, 8))
        refuse(s.sites_line, Message::site_value_asterisks,
               {site.label, std::string(what) + "xyz"[k], ascii_text(std::string_view(field, 8))});
    };
    for (int k = 0; k < 3; ++k) {
      const Decimal &u = site.xyz[k].uncertainty;
      put(coordinates + 17 + 8 * k, round_to_decimals(site.xyz[k].value, 5),
          rux::TargetValue::coordinate, "coordinate ", k);
      put(deviations + 17 + 8 * k, u.digits.empty() ? 0 : round_to_decimals(u, 5),
          rux::TargetValue::deviation, "the uncertainty of ", k);
    }
    b.append(coordinates, 41).append("\n").append(deviations, 41).append("\n");
  }
  b += "*EOS\n";
  return b;
}

} // namespace cif2rux
