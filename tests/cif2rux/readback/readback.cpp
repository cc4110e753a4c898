// The read-back check: the structure file read column by column as its reader reads it, the
// lines widened by the lattice letter's vectors and the mark's inversion, and compared with
// what gemmi makes of the CIF.
#include "readback.h"

#include <gemmi/numb.hpp>
#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace cif2rux::test {

namespace cif = gemmi::cif;

namespace {

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string columns(const std::string &line, size_t first, size_t count) {
  std::string s = first - 1 < line.size() ? line.substr(first - 1, count) : "";
  s.resize(count, ' ');
  return s;
}

// A numeric field as the structure file's reader edits it: blanks ignored, all blank is zero,
// no point means `decimals` implied decimals.
std::optional<double> field(const std::string &text, int decimals) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  if (s.empty()) return 0.0;
  char *end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  if (s.find_first_of(".eEdD") == std::string::npos) return v / std::pow(10.0, decimals);
  return v;
}

int find_keyword(const std::vector<std::string> &lines, const std::string &keyword) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (columns(lines[i], 1, 6) == keyword) return static_cast<int>(i); // short lines: blanks
  return -1;
}

// The standard uncertainty written as "(n)" after a CIF number, as an exact decimal's text
// (digits and exponent): n in units of the number's last digit; "0" without.
std::string uncertainty_text(const std::string &raw) {
  const std::string s = cif::as_string(raw);
  const size_t open = s.find('(');
  if (open == std::string::npos) return "0";
  const std::string mantissa_and_exponent = s.substr(0, open);
  const size_t e = mantissa_and_exponent.find_first_of("eE");
  const std::string mantissa = mantissa_and_exponent.substr(0, e);
  long exponent = 0;
  // An exponent past a long's range saturates; held within 100000 it still names a value too
  // small or too large for any field, and the difference below cannot overflow.
  if (e != std::string::npos)
    exponent = std::clamp(std::strtol(mantissa_and_exponent.c_str() + e + 1, nullptr, 10), -100000L,
                          100000L);
  const size_t point = mantissa.find('.');
  const long decimals =
      point == std::string::npos ? 0 : static_cast<long>(mantissa.size() - point - 1);
  const std::string inside = s.substr(open + 1, s.find(')', open) - open - 1);
  const std::string digits = inside.substr(0, inside.find_first_not_of("0123456789"));
  return digits.empty() ? "0" : digits + "e" + std::to_string(exponent - decimals);
}

// A label as the structure file holds it: a control character as a blank and a character
// outside ASCII as "?", runs of blanks as one, no blanks at either end, the first eight kept.
std::string written_label(const std::string &label) {
  std::string out;
  for (size_t i = 0; i < label.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(label[i]);
    char put = static_cast<char>(c);
    if (c < 0x20 || c == 0x7f) put = ' ';
    if (c >= 0x80) {
      put = '?';
      if (c >= 0xc0)
        while (i + 1 < label.size() && (static_cast<unsigned char>(label[i + 1]) & 0xc0) == 0x80)
          ++i;
    }
    if (put == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += put;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out.resize(std::min<size_t>(out.size(), 8));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A number's text as an exact decimal: sign, digits and the power of ten of the last digit.
// Blanks count for nothing, an uncertainty in parentheses ends it, and a text without point or
// exponent has `implied` decimals (as a field read by its format).
struct Decimal {
  bool negative = false;
  std::string digits; // no leading zeros; empty for zero
  long exponent = 0;
};

std::optional<Decimal> decimal_of(const std::string &text, int implied) {
  Decimal d;
  size_t i = 0;
  std::string s;
  for (char c : text.substr(0, text.find('(')))
    if (c != ' ') s += c;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  bool point = false, any = false;
  long fraction = 0;
  for (; i < s.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      any = true;
      fraction += point;
      if (!d.digits.empty() || s[i] != '0') d.digits += s[i];
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  long exponent = 0;
  bool has_exponent = false;
  if (i < s.size() && std::strchr("eEdD", s[i]) != nullptr) {
    has_exponent = true;
    bool minus = false;
    if (++i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    const size_t first = i;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (i == first) return std::nullopt;
    if (minus) exponent = -exponent;
  }
  if (i != s.size() || (!any && !s.empty())) return std::nullopt;
  d.exponent = exponent - fraction - (point || has_exponent ? 0 : implied);
  return d;
}

// Non-negative integers as decimal digit strings: a against b, and the difference of the larger
// and the smaller.
int compare_digits(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}
std::string add_digits(const std::string &a, const std::string &b) {
  std::string out;
  int carry = 0;
  for (size_t k = 0; k < std::max(a.size(), b.size()) || carry; ++k) {
    const int sum = carry + (k < a.size() ? a[a.size() - 1 - k] - '0' : 0) +
                    (k < b.size() ? b[b.size() - 1 - k] - '0' : 0);
    out += static_cast<char>('0' + sum % 10);
    carry = sum / 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}
std::string subtract_digits(const std::string &larger, const std::string &smaller) {
  std::string out;
  int borrow = 0;
  for (size_t k = 0; k < larger.size(); ++k) {
    int d = larger[larger.size() - 1 - k] - '0' - borrow -
            (k < smaller.size() ? smaller[smaller.size() - 1 - k] - '0' : 0);
    borrow = d < 0;
    out += static_cast<char>('0' + d + 10 * borrow);
  }
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  std::reverse(out.begin(), out.end());
  return out;
}

// Whether the field `written` holds `exact` to `decimals` decimals: at most half a unit of its
// last digit away, compared in decimal, so that an exact half (99998.99995 as 99999.0000) is
// right whichever way it went. Doubles would misjudge it where one ulp is above the slack.
bool near(const std::string &written, const std::string &exact, int decimals) {
  std::optional<Decimal> w = decimal_of(written, decimals), x = decimal_of(exact, 0);
  if (!w || !x) return false;
  // A value below 10^-1000 is as near as zero to every field; one above 10^1000 near none.
  for (std::optional<Decimal> *d : {&w, &x}) {
    if ((*d)->digits.empty() || (*d)->exponent < -1000) **d = Decimal{};
    if ((*d)->exponent > 1000) return false;
  }
  const long low = std::min({w->exponent, x->exponent, -static_cast<long>(decimals) - 1});
  const auto scaled = [low](const Decimal &d) {
    return d.digits.empty() ? std::string("0")
                            : d.digits + std::string(static_cast<size_t>(d.exponent - low), '0');
  };
  const std::string a = scaled(*w), b = scaled(*x);
  const bool same_sign = w->negative == x->negative || a == "0" || b == "0";
  const std::string difference = !same_sign                  ? add_digits(a, b)
                                 : compare_digits(a, b) >= 0 ? subtract_digits(a, b)
                                                             : subtract_digits(b, a);
  const std::string half =
      "5" + std::string(static_cast<size_t>(-static_cast<long>(decimals) - 1 - low), '0');
  return compare_digits(difference, half) <= 0;
}

const std::string *first_value(const cif::Block &b, std::initializer_list<const char *> tags) {
  for (const char *t : tags)
    if (const std::string *v = b.find_value(t))
      if (!cif::is_null(*v)) return v;
  return nullptr;
}

// A triplet with each decimal as the nearest 24th, as gemmi reads fractions.
std::string in_24ths(const std::string &triplet) {
  std::string out;
  for (size_t i = 0; i < triplet.size();) {
    const size_t end = std::min(triplet.find_first_not_of("0123456789.", i), triplet.size());
    const std::string number = triplet.substr(i, end - i);
    if (number.empty()) {
      out += triplet[i++];
      continue;
    }
    if (number.find('.') != std::string::npos &&
        number.find_first_of("0123456789") != std::string::npos)
      out += std::to_string(std::lround(std::strtod(number.c_str(), nullptr) * 24)) + "/24";
    else
      out += number;
    i = end;
  }
  return out;
}

// A symbol's letters and digits in lower case, without axis marks, bars, blanks, subscript
// marks or origin: the same for the spellings of one symbol.
std::string loose(const std::string &symbol) {
  std::string out;
  for (char c : symbol.substr(0, symbol.find_first_of(":{")))
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(c));
  if (out.size() > 2 && (out.back() == 'h' || out.back() == 'r')) out.pop_back();
  return out;
}

// The CIF's group as gemmi reads it: the list, else the Hall symbol, else the H-M symbol, else
// the space-group number. Where the SG NAME line names a table entry for a symbol in another
// spelling than gemmi reads, with an origin the symbol leaves open, or for a number alone, that
// entry is taken once it is of the CIF's symbol or number.
std::vector<gemmi::Op> cif_group(const cif::Block &block_in, double alpha, double gamma,
                                 const std::string &sg_name) {
  cif::Block &block = const_cast<cif::Block &>(block_in);
  std::vector<gemmi::Op> ops;
  for (const char *tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    cif::Column col = block.find_values(tag);
    if (!col.item()) continue;
    for (const std::string &v : col)
      ops.push_back(gemmi::parse_triplet(in_24ths(cif::as_string(v))).wrap());
    return ops;
  }
  const gemmi::SpaceGroup *named = gemmi::find_spacegroup_by_name(sg_name, alpha, gamma);
  gemmi::GroupOps g;
  if (const std::string *hall =
          first_value(block, {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"})) {
    g = gemmi::symops_from_hall(cif::as_string(*hall).c_str());
  } else if (const std::string *hm = first_value(
                 block, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"})) {
    const std::string symbol = cif::as_string(*hm);
    const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(symbol, alpha, gamma);
    if (named && (!sg || sg->number == named->number) &&
        (loose(named->hm) == loose(symbol) || loose(named->short_name()) == loose(symbol)))
      sg = named;
    if (sg) g = sg->operations();
  } else if (const std::string *number =
                 first_value(block, {"_space_group_IT_number", "_symmetry_Int_Tables_number"})) {
    if (named && named->number == std::atoi(cif::as_string(*number).c_str()))
      g = named->operations();
  }
  for (const gemmi::Op &op : g) ops.push_back(op);
  return ops;
}

// Reads an unsigned decimal number at `at`, moving past it; false when there is none.
bool number_at(const std::string &s, size_t &at, int &n) {
  const size_t start = at;
  n = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 9)
    n = n * 10 + (s[at++] - '0');
  return at > start;
}

bool literal_at(const std::string &s, size_t &at, const std::string &text) {
  if (s.compare(at, text.size(), text) != 0) return false;
  at += text.size();
  return true;
}

} // namespace

bool parse_report_line(const std::string &line, ReportLine &r) {
  const size_t end_of_path = line.find(".RUX: ");
  if (end_of_path == std::string::npos || end_of_path == 0) return false;
  r.path = line.substr(0, end_of_path + 4);
  size_t at = end_of_path + 6;
  if (!number_at(line, at, r.sites) || !literal_at(line, at, r.sites == 1 ? " site, " : " sites, "))
    return false;
  if (!literal_at(line, at, "centre mark ") || at + 2 > line.size() ||
      (line[at] != 'C' && line[at] != 'N') || line[at + 1] != ',')
    return false;
  at += 2;
  if (!literal_at(line, at, " lattice letter ") || at + 2 > line.size() ||
      std::string("PABCIFR").find(line[at]) == std::string::npos || line[at + 1] != ',')
    return false;
  at += 2;
  if (!literal_at(line, at, " ") || !number_at(line, at, r.lines) ||
      !literal_at(line, at, r.lines == 1 ? " symmetry line (" : " symmetry lines ("))
    return false;
  // With -t the line ends in " -> PATH.TOV", the structure file's path with its other end.
  std::string rest = line;
  r.target.clear();
  const std::string tov = " -> " + r.path.substr(0, r.path.size() - 4) + ".TOV";
  if (rest.size() > tov.size() && rest.compare(rest.size() - tov.size(), tov.size(), tov) == 0) {
    r.target = tov.substr(4);
    rest.resize(rest.size() - tov.size());
  }
  const size_t block = rest.rfind(", block ");
  if (block == std::string::npos || block < at || rest.back() != ')') return false;
  r.cif = rest.substr(at, block - at);
  r.block = rest.substr(block + 8, rest.size() - block - 9);
  return !r.cif.empty();
}

bool parse_message_line(const std::string &text, MessageLine &m) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  m.file = text.substr(0, colon);
  size_t at = colon + 1;
  m.line = 0;
  if (number_at(text, at, m.line) && (m.line == 0 || !literal_at(text, at, ":"))) return false;
  if (!literal_at(text, at, " ")) return false;
  m.block.clear();
  if (literal_at(text, at, "block ")) {
    const size_t end = text.find(": ", at);
    if (end == std::string::npos) return false;
    m.block = text.substr(at, end - at);
    at = end + 2;
  }
  m.reason = text.substr(at);
  return !m.reason.empty();
}

std::string lf_text(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::string lf;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r')
      lf += text[i];
    else if (i + 1 >= text.size() || text[i + 1] != '\n')
      lf += '\n';
  return lf;
}

std::string check_layout(const std::string &rux) {
  for (unsigned char c : rux)
    if ((c < 0x20 && c != '\n') || c >= 0x7f) return "a byte that is not printable ASCII or LF";
  if (rux.empty() || rux.back() != '\n') return "the last line has no line end";
  const std::vector<std::string> lines = lines_of(rux);
  const char *const order[] = {"TITLE ", "CELL D", "SG NAM", "SYMMET", "ATOMS "};
  int previous = -1;
  for (const char *k : order) {
    const int at = find_keyword(lines, k);
    if (at < 0) return std::string("no section ") + k;
    if (at <= previous) return std::string("section ") + k + " out of order";
    previous = at;
  }
  return "";
}

// The dotted (DDLm) spelling of the categories the structure file takes items of, as their
// underscore one: "_cell.length_a" as "_cell_length_a". Other dots stay, as the tags are others.
void undot(std::string &tag) {
  static const char *const categories[] = {
      "_cell.",     "_atom_site.",      "_space_group.",   "_space_group_symop.",
      "_symmetry.", "_symmetry_equiv.", "_chemical_name.", "_chemical_formula."};
  std::string lower = tag;
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char *category : categories)
    if (lower.rfind(category, 0) == 0 &&
        lower.find('.', std::strlen(category)) == std::string::npos)
      tag[std::strlen(category) - 1] = '_';
}

std::string check_readback(const std::string &rux, const cif::Block &given) {
  cif::Block block = given;
  for (cif::Item &item : block.items) {
    if (item.type == cif::ItemType::Pair) undot(item.pair[0]);
    if (item.type == cif::ItemType::Loop)
      for (std::string &tag : item.loop.tags) undot(tag);
  }
  const std::string layout = check_layout(rux);
  if (!layout.empty()) return layout;
  const std::vector<std::string> lines = lines_of(rux);
  auto body = [&](const char *keyword) { return lines.at(find_keyword(lines, keyword) + 1); };

  // Title: columns 2-81, opening with the block name (as far as it fits, when it is ASCII).
  const std::string title = columns(body("TITLE "), 2, 80);
  const std::string name = block.name.substr(0, 80);
  const bool ascii =
      std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7f; });
  if (ascii && title.compare(0, name.size(), name) != 0) return "title '" + title + "'";

  // Cell: six F10.4 fields from column 11.
  static const char *const cell_tags[6] = {"_cell_length_a",   "_cell_length_b",
                                           "_cell_length_c",   "_cell_angle_alpha",
                                           "_cell_angle_beta", "_cell_angle_gamma"};
  double cell[6];
  for (int k = 0; k < 6; ++k) {
    const std::string text = columns(body("CELL D"), 11 + 10 * k, 10);
    std::optional<double> v = field(text, 4);
    const std::string *raw = block.find_value(cell_tags[k]);
    if (!v || !raw) return std::string("cell field ") + cell_tags[k];
    cell[k] = *v;
    if (!near(text, cif::as_string(*raw), 4))
      return std::string(cell_tags[k]) + ": " + std::to_string(*v) + " for " + *raw;
  }

  // Space group: mark in column 11, letter in column 12.
  const std::string sg = body("SG NAM");
  const char mark = columns(sg, 11, 1)[0], letter = columns(sg, 12, 1)[0];
  if (mark != 'C' && mark != 'N') return std::string("centre mark '") + mark + "'";
  struct Centring {
    char letter;
    std::vector<std::array<int, 3>> vectors; // 1/24ths
  };
  const Centring centrings[] = {
      {'P', {{0, 0, 0}}},
      {'A', {{0, 0, 0}, {0, 12, 12}}},
      {'B', {{0, 0, 0}, {12, 0, 12}}},
      {'C', {{0, 0, 0}, {12, 12, 0}}},
      {'I', {{0, 0, 0}, {12, 12, 12}}},
      {'F', {{0, 0, 0}, {0, 12, 12}, {12, 0, 12}, {12, 12, 0}}},
      {'R', {{0, 0, 0}, {16, 8, 8}, {8, 16, 16}}},
  };
  const Centring *centring = nullptr;
  for (const Centring &c : centrings)
    if (c.letter == letter) centring = &c;
  if (!centring) return std::string("lattice letter '") + letter + "'";

  // Symmetry lines up to *EOS, at most 48, widened.
  std::vector<gemmi::Op> widened;
  int count = 0;
  for (size_t i = find_keyword(lines, "SYMMET") + 1;; ++i) {
    if (i >= lines.size()) return "no *EOS after the symmetry lines";
    const std::string &line = lines[i];
    if (columns(line, 1, 4) == "*EOS") break;
    if (++count > 48) return "more than 48 symmetry lines";
    gemmi::Op op;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        std::optional<double> e = field(columns(line, 11 + 20 * r + 2 * c, 2), 0);
        if (!e || *e != std::round(*e)) return "rotation field in '" + line + "'";
        op.rot[r][c] = static_cast<int>(*e) * 24;
      }
      std::optional<double> t = field(columns(line, 17 + 20 * r, 10), 7);
      if (!t || std::fabs(*t * 24 - std::round(*t * 24)) > 1e-4)
        return "translation in '" + line + "'";
      op.tran[r] = static_cast<int>(std::lround(*t * 24));
    }
    for (const auto &v : centring->vectors) {
      widened.push_back(gemmi::Op(op).translate(v).wrap());
      if (mark == 'C') {
        gemmi::Op inv{op.negated_rot(), {-op.tran[0], -op.tran[1], -op.tran[2]}};
        widened.push_back(inv.translate(v).wrap());
      }
    }
  }
  std::set<gemmi::Op> widened_set(widened.begin(), widened.end());
  if (widened_set.size() != widened.size()) return "a symmetry line repeats an operation";
  std::vector<gemmi::Op> group;
  try {
    std::string sg_name = columns(sg, 14, 60);
    while (!sg_name.empty() && sg_name.back() == ' ') sg_name.pop_back();
    group = cif_group(block, cell[3], cell[5], sg_name);
  } catch (const std::exception &e) {
    return std::string("the CIF's operations cannot be read: ") + e.what();
  }
  const std::set<gemmi::Op> group_set(group.begin(), group.end());
  if (widened_set != group_set)
    return "the widened lines give " + std::to_string(widened_set.size()) +
           " operations, the CIF " + std::to_string(group_set.size()) + " (or other ones)";

  // Atoms: ATCO and ATCE lines in turn, in the CIF's order.
  cif::Table sites = const_cast<cif::Block &>(block).find(
      "_atom_site_", {"fract_x", "fract_y", "fract_z", "?label", "?type_symbol"});
  size_t row = 0;
  for (size_t i = find_keyword(lines, "ATOMS ") + 1;; i += 2, ++row) {
    if (i >= lines.size()) return "no *EOS after the atom lines";
    if (columns(lines[i], 1, 5) == "*EOS ") break;
    if (i + 1 >= lines.size()) return "an ATCO line without its ATCE line";
    const std::string &co = lines[i], &ce = lines[i + 1];
    if (columns(co, 1, 5) != " ATCO" || columns(ce, 1, 5) != " ATCE") return "atom line tags";
    if (columns(co, 10, 8) != columns(ce, 10, 8)) return "ATCO and ATCE names differ";
    if (row >= sites.length()) return "more atoms than the CIF's sites";
    cif::Table::Row site = sites[row];
    std::string label = site.has(3) && !cif::is_null(site[3]) ? cif::as_string(site[3])
                        : site.has(4)                         ? cif::as_string(site[4])
                                                              : "";
    std::string name = columns(co, 10, 8);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string kept = written_label(label);
    if (!label.empty() && kept != name) return "name '" + name + "' for " + label;
    for (int k = 0; k < 3; ++k) {
      const std::string x_text = columns(co, 18 + 8 * k, 8), u_text = columns(ce, 18 + 8 * k, 8);
      std::optional<double> x = field(x_text, 5);
      std::optional<double> u = field(u_text, 5);
      if (!x || !u) return "atom field of " + label;
      if (!near(x_text, cif::as_string(site[k]), 5))
        return label + ": coordinate " + std::to_string(*x) + " for " + site[k];
      if (!near(u_text, uncertainty_text(site[k]), 5))
        return label + ": uncertainty " + std::to_string(*u) + " for " + site[k];
    }
  }
  if (row != sites.length()) return "fewer atoms than the CIF's sites";
  return "";
}

size_t reported_block(const gemmi::cif::Document &doc, const std::string &reported) {
  std::string base = reported;
  size_t nth = 0;
  const std::string tail = " of that name)";
  const size_t open = reported.rfind(" (");
  if (reported.size() > tail.size() &&
      reported.compare(reported.size() - tail.size(), tail.size(), tail) == 0 &&
      open != std::string::npos) {
    nth = std::strtoul(reported.c_str() + open + 2, nullptr, 10);
    base = reported.substr(0, open);
  }
  auto lower = [](std::string s) {
    for (char &c : s) c = gemmi::lower(c);
    return s;
  };
  for (size_t b = 0; b < doc.blocks.size(); ++b) {
    std::string shown;
    for (unsigned char c : doc.blocks[b].name) shown += c >= 0x20 && c < 0x7f ? char(c) : '?';
    if (shown.size() > 80) shown = shown.substr(0, 80) + "...";
    if (shown != base) continue;
    size_t place = 0, namesakes = 0;
    for (size_t o = 0; o < doc.blocks.size(); ++o)
      if (lower(doc.blocks[o].name) == lower(doc.blocks[b].name)) {
        ++namesakes;
        if (o <= b) ++place;
      }
    if (namesakes == 1 ? nth == 0 : nth == place) return b;
  }
  return doc.blocks.size();
}

} // namespace cif2rux::test
