// What a cif2rux run reported on standard output, and the check of every file it wrote: read
// back against its CIF block, and converted by rux2tov with exit status 0.
#pragma once

#include <string>
#include <vector>

namespace cif2rux::test {

struct Written {
  std::string path;   // the structure file, as reported
  std::string cif;    // the CIF it came from
  std::string block;  // the data block
  std::string target; // the target file made by -t, as reported; "" when none
  int sites = 0;
  int lines = 0;
};

// The "PATH: N sites, centre mark M, lattice letter L, K symmetry lines (CIF, block NAME)[ ->
// TARGET]" lines; a line of another shape is returned in `bad`.
std::vector<Written> parse_report(const std::string &out, std::string &bad);

// "" when the file reads back as its block and rux2tov (RUX_BINARY) converts it with exit 0;
// paths are taken relative to `directory`, and the CIF "-" (standard input) is the file
// `standard_input`. The target file is left beside the structure file.
std::string check_written(const Written &w, const std::string &directory,
                          const std::string &standard_input = "");

} // namespace cif2rux::test
