// Reads a block's symmetry by its source: the operation list, the Hall symbol, the H-M symbol.
#include "cif_import/symmetry_reading.h"

#include "cif_import/cif_items.h"
#include "cif_import/operation_text.h"
#include "cif_import/space_group_lookup.h"
#include "cif_import/symmetry_reduction.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace cif2rux {

namespace cif = gemmi::cif;

namespace {

// The one refusal of a listed operation: its place in the list, its text and the reason.
[[noreturn]] void refuse_operation(int line, size_t n, const std::string &text, Message m,
                                   std::string_view detail = {}) {
  refuse(line, m, {std::to_string(n + 1), quoted_text(text), detail});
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

std::vector<uint64_t> keys_of(const std::vector<gemmi::Op> &ops) {
  std::vector<uint64_t> keys;
  keys.reserve(ops.size());
  for (const gemmi::Op &op : ops) keys.push_back(key_if_fits(op));
  return keys;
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

// The rounded decimals of an operation as its warning gives them: "0.6667 as 2/3, 0.3333 as
// 1/3", each decimal once.
std::string rounded_list(const std::vector<RoundedDecimal> &rounded) {
  std::string said;
  for (size_t i = 0; i < rounded.size(); ++i) {
    bool again = false;
    for (size_t j = 0; j < i; ++j) again |= rounded[j].decimal == rounded[i].decimal;
    if (again) continue;
    if (!said.empty()) said += ", ";
    said += rounded[i].decimal + " as " + rounded[i].fraction;
  }
  return said;
}

// One listed operation, wrapped; the same few dozen triplets recur in list after list, so each
// text is parsed once per run. An operation with rounded decimals is said in the list's warning
// (`rounded`), every time, and so is not kept (`keep_list` is then cleared).
gemmi::Op listed_operation(const std::string &text, size_t n, int line, RunMemo &memo,
                           std::vector<std::string> &rounded, bool &keep_list) {
  if (auto known = memo.operations.find(text); known != memo.operations.end()) return known->second;
  const OperationReading r = read_operation(text);
  if (!r.read) refuse_operation(line, n, text, r.fault, quoted_text(r.detail));
  if (!r.rounded.empty()) {
    rounded.push_back(std::to_string(n + 1) + " '" + quoted_text(text) + "' (" +
                      rounded_list(r.rounded) + ")");
    keep_list = false;
    return r.op;
  }
  RunMemo::keep(memo.operations, text, r.op);
  return r.op;
}

// The list's operations, each once, x,y,z among them wherever the list has it, with a warning
// for the operations listed again; a list read before in this run is taken as it was read then.
ReadList read_list(const std::vector<const std::string *> &texts, int line, RunMemo &memo,
                   std::vector<Note> &warnings) {
  auto twice = [&](const std::vector<size_t> &places) {
    if (places.empty()) return;
    std::vector<std::string> named;
    for (size_t n : places)
      named.push_back(std::to_string(n + 1) + " '" + quoted_text(cif::as_string(*texts[n])) + "'");
    warnings.push_back(
        note(line, Message::operation_twice,
             {counted_words(places.size(), "operation is", "operations are"), first_names(named)}));
  };
  std::string list_key;
  for (const std::string *text : texts) {
    const uint32_t length = static_cast<uint32_t>(text->size());
    list_key.append(reinterpret_cast<const char *>(&length), sizeof length).append(*text);
  }
  if (auto kept = memo.lists.find(list_key); kept != memo.lists.end()) {
    twice(kept->second.listed_twice);
    return kept->second;
  }
  ReadList read;
  bool keep_list = true;
  std::vector<std::string> rounded;
  for (size_t n = 0; n < texts.size(); ++n) {
    if (cif::is_null(*texts[n]))
      refuse(line, Message::operation_is_null, {std::to_string(n + 1), *texts[n]});
    check_taken(*texts[n], line, "operation " + std::to_string(n + 1));
    const std::string text = cif::as_string(*texts[n]);
    const gemmi::Op op = listed_operation(text, n, line, memo, rounded, keep_list);
    const uint64_t key = key_if_fits(op);
    if (key == no_key) refuse_operation(line, n, text, Message::operation_rotation_range);
    if (std::find(read.keys.begin(), read.keys.end(), key) != read.keys.end()) {
      read.listed_twice.push_back(n);
    } else {
      read.operations.push_back(op);
      read.keys.push_back(key);
    }
  }
  if (!rounded.empty())
    warnings.push_back(note(
        line, Message::operation_rounded,
        {counted_words(rounded.size(), "operation has", "operations have"), first_names(rounded)}));
  twice(read.listed_twice);
  if (keep_list) RunMemo::keep(memo.lists, std::move(list_key), read);
  return read;
}

// A list's texts in the form two lists are compared in: without blanks, in lower case.
std::vector<std::string> compared_texts(const std::vector<const std::string *> &texts) {
  std::vector<std::string> out;
  for (const std::string *t : texts) {
    std::string c;
    for (char ch : cif::as_string(*t))
      if (ch != ' ' && ch != '\t') c += gemmi::lower(ch);
    out.push_back(c);
  }
  return out;
}

// From the block's operation list, when it has one. Its two tags are one item: a block with both
// takes the lists when they are equal and is refused when they differ.
bool read_operation_list(const cif::Block &block, Structure &s, RunMemo &memo,
                         std::vector<Note> &warnings) {
  const char *const tags[2] = {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"};
  std::vector<const std::string *> texts[2];
  int lines[2] = {0, 0};
  bool given[2] = {false, false};
  for (int t = 0; t < 2; ++t) {
    int column = 0;
    const cif::Item *loop = find_loop(block, tags[t], column);
    const Found pair = find_pair(block, tags[t]);
    if (!loop && !pair.value) continue;
    given[t] = true;
    lines[t] = loop ? loop->line_number : pair.line;
    if (loop) {
      texts[t].reserve(loop->loop.length());
      for (size_t row = 0; row < loop->loop.length(); ++row)
        texts[t].push_back(&loop->loop.val(row, column));
    } else {
      texts[t].push_back(pair.value);
    }
  }
  if (given[0] && given[1] && compared_texts(texts[0]) != compared_texts(texts[1]))
    refuse(lines[1], Message::two_operation_lists,
           {std::to_string(lines[0]), std::to_string(lines[1])});
  const int t = given[0] ? 0 : 1;
  if (!given[t]) return false;
  s.symmetry_line = lines[t];
  ReadList read = read_list(texts[t], lines[t], memo, warnings);
  s.operations = std::move(read.operations);
  s.operation_keys = std::move(read.keys);
  if (s.operations.empty()) refuse(lines[t], Message::operation_list_empty, {tags[t]});
  return true;
}

void read_hall_symbol(const std::string &hall, int line, Structure &s) {
  s.symmetry_line = line;
  if (!hall_screws_have_axes(hall))
    refuse(line, Message::hall_screw_without_axis, {quoted_text(hall)});
  try {
    s.operations = ops_of(gemmi::symops_from_hall(hall.c_str()));
  } catch (const std::exception &e) {
    refuse(line, Message::hall_unreadable, {quoted_text(hall), ascii_text(e.what())});
  }
  s.operation_keys = keys_of(s.operations);
}

CellShape shape_of(const Structure &s) {
  return {approximate(s.cell[3]), approximate(s.cell[5]), s.rhombohedral_cell};
}

void take_group(const gemmi::SpaceGroup &sg, Structure &s) {
  s.operations = ops_of(sg.operations());
  s.operation_keys = keys_of(s.operations);
}

void read_hm_symbol(const std::string &hm, int line, Structure &s, int origin_choice,
                    std::vector<Note> &warnings) {
  s.symmetry_line = line;
  const CellShape cell = shape_of(s);
  const GroupLookup g = find_group_by_symbol(hm, cell, origin_choice);
  if (!g.group) refuse(line, g.fault, {quoted_text(hm), g.details[0], g.details[1]});
  for (const LookupNote &n : g.notes)
    warnings.push_back(note(line, n.message, {quoted_text(hm), n.detail}));
  // A symbol read in another spelling, or with the origin it did not say, is shown as the table
  // has it, so that the SG NAME line says which group was taken.
  if (!g.notes.empty() || gemmi::find_spacegroup_by_name(hm, cell.alpha, cell.gamma) != g.group)
    s.symbol = g.group->xhm();
  take_group(*g.group, s);
}

void read_group_number(const std::string &number, int line, Structure &s,
                       std::vector<Note> &warnings) {
  s.symmetry_line = line;
  const GroupLookup g = find_group_by_number(number);
  if (!g.group) refuse(line, g.fault, {quoted_text(number), g.details[0], g.details[1]});
  for (const LookupNote &n : g.notes)
    warnings.push_back(note(line, n.message, {quoted_text(number), n.detail}));
  s.symbol = g.group->xhm();
  s.symbol_letter = letter_of(s.symbol, false);
  take_group(*g.group, s);
}

// The symbol for the SG NAME line when the operations (`keys` sorted) are not the group of the
// H-M symbol `hm` at either origin: the operations' own, or "" when they have none; nothing
// when the symbol is theirs or is not known.
std::optional<std::string> symbol_instead(const std::string &hm, const CellShape &shape,
                                          const std::vector<uint64_t> &keys,
                                          const std::vector<gemmi::Op> &operations) {
  bool known = false;
  for (int origin_choice = 1; origin_choice <= 2; ++origin_choice) {
    const GroupLookup g = find_group_by_symbol(hm, shape, origin_choice);
    if (!g.group) continue;
    known = true;
    std::vector<uint64_t> group = keys_of(ops_of(g.group->operations()));
    std::sort(group.begin(), group.end());
    if (group == keys) return std::nullopt;
  }
  if (!known) return std::nullopt;
  const gemmi::SpaceGroup *own = nullptr;
  try {
    own = gemmi::find_spacegroup_by_ops(gemmi::split_centering_vectors(operations));
  } catch (const std::exception &) {}
  return own ? own->xhm() : "";
}

// Operations from a list or a Hall symbol that are not the group of the block's H-M symbol
// (either origin, where it has two) would put a wrong symbol on the SG NAME line: the line
// carries the operations' own symbol instead, or none. A symbol that is not known is left.
void check_symbol(const std::string &hm, int line, Structure &s, RunMemo &memo,
                  std::vector<Note> &warnings) {
  // A list without the centring operations its symbol's letter calls for is refused for that
  // once reduced; it needs no word here.
  const bool centred_symbol = s.symbol_letter != 0 && s.symbol_letter != 'P' &&
                              !(s.symbol_letter == 'R' && s.rhombohedral_cell);
  bool centring = false;
  for (const gemmi::Op &op : s.operations)
    centring |= op.rot == gemmi::Op::identity().rot && op.tran != gemmi::Op::Tran{0, 0, 0};
  if (centred_symbol && !centring) return;
  std::vector<uint64_t> keys = s.operation_keys;
  std::sort(keys.begin(), keys.end());
  const CellShape shape = shape_of(s);
  // What the symbol, the cell's shape and the set of operations give is kept for the run: the
  // symbol to put on the line instead, or none when the symbol stays.
  const bool keyed = !memo.full_checks && (keys.empty() || keys.back() != no_key);
  std::string check_key;
  if (keyed) {
    check_key.reserve(hm.size() + 24 + 8 * keys.size());
    check_key.append(hm).append(1, '\0');
    check_key.append(reinterpret_cast<const char *>(&shape.alpha), sizeof shape.alpha);
    check_key.append(reinterpret_cast<const char *>(&shape.gamma), sizeof shape.gamma);
    check_key.append(1, shape.rhombohedral ? 'r' : '-');
    check_key.append(reinterpret_cast<const char *>(keys.data()), 8 * keys.size());
  }
  const auto kept = keyed ? memo.symbol_checks.find(check_key) : memo.symbol_checks.end();
  std::optional<std::string> replaced;
  if (kept != memo.symbol_checks.end()) {
    replaced = kept->second;
  } else {
    replaced = symbol_instead(hm, shape, keys, s.operations);
    if (keyed) RunMemo::keep(memo.symbol_checks, std::move(check_key), replaced);
  }
  if (!replaced) return;
  s.symbol = *replaced;
  warnings.push_back(
      note(line, Message::symbol_not_the_operations,
           {quoted_text(hm), !replaced->empty() ? "'" + s.symbol + "', the operations' own"
                                                : std::string("no symbol")}));
}

} // namespace

void read_symmetry(const cif::Block &block, Structure &s, int origin_choice, RunMemo &memo,
                   std::vector<Note> &warnings) {
  int hm_line = 0, hall_line = 0;
  const std::string hm = first_pair_value(
      block, {"_space_group_name_h-m_alt", "_symmetry_space_group_name_h-m"}, hm_line);
  const std::string hall = first_pair_value(
      block, {"_space_group_name_hall", "_symmetry_space_group_name_hall"}, hall_line);
  s.symbol = ascii_text(hm);
  s.symbol_letter = !hm.empty() ? letter_of(hm, false) : !hall.empty() ? letter_of(hall, true) : 0;
  bool listed = read_operation_list(block, s, memo, warnings);
  if (!listed && !hall.empty()) {
    read_hall_symbol(hall, hall_line, s);
    listed = true;
  }
  if (listed) {
    if (!hm.empty()) check_symbol(hm, s.symmetry_line, s, memo, warnings);
    return;
  }
  if (!hm.empty()) return read_hm_symbol(hm, hm_line, s, origin_choice, warnings);
  int number_line = 0;
  const std::string number = first_pair_value(
      block, {"_space_group_it_number", "_symmetry_int_tables_number"}, number_line);
  if (!number.empty()) return read_group_number(number, number_line, s, warnings);
  refuse(0, Message::no_symmetry);
}

} // namespace cif2rux
