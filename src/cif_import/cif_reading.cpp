// Reads a CIF data block into a Structure: the numbers as decimal text with their "(n)", the
// symmetry by symmetry_reading, the sites with their labels as the target file will know them.
#include "cif_import/cif_reading.h"

#include "cif_import/cif_items.h"
#include "cif_import/symmetry_reading.h"
#include "conversion/conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

namespace cif2rux {

namespace cif = gemmi::cif;

namespace {

// One place of an item: a pair, or a loop's column.
struct Place {
  const cif::Item *item;
  int column;        // -1 for a pair
  bool said = false; // (of an item's first place) named in a warning already
};

bool same_values(const Place &a, const Place &b) {
  auto values = [](const Place &p) {
    std::vector<std::string> v;
    if (p.column < 0) {
      v.push_back(cif::as_string(p.item->pair[1]));
    } else {
      for (size_t row = 0; row < p.item->loop.length(); ++row)
        v.push_back(cif::as_string(p.item->loop.val(row, p.column)));
    }
    return v;
  };
  return values(a) == values(b);
}

// The first place of each item name, found by hashing; the names are views that outlive it.
class FirstPlaces {
public:
  explicit FirstPlaces(size_t names) {
    size_t size = 16;
    while (size < 2 * names) size *= 2;
    slots_.resize(size);
    mask_ = size - 1;
  }
  // The first place of `name`, or nullptr when it is new (`place` is then its first).
  Place *first_or_add(std::string_view name, const Place &place) {
    size_t i = std::hash<std::string_view>{}(name)&mask_;
    for (; slots_[i].place.item != nullptr; i = (i + 1) & mask_)
      if (slots_[i].name == name) return &slots_[i].place;
    slots_[i] = {name, place};
    return nullptr;
  }

private:
  struct Slot {
    std::string_view name;
    Place place{nullptr, 0};
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// What gemmi checks over the whole document, checked here per block so that one faulty block
// leaves the others: every tag with a value. An item given twice is said in a warning where
// the structure file does not take it, or takes it only for its title (the first value then);
// one that the structure file takes is refused where its values differ.
void check_tags(const cif::Block &block, std::vector<Note> &warnings) {
  // The items' names, as item_name gives them, in one buffer made once for the block: the names
  // of tags that cif2rux does not read are lower-case copies, the others its own spellings.
  size_t tags = 0, letters = 0;
  for (const cif::Item &item : block.items) {
    if (item.type == cif::ItemType::Pair) {
      ++tags;
      letters += item.pair[0].size();
    } else if (item.type == cif::ItemType::Loop) {
      tags += item.loop.tags.size();
      for (const std::string &tag : item.loop.tags) letters += tag.size();
    }
  }
  std::string lower;
  lower.reserve(letters);
  auto name_of = [&](const std::string &tag) -> std::string_view {
    if (const ItemSpelling *row = spelling_of(tag)) return row->underscore;
    const size_t at = lower.size();
    for (char c : tag) lower += gemmi::lower(c);
    return std::string_view(lower).substr(at);
  };
  FirstPlaces first(tags);
  std::vector<std::string> unused, title, same;
  int lines[3] = {0, 0, 0}; // of the first repeat of each kind
  auto take = [&](const std::string &tag, const Place &place) {
    Place *known = first.first_or_add(name_of(tag), place);
    if (known == nullptr) return;
    const ItemSpelling *row = spelling_of(tag);
    const std::string shown = quoted_name(tag);
    const ItemUse use = row ? row->use : ItemUse::none;
    const int kind = use == ItemUse::none ? 0 : use == ItemUse::title ? 1 : 2;
    std::vector<std::string> &said = kind == 0 ? unused : kind == 1 ? title : same;
    if (use == ItemUse::structure && !same_values(*known, place))
      refuse(place.item->line_number, Message::tag_twice, {shown});
    if (said.empty()) lines[kind] = place.item->line_number;
    // An item is named once, in the spelling of its first repeat, however often it comes back.
    if (!known->said) said.push_back(shown);
    known->said = true;
  };
  for (const cif::Item &item : block.items) {
    if (item.type == cif::ItemType::Pair) {
      if (item.pair[1].empty())
        refuse(item.line_number, Message::tag_without_value, {quoted_name(item.pair[0])});
      take(item.pair[0], {&item, -1});
    } else if (item.type == cif::ItemType::Loop) {
      for (size_t c = 0; c < item.loop.tags.size(); ++c)
        take(item.loop.tags[c], {&item, static_cast<int>(c)});
    }
  }
  const struct {
    const std::vector<std::string> &tags;
    Message message;
    int line;
  } kinds[] = {{unused, Message::items_repeated_unused, lines[0]},
               {title, Message::items_repeated_title, lines[1]},
               {same, Message::items_repeated_same, lines[2]}};
  for (const auto &kind : kinds)
    if (!kind.tags.empty())
      warnings.push_back(
          note(kind.line, kind.message,
               {kind.message == Message::items_repeated_title
                    ? counted_words(kind.tags.size(), "item of the title appears",
                                    "items of the title appear")
                    : counted_words(kind.tags.size(), "item appears", "items appear"),
                first_names(kind.tags)}));
}

// `what` gives the item's name for a message; it is made only for a fault.
template <class What> Measured number_at(const std::string &raw, int line, What what) {
  if (cif::is_null(raw)) refuse(line, Message::value_is_null, {what(), raw});
  if (control_byte(raw) >= 0) check_taken(raw, line, what());
  std::optional<Measured> m = parse_measured(unquoted(raw));
  if (!m) refuse(line, Message::value_not_a_number, {what(), quoted_text(unquoted(raw))});
  return *m;
}

// The cell as the structure file writes it (four decimals) must be a cell: edges of at least
// 0.0001, angles strictly between 0 and 180 degrees, and a volume above nothing. A value too
// wide for its field is refused where it is written.
std::string written_value(int64_t scaled) {
  const std::string f = fixed_field(scaled, 4, 24, true);
  return f.substr(std::min(f.find_first_not_of(' '), f.size()));
}

void check_cell(const Structure &s) {
  static const char *const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  double written[6];
  for (int k = 0; k < 6; ++k) {
    const std::optional<int64_t> v = round_to_decimals(s.cell[k].value, 4);
    if (!v) return;
    written[k] = static_cast<double>(*v) / 1e4;
    const std::string shown = written_value(*v);
    if (k < 3 && *v < 1) refuse(s.cell_lines[k], Message::cell_edge_no_cell, {names[k], shown});
    if (k >= 3 && (*v <= 0 || *v >= 1800000))
      refuse(s.cell_lines[k], Message::cell_angle_no_cell, {names[k], shown});
  }
  const double to_radians = 3.14159265358979323846 / 180;
  const double ca = std::cos(written[3] * to_radians), cb = std::cos(written[4] * to_radians),
               cg = std::cos(written[5] * to_radians);
  const double factor = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
  if (factor <= 1e-6) {
    char value[32];
    std::snprintf(value, sizeof value, "%.6g", factor);
    auto angle = [&](int k) { return written_value(*round_to_decimals(s.cell[k].value, 4)); };
    refuse(s.cell_lines[3], Message::cell_volume_no_cell, {angle(3), angle(4), angle(5), value});
  }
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
  check_cell(s);
  const double a = approximate(s.cell[0]), b = approximate(s.cell[1]), c = approximate(s.cell[2]),
               al = approximate(s.cell[3]), be = approximate(s.cell[4]),
               ga = approximate(s.cell[5]);
  s.rhombohedral_cell = std::fabs(a - b) < 1e-3 && std::fabs(b - c) < 1e-3 &&
                        std::fabs(al - be) < 1e-3 && std::fabs(be - ga) < 1e-3;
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
  std::vector<std::string> groups;
  size_t sharing = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (told[i]) continue;
    std::string same;
    size_t count = 0;
    for (size_t j = i; j < names.size(); ++j)
      if (names[j] == names[i]) {
        told[j] = true;
        if (count++ < 4) same += (count > 1 ? "/" : "") + s.sites[j].label;
      }
    if (count > 4) same += "/...";
    if (count > 1) {
      groups.push_back(same);
      sharing += count;
    }
  }
  if (!groups.empty())
    warnings.push_back(
        note(line, Message::same_target_name,
             {counted_words(sharing, "site shares", "sites share"), first_names(groups)}));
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
  std::vector<std::string> partial, disordered, cut;
  s.sites.reserve(l.length());
  for (size_t row = 0; row < l.length(); ++row) {
    Site site;
    // An empty label, as a null one, is no label.
    std::string ascii;
    for (const auto &[column, tag] : {std::pair{label_column, "_atom_site_label"},
                                      std::pair{symbol_column, "_atom_site_type_symbol"}}) {
      if (column < 0 || cif::is_null(l.val(row, column))) continue;
      check_taken(l.val(row, column), line, tag);
      ascii = ascii_text(unquoted(l.val(row, column)));
      if (!ascii.empty()) break;
    }
    if (ascii.empty()) ascii.assign("X").append(std::to_string(row + 1));
    if (ascii.size() > 8) {
      cut.push_back("'" + quoted_text(ascii) + "' to '" + ascii.substr(0, 8) + "'");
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
  if (!cut.empty())
    warnings.push_back(
        note(line, Message::label_cut,
             {counted_words(cut.size(), "site label is", "site labels are"), first_names(cut)}));
  if (!partial.empty())
    warnings.push_back(
        note(line, Message::partial_occupancy,
             {std::to_string(partial.size()), std::to_string(l.length()), first_names(partial)}));
  if (!disordered.empty())
    warnings.push_back(note(line, Message::disorder_without_occupancy,
                            {std::to_string(disordered.size()), first_names(disordered)}));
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
  // The site loop's tags; the displacement parameters (_atom_site_aniso_) hold no site.
  auto of_sites = [](const std::string &tag) {
    auto starts = [&](std::string_view head) {
      return tag.size() > head.size() &&
             same_tag(std::string_view(tag).substr(0, head.size()), head);
    };
    return (starts("_atom_site_") || starts("_atom_site.")) && !starts("_atom_site_aniso");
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
  check_tags(block, warnings);
  Structure s;
  read_cell(block, s);
  read_title(block, s);
  read_symmetry(block, s, origin_choice, memo, warnings);
  read_sites(block, s, warnings);
  return s;
}

} // namespace cif2rux
