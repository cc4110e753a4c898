// Judges a CIF's blocks: the bytes made the grammar's (line ends, byte order mark), parsed with
// gemmi, and each block read, reduced and written as text, or refused or passed over.
#include "cif_import/cif_import.h"

#include "cif_import/cif_items.h"
#include "cif_import/cif_reading.h"
#include "cif_import/messages.h"
#include "cif_import/run_memo.h"
#include "cif_import/rux_writing.h"
#include "cif_import/symmetry_reduction.h"

#include <gemmi/cif.hpp>

#include <cstdio>
#include <cstring>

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

// gemmi's reason for a fault of the grammar, and what the file shows at it: CIF 2.0, a NUL byte,
// or a byte outside ASCII on the fault's line.
std::string parse_fault(std::string_view bytes, const tao::pegtl::parse_error &e) {
  std::string reason = printable_bytes(e.message());
  // gemmi reads CIF 1.1; a CIF 2.0 file announces itself on its first line.
  if (bytes.substr(0, 10) == "#\\#CIF_2.0") return message_text(Message::cif_2_file, {reason});
  if (!e.positions().empty()) {
    const size_t at = std::min<size_t>(e.positions().front().byte, bytes.size());
    const size_t start = bytes.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t begin = start == std::string_view::npos || at == 0 ? 0 : start + 1;
    const size_t end = std::min(bytes.find('\n', at), bytes.size());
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
// that says another centred lattice than the operations is said in a warning.
void compare_with_symbol(const Structure &s, const Reduction &r, std::vector<Note> &warnings) {
  const std::string symbol_letter(1, s.symbol_letter), letter(1, r.letter);
  if (r.letter == 'P' && s.symbol_letter != 0 && s.symbol_letter != 'P' &&
      !(s.symbol_letter == 'R' && s.rhombohedral_cell))
    refuse(s.symmetry_line, Message::list_without_centring, {symbol_letter});
  if (s.symbol_letter != 0 && s.symbol_letter != r.letter && r.letter != 'P')
    warnings.push_back(note(s.symmetry_line, Message::lattice_mismatch, {letter, symbol_letter}));
}

BlockVerdict judge_block(const cif::Block &block, size_t index, const std::string &display,
                         int origin_choice, RunMemo &memo) {
  BlockVerdict v;
  v.name = block.name;
  v.index = index;
  const std::string head = "block " + printable_bytes(block.name) + ": ";
  if (!has_atom_sites(block)) {
    v.kind = BlockVerdict::Kind::passed_over;
    v.message = display + ": " + head + "note: " + message_text(Message::block_without_sites);
    return v;
  }
  std::vector<Note> warnings;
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
    verdict.fault = CifVerdict::Fault::cannot_read;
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
    verdict.fault_line = place(display, line) + ": " + parse_fault(bytes, e);
    return verdict;
  } catch (const std::exception &e) {
    verdict.fault = CifVerdict::Fault::not_cif;
    verdict.fault_line = display + ": " + printable_bytes(e.what());
    return verdict;
  }
  for (size_t b = 0; b < doc.blocks.size(); ++b) {
    if (!holds_structure(doc.blocks[b])) continue;
    verdict.blocks.push_back(judge_block(doc.blocks[b], b, display, origin_choice, tables));
    verdict.holds_structure |= verdict.blocks.back().kind != BlockVerdict::Kind::passed_over;
  }
  if (!verdict.holds_structure)
    verdict.note_line = display + ": note: " + message_text(Message::no_structure_block);
  return verdict;
}

} // namespace cif2rux
