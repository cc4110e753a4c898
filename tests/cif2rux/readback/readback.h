// Reads a written structure file back by the structure file's own column rules, independently
// of cif2rux's writer, and compares it with the CIF block it came from.
#pragma once

#include <gemmi/cifdoc.hpp>

#include <string>

namespace cif2rux::test {

// "" when the structure file gives back the block's cell, symmetry (the widened lines equal the
// CIF's operations, none twice), sites and uncertainties; otherwise the first difference.
std::string check_readback(const std::string &rux, const gemmi::cif::Block &block);

// A CIF's text as gemmi's grammar takes it (LF line ends), made apart from the importer's own
// way: a byte order mark at the start dropped, CR LF and a lone CR each one LF.
std::string lf_text(std::string text);

// The structure file's layout alone: sections, columns, ASCII, LF line ends; "" or the fault.
std::string check_layout(const std::string &rux);

// One line of cif2rux's standard output, "PATH: N sites, centre mark M, lattice letter L, K
// symmetry lines (CIF, block NAME)" ("site" and "line" when 1); false for a line of another
// shape.
struct ReportLine {
  std::string path, cif, block;
  std::string target; // "PATH.TOV" after " -> " at the end, made by -t; "" when none
  int sites = 0, lines = 0;
};
bool parse_report_line(const std::string &line, ReportLine &r);

// The place in `doc` of the block that a line names as `reported`: its name with each byte
// outside printable ASCII as '?', cut after 80 characters with "...", and where other blocks
// have the same name (letter case aside) " (2nd of that name)" and so on; doc.blocks.size() when
// no block is so named.
size_t reported_block(const gemmi::cif::Document &doc, const std::string &reported);

// One line of cif2rux's standard error, "FILE[:LINE]: [block NAME: ]reason"; false for a line of
// another shape. `file` is the text before the first ':'.
struct MessageLine {
  std::string file, block, reason;
  int line = 0;
};
bool parse_message_line(const std::string &text, MessageLine &m);

} // namespace cif2rux::test
