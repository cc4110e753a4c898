// Reads a CIF data block into a Structure: the numbers as decimal text with their "(n)", the
// operations from the list, else the Hall symbol, else the H-M symbol.
#include "cif2rux/cif_reading.h"

#include "cif2rux/symmetry_reduction.h"

#include <gemmi/numb.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

namespace cif2rux {

namespace cif = gemmi::cif;

namespace {

struct Refused {
  Note note;
};

[[noreturn]] void refuse(int line, std::string text) { throw Refused{{line, std::move(text)}}; }

// Item lookups that keep the line of the item.
struct Found {
  const std::string *value = nullptr;
  int line = 0;
};

// Whether `tag` is `lower_tag` up to the case of its letters, as gemmi compares tags; the
// lookups below take their tags in lower case and so copy nothing.
bool same_tag(const std::string &tag, std::string_view lower_tag) {
  if (tag.size() != lower_tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i)
    if (gemmi::lower(tag[i]) != lower_tag[i]) return false;
  return true;
}

Found find_pair(const cif::Block &block, std::string_view lower_tag) {
  for (const cif::Item &item : block.items)
    if (item.type == cif::ItemType::Pair && same_tag(item.pair[0], lower_tag))
      return {&item.pair[1], item.line_number};
  return {};
}

int column_of(const cif::Loop &loop, std::string_view lower_tag) {
  for (size_t c = 0; c < loop.tags.size(); ++c)
    if (same_tag(loop.tags[c], lower_tag)) return static_cast<int>(c);
  return -1;
}

const cif::Item *find_loop(const cif::Block &block, std::string_view lower_tag, int &column) {
  for (const cif::Item &item : block.items)
    if (item.type == cif::ItemType::Loop) {
      const int c = column_of(item.loop, lower_tag);
      if (c >= 0) {
        column = c;
        return &item;
      }
    }
  return nullptr;
}

// What cif::as_string gives, without a copy.
std::string_view unquoted(const std::string &value) {
  if (value.empty() || cif::is_null(value)) return {};
  if (value[0] == '"' || value[0] == '\'')
    return std::string_view(value).substr(1, value.size() - 2);
  if (value[0] == ';' && value.size() > 2 && *(value.end() - 2) == '\n') {
    const bool crlf = *(value.end() - 3) == '\r';
    return std::string_view(value).substr(1, value.size() - (crlf ? 4 : 3));
  }
  return value;
}

// Replaces what is not printable ASCII: a blank for white space and control characters, "?"
// for every byte of a non-ASCII character; runs of blanks become one.
std::string ascii_text(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char put = c < 0x20 || c == 0x7f ? ' ' : c >= 0x80 ? '?' : static_cast<char>(c);
    if (c >= 0xc0) { // one "?" per character, not per byte
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
    }
    if (put == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += put;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string first_text(const cif::Block &block, std::initializer_list<const char *> tags) {
  for (const char *tag : tags) {
    if (const std::string *v = find_pair(block, tag).value)
      if (!cif::is_null(*v)) return ascii_text(unquoted(*v));
    int column = 0;
    if (const cif::Item *loop = find_loop(block, tag, column))
      if (loop->loop.length() > 0 && !cif::is_null(loop->loop.val(0, column)))
        return ascii_text(unquoted(loop->loop.val(0, column)));
  }
  return "";
}

// `what` gives the item's name for a message; it is made only for a fault.
template <class What> Measured number_at(const std::string &raw, int line, What what) {
  if (cif::is_null(raw)) refuse(line, what() + " is '" + raw + "'");
  std::optional<Measured> m = parse_measured(unquoted(raw));
  if (!m) refuse(line, what() + " is not a number: '" + ascii_text(unquoted(raw)) + "'");
  return *m;
}

double approximate(const Measured &m) {
  std::string text;
  text.reserve(m.value.digits.size() + 16);
  if (m.value.negative) text += '-';
  text.append(m.value.digits).append("e").append(std::to_string(m.value.exponent));
  return std::strtod(text.c_str(), nullptr);
}

char letter_of(const std::string &symbol, bool hall) {
  size_t i = symbol.find_first_not_of(" \t");
  if (hall && i != std::string::npos && symbol[i] == '-')
    i = symbol.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos) return 0;
  const char c = static_cast<char>(symbol[i] & ~0x20);
  if (c == 'H') return 'R';
  // Only a lattice letter counts; a symbol that opens otherwise says nothing of the centring.
  return c == 'P' || c == 'A' || c == 'B' || c == 'C' || c == 'I' || c == 'F' || c == 'R' ? c : 0;
}

std::vector<gemmi::Op> ops_of(const gemmi::GroupOps &group) {
  std::vector<gemmi::Op> ops;
  for (const gemmi::Op::Tran &c : group.cen_ops)
    for (const gemmi::Op &s : group.sym_ops) ops.push_back(s.add_centering(c));
  return ops;
}

// gemmi places a screw subscript's translation along the rotation's axis, and indexes out of
// bounds where a matrix symbol neither names nor implies one (a subscript on a face diagonal,
// or on a later symbol without x, y or z outside the implied cases): such a Hall symbol is
// refused before gemmi reads it. The implied axes are gemmi's: z for the first symbol, x for a
// second 2-fold after a 2- or 4-fold.
bool hall_screws_have_axes(const std::string &hall) {
  size_t at = hall.find_first_not_of(" \t_");
  if (at != std::string::npos && hall[at] == '-') ++at;
  at = hall.find_first_not_of(" \t_", at);
  if (at == std::string::npos) return true;
  ++at; // the lattice letter
  int position = 0, previous = 0;
  for (;;) {
    at = hall.find_first_not_of(" \t_", at);
    if (at == std::string::npos || hall[at] == '(') return true;
    const size_t end = std::min(hall.find_first_of(" \t_", at), hall.size());
    std::string symbol = hall.substr(at, end - at);
    at = end;
    ++position;
    if (symbol == "1") continue; // gemmi skips it without taking it as the previous fold
    if (symbol[0] == '-') symbol.erase(0, 1);
    if (symbol.empty() || symbol[0] < '1' || symbol[0] > '6') return true; // gemmi refuses it
    const int fold = symbol[0] - '0';
    bool screw = false, named = false, diagonal = false;
    for (size_t i = 1; i < symbol.size(); ++i) {
      const char c = symbol[i];
      screw |= c >= '1' && c <= '5';
      named |= c == 'x' || c == 'y' || c == 'z';
      diagonal |= c == '\'' || c == '"' || c == '*';
    }
    const bool implied =
        !named && !diagonal &&
        (position == 1 || (position == 2 && fold == 2 && (previous == 2 || previous == 4)));
    if (screw && !named && !implied) return false;
    previous = fold;
  }
}

std::vector<uint64_t> keys_of(const std::vector<gemmi::Op> &ops) {
  std::vector<uint64_t> keys;
  keys.reserve(ops.size());
  for (const gemmi::Op &op : ops) keys.push_back(key_if_fits(op));
  return keys;
}

// The first of `tags` with a value, and its line; "" when none has one.
std::string first_text(const cif::Block &block, std::initializer_list<const char *> tags,
                       int &line) {
  for (const char *tag : tags) {
    Found f = find_pair(block, tag);
    if (f.value && !cif::is_null(*f.value)) {
      line = f.line;
      return cif::as_string(*f.value);
    }
  }
  return "";
}

void read_symmetry(const cif::Block &block, BlockReading &r) {
  Structure &s = r.structure;
  // The tags in lower case, as the lookups take them.
  int hm_line = 0, hall_line = 0;
  const std::string hm =
      first_text(block, {"_space_group_name_h-m_alt", "_symmetry_space_group_name_h-m"}, hm_line);
  const std::string hall =
      first_text(block, {"_space_group_name_hall", "_symmetry_space_group_name_hall"}, hall_line);
  s.symbol = ascii_text(hm);
  s.symbol_letter = !hm.empty() ? letter_of(hm, false) : !hall.empty() ? letter_of(hall, true) : 0;

  for (const char *tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    int column = 0;
    const cif::Item *loop = find_loop(block, tag, column);
    Found pair = find_pair(block, tag);
    if (!loop && !pair.value) continue;
    const int line = loop ? loop->line_number : pair.line;
    s.symmetry_line = line;
    std::vector<const std::string *> texts;
    if (loop) {
      texts.reserve(loop->loop.length());
      for (size_t row = 0; row < loop->loop.length(); ++row)
        texts.push_back(&loop->loop.val(row, column));
    } else {
      texts.push_back(pair.value);
    }
    auto twice = [&](size_t n) {
      r.warnings.push_back({line, "operation " + std::to_string(n + 1) + " '" +
                                      ascii_text(cif::as_string(*texts[n])) +
                                      "' is listed twice; taken once"});
    };
    // File after file lists the same operations in the same order: a list read without a
    // fault is kept for the run, under its texts each led by its length.
    struct KeptList {
      std::vector<gemmi::Op> operations;
      std::vector<uint64_t> keys;
      std::vector<size_t> listed_twice;
    };
    static std::unordered_map<std::string, KeptList> kept_lists;
    std::string list_key;
    for (const std::string *text : texts) {
      const uint32_t length = static_cast<uint32_t>(text->size());
      list_key.append(reinterpret_cast<const char *>(&length), sizeof length).append(*text);
    }
    if (auto kept = kept_lists.find(list_key); kept != kept_lists.end()) {
      s.operations = kept->second.operations;
      s.operation_keys = kept->second.keys;
      for (size_t n : kept->second.listed_twice) twice(n);
    } else {
      KeptList read;
      std::vector<uint64_t> &seen = read.keys; // of the operations taken
      for (size_t n = 0; n < texts.size(); ++n) {
        if (cif::is_null(*texts[n]))
          refuse(line, "operation " + std::to_string(n + 1) + " is '" + *texts[n] + "'");
        const std::string text = cif::as_string(*texts[n]);
        gemmi::Op op;
        // gemmi multiplies the numbers of a triplet without a bound; none has more than 4
        // digits.
        size_t run = 0, longest_run = 0;
        for (char c : text)
          longest_run = std::max(longest_run, run = c >= '0' && c <= '9' ? run + 1 : 0);
        if (longest_run > 4)
          refuse(line, "operation " + std::to_string(n + 1) + " '" + ascii_text(text) +
                           "' cannot be read: a number of more than four digits");
        // The same few dozen triplets recur in list after list: each is parsed once per run.
        static std::unordered_map<std::string, gemmi::Op> parsed;
        if (auto known = parsed.find(text); known != parsed.end()) {
          op = known->second;
        } else {
          try {
            op = gemmi::parse_triplet(text);
          } catch (const std::exception &e) {
            refuse(line, "operation " + std::to_string(n + 1) + " '" + ascii_text(text) +
                             "' cannot be read: " + ascii_text(e.what()));
          }
          op.wrap();
          if (parsed.size() >= 4096) parsed.clear();
          parsed.emplace(text, op);
        }
        const uint64_t key = key_if_fits(op);
        if (key == no_key)
          refuse(line, "operation " + std::to_string(n + 1) + " '" + ascii_text(text) +
                           "' has a rotation element that is not an integer from -9 to 9");
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
          twice(n);
          read.listed_twice.push_back(n);
        } else {
          read.operations.push_back(op);
          seen.push_back(key);
        }
      }
      s.operations = read.operations;
      s.operation_keys = read.keys;
      if (kept_lists.size() >= 1024) kept_lists.clear();
      kept_lists.emplace(std::move(list_key), std::move(read));
    }
    if (s.operations.empty()) refuse(line, std::string("the operation list ") + tag + " is empty");
    return;
  }
  if (!hall.empty()) {
    s.symmetry_line = hall_line;
    if (!hall_screws_have_axes(hall))
      refuse(hall_line, "Hall symbol '" + ascii_text(hall) +
                            "' cannot be read: a screw subscript with no axis to lie along");
    try {
      s.operations = ops_of(gemmi::symops_from_hall(hall.c_str()));
      s.operation_keys = keys_of(s.operations);
    } catch (const std::exception &e) {
      refuse(hall_line,
             "Hall symbol '" + ascii_text(hall) + "' cannot be read: " + ascii_text(e.what()));
    }
    return;
  }
  if (!hm.empty()) {
    s.symmetry_line = hm_line;
    const double alpha = approximate(s.cell[3]), gamma = approximate(s.cell[5]);
    const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(hm, alpha, gamma);
    if (!sg) refuse(hm_line, "H-M symbol '" + ascii_text(hm) + "' is not known");
    // An unqualified symbol of a group with two origin choices does not say which.
    const gemmi::SpaceGroup *next = sg + 1;
    if (hm.find(':') == std::string::npos && sg->ext == '1' &&
        next < std::end(gemmi::spacegroup_tables::main) && next->number == sg->number &&
        next->ext == '2')
      refuse(hm_line, "H-M symbol '" + ascii_text(hm) +
                          "' has two origin choices and the block has no operation list or Hall "
                          "symbol to say which");
    s.operations = ops_of(sg->operations());
    s.operation_keys = keys_of(s.operations);
    return;
  }
  refuse(0, "no symmetry: no operation list, Hall symbol or H-M symbol");
}

void read_sites(const cif::Block &block, BlockReading &r) {
  static const char *const coordinate_tags[3] = {"_atom_site_fract_x", "_atom_site_fract_y",
                                                 "_atom_site_fract_z"};
  int columns[3] = {0, 0, 0};
  const cif::Item *loop = find_loop(block, coordinate_tags[0], columns[0]);
  if (!loop) {
    Found single = find_pair(block, coordinate_tags[0]);
    if (single.value) refuse(single.line, "atom sites outside a loop are not read");
    refuse(0, "no fractional coordinates (_atom_site_fract_x, _y, _z)");
  }
  const cif::Loop &l = loop->loop;
  const int line = loop->line_number;
  r.structure.sites_line = line;
  for (int k = 1; k < 3; ++k) {
    columns[k] = column_of(l, coordinate_tags[k]);
    if (columns[k] < 0) refuse(line, std::string("the site loop has no ") + coordinate_tags[k]);
  }
  const int label_column = column_of(l, "_atom_site_label");
  const int symbol_column = column_of(l, "_atom_site_type_symbol");
  const int occupancy_column = column_of(l, "_atom_site_occupancy");
  if (l.length() == 0) refuse(line, "the site loop has no sites");
  int partial = 0;
  for (size_t row = 0; row < l.length(); ++row) {
    Site site;
    std::string numbered;
    std::string_view label;
    if (label_column >= 0 && !cif::is_null(l.val(row, label_column)))
      label = unquoted(l.val(row, label_column));
    else if (symbol_column >= 0 && !cif::is_null(l.val(row, symbol_column)))
      label = unquoted(l.val(row, symbol_column));
    else
      label = numbered = "X" + std::to_string(row + 1);
    std::string ascii = ascii_text(label);
    if (ascii.size() > 8) {
      r.warnings.push_back(
          {line, "site label '" + ascii + "' cut to '" + ascii.substr(0, 8) + "'"});
      ascii.resize(8);
    }
    site.label = ascii;
    for (int k = 0; k < 3; ++k)
      site.xyz[k] = number_at(l.val(row, columns[k]), line,
                              [&] { return "site " + ascii + ": coordinate " + "xyz"[k]; });
    if (occupancy_column >= 0 && !cif::is_null(l.val(row, occupancy_column))) {
      std::optional<Measured> occupancy = parse_measured(unquoted(l.val(row, occupancy_column)));
      if (occupancy && approximate(*occupancy) < 1.0) ++partial;
    }
    r.structure.sites.push_back(std::move(site));
  }
  if (partial > 0)
    r.warnings.push_back({line, std::to_string(partial) + " of " + std::to_string(l.length()) +
                                    " sites have partial occupancy, which the structure file "
                                    "does not keep"});
  // The target file tells atoms apart by their first four characters without blanks. Labels
  // hold no NUL, so those characters packed into an integer compare as their text does.
  std::vector<uint32_t> names;
  names.reserve(r.structure.sites.size());
  for (const Site &site : r.structure.sites) {
    uint32_t packed = 0;
    int kept = 0;
    for (char c : site.label)
      if (c != ' ' && kept < 4) packed |= uint32_t{static_cast<unsigned char>(c)} << (8 * kept++);
    names.push_back(packed);
  }
  std::vector<bool> told(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i) {
    if (told[i]) continue;
    std::string same;
    int count = 0;
    for (size_t j = i; j < names.size(); ++j)
      if (names[j] == names[i]) {
        told[j] = true;
        same += (count++ ? ", " : "") + r.structure.sites[j].label;
      }
    if (count > 1) {
      std::string name;
      for (uint32_t n = names[i]; n != 0; n >>= 8) name += static_cast<char>(n & 0xff);
      r.warnings.push_back(
          {line, "sites " + same + " have the same name '" + name + "' in the target file"});
    }
  }
}

} // namespace

bool holds_structure(const cif::Block &block) {
  int column = 0;
  return find_pair(block, "_cell_length_a").value || find_loop(block, "_cell_length_a", column) ||
         find_pair(block, "_atom_site_fract_x").value ||
         find_loop(block, "_atom_site_fract_x", column);
}

BlockReading read_block(const cif::Block &block) {
  BlockReading r;
  try {
    static const char *const cell_tags[6] = {"_cell_length_a",   "_cell_length_b",
                                             "_cell_length_c",   "_cell_angle_alpha",
                                             "_cell_angle_beta", "_cell_angle_gamma"};
    for (int k = 0; k < 6; ++k) {
      Found f = find_pair(block, cell_tags[k]);
      if (!f.value) refuse(0, std::string("no ") + cell_tags[k]);
      r.structure.cell[k] = number_at(*f.value, f.line, [&] { return std::string(cell_tags[k]); });
      r.structure.cell_lines[k] = f.line;
    }
    const double a = approximate(r.structure.cell[0]), b = approximate(r.structure.cell[1]),
                 c = approximate(r.structure.cell[2]), al = approximate(r.structure.cell[3]),
                 be = approximate(r.structure.cell[4]), ga = approximate(r.structure.cell[5]);
    r.structure.rhombohedral_cell = std::fabs(a - b) < 1e-3 && std::fabs(b - c) < 1e-3 &&
                                    std::fabs(al - be) < 1e-3 && std::fabs(be - ga) < 1e-3;
    std::string title = ascii_text(block.name);
    const std::string name =
        first_text(block, {"_chemical_name_systematic", "_chemical_name_common",
                           "_chemical_name_mineral", "_chemical_formula_sum",
                           "_chemical_formula_structural", "_chemical_formula_moiety"});
    if (!name.empty()) title += " " + name;
    r.structure.title = title.substr(0, 80);
    read_symmetry(block, r);
    read_sites(block, r);
  } catch (const Refused &e) {
    r.refused = true;
    r.refusal = e.note;
  }
  return r;
}

} // namespace cif2rux
