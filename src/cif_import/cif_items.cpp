// Item lookups over a gemmi block that keep the item's line, and the ASCII form of CIF text.
#include "cif_import/cif_items.h"

#include "cif_import/messages.h"

#include <cstdio>
#include <iterator>

namespace cif2rux {

namespace cif = gemmi::cif;

// Matches the tags of a gemmi block against a fixed table of paired spellings and turns the raw
// values found into text for titles and messages. The lookups for pairs and loops all compare
// through same_tag, and the two functions that try several tags build on those lookups, in the
// caller's order. Raw values still carry their quotes or semicolons, so control bytes are checked
// before these are taken off. No state is kept between calls; returned pointers and views lead
// into the table or the caller's own data and last no longer than it does. Both spellings of a row
// must be lower case, since only the block's letters are lowered.
const ItemSpelling item_spellings[] = {
    {"_cell_length_a", "_cell.length_a", ItemUse::structure},
    {"_cell_length_b", "_cell.length_b", ItemUse::structure},
    {"_cell_length_c", "_cell.length_c", ItemUse::structure},
    {"_cell_angle_alpha", "_cell.angle_alpha", ItemUse::structure},
    {"_cell_angle_beta", "_cell.angle_beta", ItemUse::structure},
    {"_cell_angle_gamma", "_cell.angle_gamma", ItemUse::structure},
    {"_space_group_symop_operation_xyz", "_space_group_symop.operation_xyz", ItemUse::structure},
    {"_symmetry_equiv_pos_as_xyz", "_symmetry_equiv.pos_as_xyz", ItemUse::structure},
    {"_space_group_name_h-m_alt", "_space_group.name_h-m_alt", ItemUse::structure},
    {"_symmetry_space_group_name_h-m", "_symmetry.space_group_name_h-m", ItemUse::structure},
    {"_space_group_name_hall", "_space_group.name_hall", ItemUse::structure},
    {"_symmetry_space_group_name_hall", "_symmetry.space_group_name_hall", ItemUse::structure},
    {"_space_group_it_number", "_space_group.it_number", ItemUse::structure},
    {"_symmetry_int_tables_number", "_symmetry.int_tables_number", ItemUse::structure},
    {"_atom_site_label", "_atom_site.label", ItemUse::structure},
    {"_atom_site_type_symbol", "_atom_site.type_symbol", ItemUse::structure},
    {"_atom_site_fract_x", "_atom_site.fract_x", ItemUse::structure},
    {"_atom_site_fract_y", "_atom_site.fract_y", ItemUse::structure},
    {"_atom_site_fract_z", "_atom_site.fract_z", ItemUse::structure},
    {"_atom_site_occupancy", "_atom_site.occupancy", ItemUse::structure},
    {"_atom_site_disorder_group", "_atom_site.disorder_group", ItemUse::structure},
    {"_atom_site_disorder_assembly", "_atom_site.disorder_assembly", ItemUse::structure},
    {"_chemical_name_systematic", "_chemical_name.systematic", ItemUse::title},
    {"_chemical_name_common", "_chemical_name.common", ItemUse::title},
    {"_chemical_name_mineral", "_chemical_name.mineral", ItemUse::title},
    {"_chemical_formula_sum", "_chemical_formula.sum", ItemUse::title},
    {"_chemical_formula_structural", "_chemical_formula.structural", ItemUse::title},
    {"_chemical_formula_moiety", "_chemical_formula.moiety", ItemUse::title},
};
// The header declares the array without a bound, so code outside this file can learn the number of
// rows only here.
const size_t item_spelling_count = std::size(item_spellings);

namespace {

// Only `a` is lowered: a capital letter in `lower` would never match.
bool same_letters(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (gemmi::lower(a[i]) != lower[i]) return false;
  return true;
}

} // namespace

const ItemSpelling *spelling_of(std::string_view tag) {
  // Every spelling opens "_cell", "_chemical", "_space_group", "_symmetry" or "_atom_site": a tag
  // whose second and third letters open none of these is none of them (most tags of a CIF).
  if (tag.size() < 3) return nullptr;
  const char second = gemmi::lower(tag[1]), third = gemmi::lower(tag[2]);
  // A new row whose tag opens with other letters needs its letters added here, or it is never
  // found.
  if (!((second == 'c' && (third == 'e' || third == 'h')) ||
        (second == 's' && (third == 'p' || third == 'y')) || (second == 'a' && third == 't')))
    return nullptr;
  // A dot decides which spelling is compared, so each row costs one comparison: "_Cell.Length_A"
  // is held against the dotted column only.
  const bool dotted = tag.find('.') != std::string_view::npos;
  for (const ItemSpelling &row : item_spellings)
    if (same_letters(tag, dotted ? row.dotted : row.underscore)) return &row;
  return nullptr;
}

// "_Cell.Length_A" gives "_cell_length_a", but a dotted tag outside the table keeps its dot.
std::string item_name(std::string_view tag) {
  if (const ItemSpelling *row = spelling_of(tag)) return std::string(row->underscore);
  std::string name(tag);
  for (char &c : name) c = gemmi::lower(c);
  return name;
}

bool same_tag(std::string_view tag, std::string_view lower_tag) {
  // A dotted spelling is its underscore one with one '_' made '.', as long: a tag of another
  // length is neither.
  if (tag.size() != lower_tag.size()) return false;
  if (same_letters(tag, lower_tag)) return true;
  if (tag.find('.') == std::string_view::npos) return false;
  // Only a dotted tag gets this far. A `lower_tag` that is no row, such as the bare prefix
  // "_atom_site_", has no dotted twin here and matches by its own letters alone.
  for (const ItemSpelling &row : item_spellings)
    if (lower_tag == row.underscore) return same_letters(tag, row.dotted);
  return false;
}

Found find_pair(const cif::Block &block, std::string_view lower_tag) {
  // The first match in block order wins, even when its value is null; callers test for that
  // themselves.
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
      // `column` is written only on a match, so after a nullptr it still holds the caller's value.
      if (c >= 0) {
        column = c;
        return &item;
      }
    }
  return nullptr;
}

std::string_view unquoted(const std::string &value) {
  if (value.empty() || cif::is_null(value)) return {};
  if (value[0] == '"' || value[0] == '\'')
    return std::string_view(value).substr(1, value.size() - 2);
  // A text field ends in a line end and ";". With LF, ";abc" and its closing line make 6
  // characters, and 6 - 3 leaves "abc"; with CR LF they make 7, and 7 - 4 leaves the same. The
  // size test keeps both looks back from the end inside the value.
  if (value[0] == ';' && value.size() > 2 && *(value.end() - 2) == '\n') {
    const bool crlf = *(value.end() - 3) == '\r';
    return std::string_view(value).substr(1, value.size() - (crlf ? 4 : 3));
  }
  return value;
}

std::string ascii_text(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char put = c < 0x20 || c == 0x7f ? ' ' : c >= 0x80 ? '?' : static_cast<char>(c);
    // A byte from 0xC0 up leads a UTF-8 sequence, and the bytes 0x80 to 0xBF after it are skipped:
    // C3 A9 gives one "?". Such a byte without a lead gives its own "?".
    if (c >= 0xc0) { // one "?" per character, not per byte
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
    }
    // Leading blanks are dropped here too, as `out` is still empty.
    if (put == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += put;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string printable_bytes(std::string_view text) {
  std::string r;
  for (unsigned char c : text) r += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  return r;
}

std::string quoted_text(std::string_view text) {
  std::string t = ascii_text(text);
  // The cut comes after the conversion, when each character is one byte, so it cannot split one.
  if (t.size() > 80) t.resize(80), t += "...";
  return t;
}

int control_byte(std::string_view text) {
  // The bytes are taken as unsigned, or those from 0x80 up could be negative and pass for control
  // bytes.
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return c;
  // A NUL is returned as 0, so callers must test the sign, not for zero.
  return -1;
}

void check_taken(std::string_view raw, int line, std::string_view what) {
  const int c = control_byte(raw);
  if (c < 0) return;
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(c & 0xFF));
  refuse(line, Message::control_byte, {what, byte});
}

std::string first_pair_value(const cif::Block &block,
                             std::initializer_list<const char *> lower_tags, int &line) {
  for (const char *tag : lower_tags) {
    Found f = find_pair(block, tag);
    // A null value passes the search on to the next tag; when all fail, `line` stays as it was.
    if (f.value && !cif::is_null(*f.value)) {
      check_taken(*f.value, f.line, tag);
      line = f.line;
      return cif::as_string(*f.value);
    }
  }
  return "";
}

std::string first_value_as_ascii(const cif::Block &block,
                                 std::initializer_list<const char *> lower_tags) {
  // A placeholder in quotes or in a text field, as programs leave one, says nothing either.
  auto said = [](const std::string &text) { return text != "" && text != "?" && text != "."; };
  // For each tag the pair is tried before the loop, so a loop of an earlier tag beats a pair of a
  // later one.
  for (const char *tag : lower_tags) {
    if (const Found f = find_pair(block, tag); f.value && !cif::is_null(*f.value)) {
      check_taken(*f.value, f.line, tag);
      if (std::string text = ascii_text(unquoted(*f.value)); said(text)) return text;
    }
    int column = 0;
    if (const cif::Item *loop = find_loop(block, tag, column))
      if (loop->loop.length() > 0 && !cif::is_null(loop->loop.val(0, column))) {
        // The line named is the loop's own, as no line is kept for a single row.
        check_taken(loop->loop.val(0, column), loop->line_number, tag);
        if (std::string text = ascii_text(unquoted(loop->loop.val(0, column))); said(text))
          return text;
      }
  }
  return "";
}

} // namespace cif2rux
