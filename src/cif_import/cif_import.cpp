// Judges a CIF's blocks: the bytes made the grammar's (line ends, byte order mark), parsed with
// gemmi, and each block read, reduced and written as text, or refused or passed over.
#include "cif_import/cif_import.h"

#include "cif_import/cif_items.h"
#include "cif_import/cif_reading.h"
#include "cif_import/messages.h"
#include "cif_import/run_memo.h"
#include "cif_import/rux_writing.h"
#include "cif_import/symmetry_reduction.h"
#include "conversion/conversion.h"

#include <gemmi/cif.hpp>

#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace cif2rux {

namespace cif = gemmi::cif;

JudgingMemo::JudgingMemo() : tables_(std::make_unique<RunMemo>()) {}
JudgingMemo::~JudgingMemo() = default;
JudgingMemo::JudgingMemo(JudgingMemo &&) noexcept = default;
JudgingMemo &JudgingMemo::operator=(JudgingMemo &&) noexcept = default;
void JudgingMemo::check_in_full() { tables_->full_checks = true; }

namespace {

std::string place(const std::string &file, int line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

// CR LF and a lone CR as LF: CIF 1.1 ends a line with any of the three, gemmi's grammar with LF
// alone. The lines keep their numbers.
std::string with_lf_ends(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      out += bytes[i];
    } else {
      out += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    }
  }
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The column (from 1) of the quote that the writer of `line` most likely meant to end the
// unterminated value opened by a `quote`: the first of that quote inside it, which does not end
// it because a character other than a blank follows; 0 when there is none. The line is walked
// as the grammar walks values: blanks, then a value, a quoted one ending only at its quote
// before a blank or the line's end, and a comment from a '#' after a blank.
size_t quote_inside(std::string_view line, char quote) {
  for (size_t i = 0; i < line.size();) {
    if (is_blank(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '#') return 0;
    if (line[i] != '\'' && line[i] != '"') {
      while (i < line.size() && !is_blank(line[i])) ++i;
      continue;
    }
    const char open = line[i];
    size_t close = i + 1, inside = 0;
    while (close < line.size() &&
           !(line[close] == open && (close + 1 == line.size() || is_blank(line[close + 1])))) {
      if (line[close] == open && inside == 0) inside = close + 1;
      ++close;
    }
    if (close == line.size()) return open == quote ? inside : 0;
    i = close + 1;
  }
  return 0;
}

// Whether a line of `bytes` opens with "data_" (blanks before it, letters in any case).
bool opens_a_block(std::string_view bytes) {
  for (size_t start = 0; start < bytes.size();) {
    size_t i = start;
    while (i < bytes.size() && is_blank(bytes[i])) ++i;
    if (bytes.size() - i >= 5) {
      bool same = true;
      for (size_t k = 0; k < 5; ++k) same = same && gemmi::lower(bytes[i + k]) == "data_"[k];
      if (same) return true;
    }
    const size_t end = bytes.find('\n', i);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// A character of a message: printable ASCII in quotes, any other byte by its value.
std::string character_said(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  char byte[16];
  std::snprintf(byte, sizeof byte, "the byte 0x%02X", u);
  return byte;
}

// What a file that is no CIF is, when it is a file of the other programs (by sure signs, and
// only where no line opens a data block); "" otherwise.
std::string other_kind(std::string_view bytes) {
  if (opens_a_block(bytes)) return "";
  if (rux::looks_like_target_file(bytes)) return message_text(Message::target_file_not_cif);
  if (rux::looks_like_structure_file(bytes)) return message_text(Message::structure_file_not_cif);
  return "";
}

// gemmi's reason for a fault of the grammar, and what the file shows at it: CIF 2.0, a quote
// inside a quoted value, a byte outside ASCII on the fault's line, or a NUL byte.
std::string parse_fault(std::string_view bytes, const tao::pegtl::parse_error &e) {
  std::string reason = quoted_name(e.message());
  // gemmi reads CIF 1.1; a CIF 2.0 file announces itself on its first line.
  if (bytes.substr(0, 10) == "#\\#CIF_2.0") return message_text(Message::cif_2_file, {reason});
  if (!e.positions().empty()) {
    const size_t at = std::min<size_t>(e.positions().front().byte, bytes.size());
    const size_t start = bytes.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t begin = start == std::string_view::npos || at == 0 ? 0 : start + 1;
    const size_t end = std::min(bytes.find('\n', at), bytes.size());
    const std::string_view message = e.message();
    for (const char quote : {'\'', '"'})
      if (message.find(std::string("unterminated ") + quote) == 0)
        if (const size_t column = quote_inside(bytes.substr(begin, end - begin), quote))
          return message_text(Message::quote_inside_value, {reason, std::to_string(column),
                                                            character_said(bytes[begin + column])});
    for (size_t i = begin; i < end; ++i)
      if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[i]));
        return message_text(Message::non_ascii_byte, {reason, std::to_string(i - begin + 1), byte});
      }
  }
  if (bytes.find('\0') != std::string_view::npos) return message_text(Message::nul_byte, {reason});
  return reason;
}

// A list that leaves out its centring operations looks primitive: the symbol tells. A symbol
// that says another centred lattice than the operations is said in a warning. Pure
// translations of no letter's are said for what was done with them.
void compare_with_symbol(const Structure &s, const Reduction &r, std::vector<Note> &warnings) {
  const std::string symbol_letter(1, s.symbol_letter), letter(1, r.letter);
  if (!r.unlettered.empty()) {
    warnings.push_back(note(s.symmetry_line, Message::group_written_primitive,
                            {r.unlettered, r.reverse_r ? " (the reverse setting of R)" : ""}));
    return;
  }
  if (r.letter == 'P' && s.symbol_letter != 0 && s.symbol_letter != 'P' &&
      !(s.symbol_letter == 'R' && s.rhombohedral_cell))
    refuse(s.symmetry_line, Message::list_without_centring, {symbol_letter});
  if (s.symbol_letter != 0 && s.symbol_letter != r.letter && r.letter != 'P')
    warnings.push_back(note(s.symmetry_line, Message::lattice_mismatch, {letter, symbol_letter}));
}

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st", ...
std::string ordinal(size_t n) {
  const size_t last = n % 10, tens = n / 10 % 10;
  const char *end = tens == 1   ? "th"
                    : last == 1 ? "st"
                    : last == 2 ? "nd"
                    : last == 3 ? "rd"
                                : "th";
  return std::to_string(n) + end;
}

// Each data block's place among the blocks of its name (CIF's names compare without letter
// case), from 1, and 0 for a block whose name no other block has.
std::vector<size_t> places_among_namesakes(const cif::Document &doc) {
  std::vector<size_t> places(doc.blocks.size(), 0);
  if (doc.blocks.size() < 2) return places;
  std::unordered_map<std::string, std::vector<size_t>> blocks_of;
  for (size_t b = 0; b < doc.blocks.size(); ++b)
    blocks_of[gemmi::to_lower(doc.blocks[b].name)].push_back(b);
  for (const auto &[name, blocks] : blocks_of)
    if (blocks.size() > 1)
      for (size_t k = 0; k < blocks.size(); ++k) places[blocks[k]] = k + 1;
  return places;
}

// `namesake`: the block's place among the blocks of its name, 0 when it has that name alone.
BlockVerdict judge_block(const cif::Block &block, size_t index, size_t namesake,
                         const std::string &display, int origin_choice, RunMemo &memo) {
  BlockVerdict v;
  v.name = block.name;
  v.shown_name = quoted_name(block.name);
  if (namesake > 0) v.shown_name += " (" + ordinal(namesake) + " of that name)";
  v.index = index;
  const std::string head = "block " + v.shown_name + ": ";
  if (!has_atom_sites(block)) {
    v.kind = BlockVerdict::Kind::passed_over;
    v.message = display + ": " + head + "note: " + message_text(Message::block_without_sites);
    return v;
  }
  std::vector<Note> warnings;
  if (namesake > 1) warnings.push_back(note(0, Message::block_name_again));
  auto take_warnings = [&] {
    for (const Note &w : warnings)
      v.warnings.push_back(place(display, w.line) + ": " + head + "warning: " + w.text);
    warnings.clear();
  };
  try {
    const Structure s = read_block(block, origin_choice, memo, warnings);
    take_warnings();
    const Reduction r = reduce(s.operations, s.operation_keys, s.symmetry_line, memo);
    compare_with_symbol(s, r, warnings);
    take_warnings();
    v.structure_text = format_rux(s, r, memo);
    v.kind = BlockVerdict::Kind::structure;
    v.sites = static_cast<int>(s.sites.size());
    v.centre_mark = r.centric ? 'C' : 'N';
    v.lattice_letter = r.letter;
    v.symmetry_lines = static_cast<int>(r.lines.size());
  } catch (const Refusal &refusal) {
    take_warnings();
    v.kind = BlockVerdict::Kind::refused;
    v.message = place(display, refusal.note.line) + ": " + head + refusal.note.text;
  }
  return v;
}

} // namespace

CifVerdict judge_cif(std::string_view bytes, const std::string &display, int origin_choice,
                     JudgingMemo *memo) {
  CifVerdict verdict;
  if (bytes.size() > largest_cif) {
    verdict.fault = CifVerdict::Fault::too_large;
    verdict.fault_line = display + ": " + message_text(Message::file_too_large, {""});
    return verdict;
  }
  JudgingMemo own;
  RunMemo &tables = memo != nullptr ? memo->tables() : own.tables();
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3); // a byte order mark
  std::string lf_ends;
  if (std::memchr(bytes.data(), '\r', bytes.size()) != nullptr) {
    lf_ends = with_lf_ends(bytes);
    bytes = lf_ends;
  }
  cif::Document doc;
  try {
    tao::pegtl::memory_input<> in(bytes.data(), bytes.size(), display);
    cif::parse_input(doc, in);
  } catch (const tao::pegtl::parse_error &e) {
    const int line = e.positions().empty() ? 0 : static_cast<int>(e.positions().front().line);
    verdict.fault = CifVerdict::Fault::not_cif;
    const std::string kind = other_kind(bytes);
    verdict.fault_line =
        !kind.empty() ? display + ": " + kind : place(display, line) + ": " + parse_fault(bytes, e);
    return verdict;
  } catch (const std::exception &e) {
    verdict.fault = CifVerdict::Fault::not_cif;
    verdict.fault_line = display + ": " + printable_bytes(e.what());
    return verdict;
  }
  const std::vector<size_t> places = places_among_namesakes(doc);
  for (size_t b = 0; b < doc.blocks.size(); ++b) {
    if (!holds_structure(doc.blocks[b])) continue;
    verdict.blocks.push_back(
        judge_block(doc.blocks[b], b, places[b], display, origin_choice, tables));
    verdict.holds_structure |= verdict.blocks.back().kind != BlockVerdict::Kind::passed_over;
  }
  if (!verdict.holds_structure)
    verdict.note_line = display + ": note: " + message_text(Message::no_structure_block);
  return verdict;
}

namespace {

bool ends_with_any_case(const std::string &name, std::string_view end) {
  if (name.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = name[name.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

} // namespace

bool is_cif_name(const std::string &name) {
  return ends_with_any_case(name, ".cif") || ends_with_any_case(name, ".cif.gz");
}

bool is_gzip_name(const std::string &name) { return ends_with_any_case(name, ".gz"); }

std::string cannot_read_reason(const std::string &why) {
  return message_text<Message::cannot_read>(why);
}

std::string too_large_reason(bool inflated) {
  return message_text<Message::file_too_large>(inflated ? " once inflated" : "");
}

CifVerdict unread_verdict(const std::string &display, const std::string &reason,
                          CifVerdict::Fault fault) {
  CifVerdict verdict;
  verdict.fault = fault;
  verdict.fault_line = display + ": " + reason;
  return verdict;
}

} // namespace cif2rux
