// Compiled by tests/program_support/message_template_check.sh twice, as C++17 (the standard the
// code that includes gemmi compiles with under clang): as it is, and with WRONG_COUNT, where a
// message is given one value more than its template has places, which must not compile.
#include "cif_import/messages.h"
#include "cif_writing/messages.h"

std::string two_values() {
  return cif2rux::message_text<cif2rux::Message::tag_twice>("_cell_length_a") +
         tov2cif::message_text<tov2cif::Message::no_lattice_letter>()
#ifdef WRONG_COUNT
         + tov2cif::message_text<tov2cif::Message::atom_without_name>("7", "A1")
#endif
      ;
}
