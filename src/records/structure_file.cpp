// Section readers of the structure file.
#include "records/structure_file.h"

#include "conversion/driver.h"
#include "conversion/section_search.h"
#include "records/record_io.h"

#include <cstring>

namespace rux {

// Each reader seeks its heading, then reads the records after it into the shared ConversionState,
// from which the target file's writers take their values. Only the title also goes straight to
// unit 2, so it must be handled before any other record is written there. Symmetry lines have no
// fixed number and are read until an end mark.
void read_title_section() {
  ConversionState &s = conversion_state();
  find_section("TITLE ");
  read_record(1, formats::title_line, {chars(s.title, title_length)});
  write_record(2, formats::title_record, {chars(s.title, title_length)});
}

void read_cell_section() {
  find_section("CELL D");
  read_record(1, formats::cell_line, {reals(conversion_state().cell, 6)});
}

void read_space_group_section() {
  ConversionState &s = conversion_state();
  find_section("SG NAM");
  read_record(1, formats::space_group_line,
              {chars(&s.centre_mark, 1), chars(&s.lattice_letter, 1)});
}

void read_symmetry_section() {
  ConversionState &s = conversion_state();
  find_section("SYMMET");
  char line[symmetry_line_length];
  for (;;) {
    // Kept as text first, so the end mark is recognised before any number is parsed.
    read_record(1, formats::symmetry_line, {chars(line, symmetry_line_length)});
    if (std::memcmp(line, "*EOS", 4) == 0) return;
    // Counted before the check: the 48th line fills index 47, the 49th stops before indexing.
    if (++s.symmetry_count > max_symmetry_matrices) stop_check("TOO MANY SYMMETRY LINES");
    float(&m)[3][4] = s.symmetry_matrices[s.symmetry_count - 1];
    read_internal(line, symmetry_line_length, formats::symmetry_matrix,
                  {reals(m[0], 4), reals(m[1], 4), reals(m[2], 4)}, record_line(1));
  }
}

} // namespace rux
