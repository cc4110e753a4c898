// Reads a CIF data block into a Structure: the numbers as decimal text with their "(n)", the
// symmetry by symmetry_reading, the sites with their labels as the target file will know them.
#include "cif2rux/cif_reading.h"

#include "cif2rux/cif_items.h"
#include "cif2rux/symmetry_reading.h"
#include "conversion/conversion.h"

#include <cmath>
#include <string_view>
#include <unordered_set>

namespace cif2rux {

namespace cif = gemmi::cif;

namespace {

// Tags compared and hashed as the lookups compare them (tag_char), without making that form.
struct TagHash {
  size_t operator()(std::string_view tag) const {
    size_t h = 0;
    for (char c : tag) h = h * 131 + static_cast<unsigned char>(tag_char(c));
    return h;
  }
};
struct SameTag {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (tag_char(a[i]) != tag_char(b[i])) return false;
    return true;
  }
};

// What gemmi checks over the whole document, checked here per block so that one faulty block
// leaves the others: every tag with a value, no tag twice.
void check_tags(const cif::Block &block) {
  std::unordered_set<std::string_view, TagHash, SameTag> tags;
  tags.reserve(2 * block.items.size() + 16);
  for (const cif::Item &item : block.items) {
    if (item.type == cif::ItemType::Pair) {
      if (item.pair[1].empty())
        refuse(item.line_number, Message::tag_without_value, {printable_bytes(item.pair[0])});
      if (!tags.insert(item.pair[0]).second)
        refuse(item.line_number, Message::tag_twice, {printable_bytes(item.pair[0])});
    } else if (item.type == cif::ItemType::Loop) {
      for (const std::string &t : item.loop.tags)
        if (!tags.insert(t).second)
          refuse(item.line_number, Message::tag_twice, {printable_bytes(t)});
    }
  }
}

// `what` gives the item's name for a message; it is made only for a fault.
template <class What> Measured number_at(const std::string &raw, int line, What what) {
  if (cif::is_null(raw)) refuse(line, Message::value_is_null, {what(), raw});
  std::optional<Measured> m = parse_measured(unquoted(raw));
  if (!m) refuse(line, Message::value_not_a_number, {what(), ascii_text(unquoted(raw))});
  return *m;
}

void read_cell(const cif::Block &block, Structure &s) {
  static const char *const cell_tags[6] = {"_cell_length_a",   "_cell_length_b",
                                           "_cell_length_c",   "_cell_angle_alpha",
                                           "_cell_angle_beta", "_cell_angle_gamma"};
  for (int k = 0; k < 6; ++k) {
    Found f = find_pair(block, cell_tags[k]);
    if (!f.value) refuse(0, Message::no_cell_item, {cell_tags[k]});
    s.cell[k] = number_at(*f.value, f.line, [&] { return std::string(cell_tags[k]); });
    s.cell_lines[k] = f.line;
  }
  const double a = approximate(s.cell[0]), b = approximate(s.cell[1]), c = approximate(s.cell[2]),
               al = approximate(s.cell[3]), be = approximate(s.cell[4]),
               ga = approximate(s.cell[5]);
  s.rhombohedral_cell = std::fabs(a - b) < 1e-3 && std::fabs(b - c) < 1e-3 &&
                        std::fabs(al - be) < 1e-3 && std::fabs(be - ga) < 1e-3;
}

// The labels of `sites` for a warning: the first five, then how many more.
std::string named_sites(const std::vector<std::string> &sites) {
  constexpr size_t shown = 5;
  std::string said;
  for (size_t i = 0; i < sites.size() && i < shown; ++i) said += (i ? ", " : "") + sites[i];
  if (sites.size() > shown) said += " and " + std::to_string(sites.size() - shown) + " more";
  return said;
}

void read_title(const cif::Block &block, Structure &s) {
  std::string title = ascii_text(block.name);
  const std::string name = first_value_as_ascii(
      block, {"_chemical_name_systematic", "_chemical_name_common", "_chemical_name_mineral",
              "_chemical_formula_sum", "_chemical_formula_structural", "_chemical_formula_moiety"});
  if (!name.empty()) title += " " + name;
  s.title = title.substr(0, 80);
}

// The target file tells atoms apart by their first four characters without blanks: sites whose
// names are the same there are said in a warning.
void warn_of_same_names(const Structure &s, int line, std::vector<Note> &warnings) {
  // Labels hold no NUL, so those characters packed into an integer compare as their text does.
  std::vector<uint32_t> names;
  names.reserve(s.sites.size());
  for (const Site &site : s.sites) {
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
        same += (count++ ? ", " : "") + s.sites[j].label;
      }
    if (count > 1) {
      std::string name;
      for (uint32_t n = names[i]; n != 0; n >>= 8) name += static_cast<char>(n & 0xff);
      warnings.push_back(note(line, Message::same_target_name, {same, name}));
    }
  }
}

void read_sites(const cif::Block &block, Structure &s, std::vector<Note> &warnings) {
  static const char *const coordinate_tags[3] = {"_atom_site_fract_x", "_atom_site_fract_y",
                                                 "_atom_site_fract_z"};
  int columns[3] = {0, 0, 0};
  const cif::Item *loop = find_loop(block, coordinate_tags[0], columns[0]);
  if (!loop) {
    Found single = find_pair(block, coordinate_tags[0]);
    if (single.value) refuse(single.line, Message::sites_outside_loop);
    refuse(0, Message::no_coordinates);
  }
  const cif::Loop &l = loop->loop;
  const int line = loop->line_number;
  s.sites_line = line;
  for (int k = 1; k < 3; ++k) {
    columns[k] = column_of(l, coordinate_tags[k]);
    if (columns[k] < 0) refuse(line, Message::site_loop_without, {coordinate_tags[k]});
  }
  const int label_column = column_of(l, "_atom_site_label");
  const int symbol_column = column_of(l, "_atom_site_type_symbol");
  const int occupancy_column = column_of(l, "_atom_site_occupancy");
  const int disorder_columns[2] = {column_of(l, "_atom_site_disorder_group"),
                                   column_of(l, "_atom_site_disorder_assembly")};
  if (l.length() == 0) refuse(line, Message::site_loop_empty);
  // The target file's header counts the atoms in a field that holds no more.
  if (l.length() > static_cast<size_t>(rux::max_target_atoms))
    refuse(line, Message::too_many_sites,
           {std::to_string(l.length()), std::to_string(rux::max_target_atoms)});
  std::vector<std::string> partial, disordered;
  for (size_t row = 0; row < l.length(); ++row) {
    Site site;
    std::string numbered;
    std::string_view label;
    if (label_column >= 0 && !cif::is_null(l.val(row, label_column)))
      label = unquoted(l.val(row, label_column));
    else if (symbol_column >= 0 && !cif::is_null(l.val(row, symbol_column)))
      label = unquoted(l.val(row, symbol_column));
    else
      label = numbered.assign("X").append(std::to_string(row + 1));
    std::string ascii = ascii_text(label);
    if (ascii.size() > 8) {
      warnings.push_back(note(line, Message::label_cut, {ascii, ascii.substr(0, 8)}));
      ascii.resize(8);
    }
    site.label = ascii;
    for (int k = 0; k < 3; ++k)
      site.xyz[k] = number_at(l.val(row, columns[k]), line,
                              [&] { return "site " + ascii + ": coordinate " + "xyz"[k]; });
    bool is_partial = false;
    if (occupancy_column >= 0 && !cif::is_null(l.val(row, occupancy_column))) {
      std::optional<Measured> occupancy = parse_measured(unquoted(l.val(row, occupancy_column)));
      is_partial = occupancy && approximate(*occupancy) < 1.0;
    }
    if (is_partial) partial.push_back(site.label);
    // A site of a disorder group or assembly is part of an atom, which without an occupancy
    // below one is written as a whole one.
    bool in_disorder = false;
    for (int c : disorder_columns) in_disorder |= c >= 0 && !cif::is_null(l.val(row, c));
    if (in_disorder && !is_partial) disordered.push_back(site.label);
    s.sites.push_back(std::move(site));
  }
  if (!partial.empty())
    warnings.push_back(
        note(line, Message::partial_occupancy,
             {std::to_string(partial.size()), std::to_string(l.length()), named_sites(partial)}));
  if (!disordered.empty())
    warnings.push_back(note(line, Message::disorder_without_occupancy,
                            {std::to_string(disordered.size()), named_sites(disordered)}));
  warn_of_same_names(s, line, warnings);
}

} // namespace

bool holds_structure(const cif::Block &block) {
  int column = 0;
  return find_pair(block, "_cell_length_a").value || find_loop(block, "_cell_length_a", column) ||
         find_pair(block, "_atom_site_fract_x").value ||
         find_loop(block, "_atom_site_fract_x", column);
}

bool has_atom_sites(const cif::Block &block) {
  auto of_sites = [](const std::string &tag) {
    return tag.size() > 11 && tag_char(tag[10]) == '_' && same_tag(tag.substr(0, 10), "_atom_site");
  };
  for (const cif::Item &item : block.items) {
    if (item.type == cif::ItemType::Pair && of_sites(item.pair[0])) return true;
    if (item.type == cif::ItemType::Loop)
      for (const std::string &tag : item.loop.tags)
        if (of_sites(tag)) return true;
  }
  return false;
}

Structure read_block(const cif::Block &block, int origin_choice, RunMemo &memo,
                     std::vector<Note> &warnings) {
  check_tags(block);
  Structure s;
  read_cell(block, s);
  read_title(block, s);
  read_symmetry(block, s, origin_choice, memo, warnings);
  read_sites(block, s, warnings);
  return s;
}

} // namespace cif2rux
