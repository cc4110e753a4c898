// Parses a CIF with gemmi and takes every structure block of it to a structure file.
#include "cif2rux/importer.h"

#include "cif2rux/cif_reading.h"
#include "cif2rux/rux_writing.h"
#include "cif2rux/symmetry_reduction.h"

#include <gemmi/cif.hpp>

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace cif2rux {

namespace cif = gemmi::cif;

namespace {

std::string place(const std::string &file, int line) {
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

// Tags compared and hashed as their lower case, without making it.
struct TagHash {
  size_t operator()(std::string_view tag) const {
    size_t h = 0;
    for (char c : tag) h = h * 131 + static_cast<unsigned char>(gemmi::lower(c));
    return h;
  }
};
struct SameTag {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (gemmi::lower(a[i]) != gemmi::lower(b[i])) return false;
    return true;
  }
};

std::string counted(size_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string printable(const std::string &s) {
  std::string r;
  for (unsigned char c : s) r += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  return r;
}

// What gemmi checks over the whole document, checked here per block so that one faulty block
// leaves the others: every tag with a value, no tag twice.
bool block_is_sound(const cif::Block &block, Note &fault) {
  std::unordered_set<std::string_view, TagHash, SameTag> tags;
  tags.reserve(2 * block.items.size() + 16);
  for (const cif::Item &item : block.items) {
    if (item.type == cif::ItemType::Pair) {
      if (item.pair[1].empty()) {
        fault = {item.line_number, printable(item.pair[0]) + " has no value"};
        return false;
      }
      if (!tags.insert(item.pair[0]).second) {
        fault = {item.line_number, "tag " + printable(item.pair[0]) + " appears twice"};
        return false;
      }
    } else if (item.type == cif::ItemType::Loop) {
      for (const std::string &t : item.loop.tags)
        if (!tags.insert(t).second) {
          fault = {item.line_number, "tag " + printable(t) + " appears twice"};
          return false;
        }
    }
  }
  return true;
}

} // namespace

ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         std::string &out, std::string &err) {
  ImportOutcome outcome;
  cif::Document doc;
  try {
    tao::pegtl::memory_input<> in(bytes, size, display);
    cif::parse_input(doc, in);
  } catch (const tao::pegtl::parse_error &e) {
    const int line = e.positions().empty() ? 0 : static_cast<int>(e.positions().front().line);
    std::string reason = printable(std::string(e.message()));
    // gemmi reads CIF 1.1; a CIF 2.0 file announces itself on its first line.
    if (std::string_view(bytes, size).substr(0, 10) == "#\\#CIF_2.0")
      reason += " (a CIF 2.0 file: only CIF 1.1 is read)";
    else if (std::memchr(bytes, '\0', size) != nullptr)
      reason += " (the file holds a NUL byte)";
    err += place(display, line) + ": " + reason + "\n";
    outcome.unreadable = true;
    return outcome;
  } catch (const std::exception &e) {
    err += display + ": " + printable(e.what()) + "\n";
    outcome.unreadable = true;
    return outcome;
  }
  int structure_blocks = 0;
  for (const cif::Block &block : doc.blocks) structure_blocks += holds_structure(block);
  if (structure_blocks == 0) {
    err += display + ": no data block with a cell and atom sites\n";
    outcome.unreadable = true;
    return outcome;
  }
  for (const cif::Block &block : doc.blocks) {
    if (!holds_structure(block)) continue;
    const std::string head = "block " + printable(block.name) + ": ";
    auto refuse = [&](const Note &n) {
      err += place(display, n.line) + ": " + head + n.text + "\n";
      ++outcome.refused;
    };
    Note fault;
    if (!block_is_sound(block, fault)) {
      refuse(fault);
      continue;
    }
    BlockReading reading = read_block(block);
    for (const Note &w : reading.warnings)
      err += place(display, w.line) + ": " + head + "warning: " + w.text + "\n";
    if (reading.refused) {
      refuse(reading.refusal);
      continue;
    }
    const Structure &s = reading.structure;
    const Reduction &r = reduce(s.operations, s.operation_keys);
    if (!r.fault.empty()) {
      refuse({s.symmetry_line, r.fault});
      continue;
    }
    // A list that leaves out its centring operations looks primitive: the symbol tells.
    if (r.letter == 'P' && s.symbol_letter != 0 && s.symbol_letter != 'P' &&
        !(s.symbol_letter == 'R' && s.rhombohedral_cell)) {
      refuse({s.symmetry_line,
              std::string("the operations have no centring translation, but the space-group "
                          "symbol says ") +
                  s.symbol_letter + " (a list without its centring operations?)"});
      continue;
    }
    if (s.symbol_letter != 0 && s.symbol_letter != r.letter && r.letter != 'P')
      err += place(display, s.symmetry_line) + ": " + head +
             "warning: the operations give lattice " + r.letter + ", the space-group symbol says " +
             s.symbol_letter + "\n";
    RuxText text = format_rux(s, r);
    if (!text.fault.empty()) {
      refuse({text.fault_line, text.fault});
      continue;
    }
    const std::string name = names.claim(stem, block.name, structure_blocks > 1) + ".RUX";
    const std::string placed = place_file(options.directory, name, text.bytes, options.replace);
    if (!placed.empty()) {
      refuse({0, placed});
      continue;
    }
    ++outcome.written;
    const std::string shown = options.directory == "." ? name : options.directory + "/" + name;
    out += shown + ": " + counted(s.sites.size(), "site") + ", " + r.letter + " " +
           (r.centric ? 'C' : 'N') + ", " + counted(r.lines.size(), "symmetry line") + " (" +
           display + ", block " + printable(block.name) + ")\n";
  }
  return outcome;
}

} // namespace cif2rux
