// Finds a space group in gemmi's table by its symbol as CIFs spell it, or by its number alone.
#include "cif_import/space_group_lookup.h"

#include <algorithm>
#include <iterator>

namespace cif2rux {

namespace {

enum class Axes { unsaid, hexagonal, rhombohedral };

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// A symbol and the axes its end names, the mark taken off.
struct Marked {
  std::string_view base;
  Axes axes = Axes::unsaid;
};

const struct {
  const char *words; // lower case, without blanks
  Axes axes;
} axis_words[] = {{"{hexagonalaxes}", Axes::hexagonal}, {"{rhombohedralaxes}", Axes::rhombohedral}};

Marked marked(std::string_view symbol) {
  Marked m{trimmed(symbol)};
  const std::string_view s = m.base;
  if (s.empty()) return m;
  if (s.back() == '}') {
    const size_t open = s.rfind('{');
    if (open == std::string_view::npos) return m;
    std::string words;
    for (char c : s.substr(open))
      if (!is_blank(c)) words += lower(c);
    for (const auto &w : axis_words)
      if (words == w.words) return {trimmed(s.substr(0, open)), w.axes};
    return m;
  }
  // No symbol ends in h or r but by an axis mark, after the lattice letter and something more.
  const char last = lower(s.back());
  if (last != 'h' && last != 'r') return m;
  std::string_view rest = trimmed(s.substr(0, s.size() - 1));
  if (!rest.empty() && rest.back() == ':') rest = trimmed(rest.substr(0, rest.size() - 1));
  if (rest.size() < 2) return m;
  return {rest, last == 'h' ? Axes::hexagonal : Axes::rhombohedral};
}

// The symbol in the spelling of gemmi's table: subscripts and blanks around "/" always; the
// cubic "m3" for "m-3" and a bar after its digit only when asked, since they are readings.
std::string respelt(std::string_view s, bool cubic, bool bar_after) {
  std::string out;
  out.reserve(s.size() + 4);
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool after_digit = !out.empty() && is_digit(out.back());
    if (c == '_' && after_digit && i + 1 < s.size() && is_digit(s[i + 1])) continue;
    if (c == '(' && after_digit && i + 2 < s.size() && is_digit(s[i + 1]) && s[i + 2] == ')') {
      out += s[i + 1];
      i += 2;
      continue;
    }
    if (is_blank(c)) {
      size_t next = i;
      while (next < s.size() && is_blank(s[next])) ++next;
      if ((next < s.size() && s[next] == '/') || (!out.empty() && out.back() == '/')) continue;
    }
    if (bar_after && c == '-' && after_digit) {
      out.insert(out.size() - 1, 1, '-');
      continue;
    }
    if (cubic && c == '3') {
      const size_t before = out.find_last_not_of(" \t");
      const size_t lattice = out.find_first_not_of(" \t");
      if (before != std::string::npos && before != lattice && is_letter(out[before])) out += '-';
    }
    out += c;
  }
  return out;
}

bool contains(const std::vector<const gemmi::SpaceGroup *> &found, const gemmi::SpaceGroup *sg) {
  return std::find(found.begin(), found.end(), sg) != found.end();
}

} // namespace

GroupLookup find_group_by_symbol(const std::string &symbol, const CellShape &cell,
                                 int origin_choice) {
  GroupLookup r;
  const Marked m = marked(symbol);
  const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(symbol, cell.alpha, cell.gamma);
  if (!sg) {
    std::vector<const gemmi::SpaceGroup *> found;
    for (int reading = 0; reading < 4; ++reading) {
      std::string text = respelt(m.base, reading & 1, reading & 2);
      if (m.axes != Axes::unsaid) text += m.axes == Axes::hexagonal ? ":H" : ":R";
      const gemmi::SpaceGroup *g = gemmi::find_spacegroup_by_name(text, cell.alpha, cell.gamma);
      if (g && !contains(found, g)) found.push_back(g);
    }
    if (found.empty()) {
      r.fault = Message::hm_unknown;
      return r;
    }
    if (found.size() > 1) {
      r.fault = Message::hm_two_readings;
      r.details = {found[0]->xhm(), found[1]->xhm()};
      return r;
    }
    sg = found[0];
  }
  if (m.axes != Axes::unsaid && (sg->ext == 'H' || sg->ext == 'R') &&
      (m.axes == Axes::rhombohedral) != cell.rhombohedral) {
    r.fault = m.axes == Axes::rhombohedral ? Message::hm_axes_not_rhombohedral
                                           : Message::hm_axes_rhombohedral;
    return r;
  }
  // A symbol without ":1" or ":2" of a group with two origin choices does not say which; gemmi
  // gives the first of the two entries.
  const gemmi::SpaceGroup *next = sg + 1;
  if (symbol.find(':') == std::string::npos && sg->ext == '1' &&
      next < std::end(gemmi::spacegroup_tables::main) && next->number == sg->number &&
      next->ext == '2') {
    if (origin_choice != 1 && origin_choice != 2) {
      r.fault = Message::hm_two_origins;
      return r;
    }
    if (origin_choice == 2) sg = next;
    r.notes.push_back({Message::hm_origin_taken, std::to_string(origin_choice)});
  }
  r.group = sg;
  return r;
}

GroupLookup find_group_by_number(std::string_view number) {
  GroupLookup r;
  const std::string_view digits = trimmed(number);
  int n = 0;
  if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), is_digit) ||
      (n = std::stoi(std::string(digits))) < 1 || n > 230) {
    r.fault = Message::number_not_a_group;
    return r;
  }
  std::vector<const gemmi::SpaceGroup *> entries;
  for (const gemmi::SpaceGroup &sg : gemmi::spacegroup_tables::main)
    // The centred triclinic entries (A 1, I -1, ...) are cells chosen for another purpose, no
    // setting that a bare number 1 or 2 can mean.
    if (sg.number == n && !(n <= 2 && sg.hm[0] != 'P')) entries.push_back(&sg);
  if (entries.size() == 1) {
    r.group = entries[0];
    r.notes.push_back({Message::number_standard_setting, entries[0]->xhm()});
    return r;
  }
  r.fault = Message::number_settings;
  // Every setting is named: the user picks one of them for the symbol that says which.
  std::string named;
  for (const gemmi::SpaceGroup *sg : entries)
    named.append(named.empty() ? "'" : ", '").append(sg->xhm()).append("'");
  r.details = {std::to_string(entries.size()), named};
  return r;
}

} // namespace cif2rux
