// Parses a CIF with gemmi and takes every structure block of it to a structure file.
#include "cif2rux/importer.h"

#include "cif2rux/cif_items.h"
#include "cif2rux/cif_reading.h"
#include "cif2rux/file_placing.h"
#include "cif2rux/messages.h"
#include "cif2rux/rux_writing.h"
#include "cif2rux/symmetry_reduction.h"

#include <gemmi/cif.hpp>

#include <cstring>
#include <string_view>

namespace cif2rux {

namespace cif = gemmi::cif;

namespace {

// Takes one CIF from bytes to structure files, block by block. The document is parsed whole first,
// and a parse fault or the lack of any structure block ends the import as unreadable. Each
// structure block is then read, reduced, checked against its symbol, formatted and placed, in that
// order, since each step uses the results before it. A Refusal thrown on the way is caught within
// the loop, so the next block still gets its turn. The name book, memo and report come from the
// caller and carry over from file to file.
std::string place(const std::string &file, int line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

std::string counted(size_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// A list that leaves out its centring operations looks primitive: the symbol tells. A symbol
// that says another centred lattice than the operations is said in a warning.
void compare_with_symbol(const Structure &s, const Reduction &r, std::vector<Note> &warnings) {
  const std::string symbol_letter(1, s.symbol_letter), letter(1, r.letter);
  // A rhombohedral cell is the primitive cell of an R lattice, so there an R symbol with no
  // centring operations is no contradiction.
  if (r.letter == 'P' && s.symbol_letter != 0 && s.symbol_letter != 'P' &&
      !(s.symbol_letter == 'R' && s.rhombohedral_cell))
    refuse(s.symmetry_line, Message::list_without_centring, {symbol_letter});
  if (s.symbol_letter != 0 && s.symbol_letter != r.letter && r.letter != 'P')
    warnings.push_back(note(s.symmetry_line, Message::lattice_mismatch, {letter, symbol_letter}));
}

} // namespace

ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         RunMemo &memo, RunReport &report, TargetMaking *targets) {
  ImportOutcome outcome;
  cif::Document doc;
  try {
    tao::pegtl::memory_input<> in(bytes, size, display);
    cif::parse_input(doc, in);
  } catch (const tao::pegtl::parse_error &e) {
    const int line = e.positions().empty() ? 0 : static_cast<int>(e.positions().front().line);
    std::string reason = printable_bytes(e.message());
    // gemmi reads CIF 1.1; a CIF 2.0 file announces itself on its first line.
    if (std::string_view(bytes, size).substr(0, 10) == "#\\#CIF_2.0")
      reason = message_text(Message::cif_2_file, {reason});
    else if (std::memchr(bytes, '\0', size) != nullptr)
      reason = message_text(Message::nul_byte, {reason});
    report.unreadable(place(display, line) + ": " + reason);
    outcome.unreadable = true;
    // The handler below must stay second: a parse_error is a std::exception too, and only this one
    // has a line to tell.
    return outcome;
  } catch (const std::exception &e) {
    report.unreadable(display + ": " + printable_bytes(e.what()));
    outcome.unreadable = true;
    return outcome;
  }
  // A block with a cell and no atom sites (reflections, publication data) is passed over.
  int structure_blocks = 0;
  // Counted before any block is written, because the naming of the first output already depends on
  // whether there are several.
  for (const cif::Block &block : doc.blocks)
    structure_blocks += holds_structure(block) && has_atom_sites(block);
  if (structure_blocks == 0) {
    report.unreadable(display + ": " + message_text(Message::no_structure_block));
    outcome.unreadable = true;
    return outcome;
  }
  for (size_t b = 0; b < doc.blocks.size(); ++b) {
    const cif::Block &block = doc.blocks[b];
    if (!holds_structure(block)) continue;
    const std::string head = "block " + printable_bytes(block.name) + ": ";
    if (!has_atom_sites(block)) {
      report.note(display + ": " + head + "note: " + message_text(Message::block_without_sites));
      continue;
    }
    // Declared outside the try so that the handler can still say what was gathered before a
    // refusal.
    std::vector<Note> warnings;
    // Warnings are said before the refusal that may follow them.
    auto say_warnings = [&] {
      for (const Note &w : warnings)
        report.warning(place(display, w.line) + ": " + head + "warning: " + w.text);
      // Emptied because this runs up to three times for a block; otherwise the same warning would
      // be said again.
      warnings.clear();
    };
    try {
      const Structure s = read_block(block, options.origin_choice, memo, warnings);
      say_warnings();
      const Reduction r = reduce(s.operations, s.operation_keys, s.symmetry_line, memo);
      compare_with_symbol(s, r, warnings);
      say_warnings();
      // The whole text is ready before a name is claimed, so a block refused up to here uses up no
      // name and touches no file.
      const std::string text = format_rux(s, r, memo);
      const std::string stem_name = names.claim(stem, block.name, structure_blocks > 1);
      const std::string name = stem_name + ".RUX";
      const std::string shown = options.directory == "." ? name : options.directory + "/" + name;
      const std::string line = shown + ": " + counted(s.sites.size(), "site") + ", " + r.letter +
                               " " + (r.centric ? 'C' : 'N') + ", " +
                               counted(r.lines.size(), "symmetry line") + " (" + display +
                               ", block " + printable_bytes(block.name) + ")";
      // Done before the signals are held, so that they are not kept waiting during this call.
      if (targets != nullptr) targets->make_room(report);
      {
        // The file and its line come together: a signal waits for both.
        SignalsHeld held;
        // Without keep_quietly, an existing file becomes a refusal and counts as refused, not
        // kept. The throw and the continue both leave the scope and so end the hold.
        if (place_file(options.directory, name, text, options.replace) == Placing::exists) {
          if (!options.keep_quietly) refuse(0, Message::file_kept, {shown});
          ++outcome.kept;
          report.kept();
          continue;
        }
        ++outcome.written;
        outcome.written_blocks.push_back(b);
        if (targets == nullptr) {
          report.written(line);
          continue;
        }
        targets->watch(stem_name);
      }
      // The last four characters, .RUX, give way to .TOV: out/a.RUX becomes out/a.TOV. The report
      // line is handed over here instead of being written at once.
      targets->start(
          {stem_name, line, shown.substr(0, shown.size() - 4) + ".TOV", display + ": " + head},
          report);
    } catch (const Refusal &refusal) {
      say_warnings();
      report.refused(place(display, refusal.note.line) + ": " + head + refusal.note.text);
      ++outcome.refused;
    }
  }
  return outcome;
}

} // namespace cif2rux
