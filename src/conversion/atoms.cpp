// Atom collection into the scratch files and pairing into atom records.
#include "conversion/atoms.h"

#include "conversion/driver.h"
#include "conversion/section_search.h"
#include "records/record_io.h"
#include "records/text_helpers.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace rux {

void compact_name(const char (&raw)[8], char (&name)[atom_name_length]) {
  static_assert(atom_name_length == 4);
  // Most names stand at the start of their field with only blanks after them: then the name is
  // its first four characters with the blanks kept, found in one word.
  uint64_t word;
  std::memcpy(&word, raw, 8);
  const uint64_t marks = nonzero_lanes(word ^ blank_word); // the top bit of each non-blank
  const int first_blank = std::countr_zero(~marks & 0x8080808080808080) / 8;
  if constexpr (std::endian::native == std::endian::little) {
    if (first_blank == 8 || (marks >> (8 * first_blank)) == 0) {
      const uint32_t keep =
          first_blank >= 4 ? ~uint32_t{0} : (uint32_t{1} << (8 * first_blank)) - 1;
      const uint32_t packed =
          (static_cast<uint32_t>(word) & keep) | (static_cast<uint32_t>(blank_word) & ~keep);
      std::memcpy(name, &packed, 4);
      return;
    }
  }
  int n = 0;
  for (char c : raw)
    if (c != ' ' && n < atom_name_length) name[n++] = c;
  while (n < atom_name_length) name[n++] = ' ';
}

// The two loops where a conversion spends its time are compiled flat, every statement inline, so
// that their fixed statements fold into straight-line code whatever the compiler's limits for
// inlining (src/records/record_plans.h).
[[gnu::flatten]] void collect_atoms() {
  ConversionState &s = conversion_state();
  find_section("ATOMS ");
  char tag[5];
  char raw[8];
  char name[atom_name_length];
  float values[3];
  for (;;) {
    read_record(1, formats::atom_line, {chars(tag, 5), chars(raw, 8), reals(values, 3)});
    compact_name(raw, name);
    if (std::memcmp(tag, " ATCO", 5) == 0) {
      ++s.coordinate_count;
      write_record(3, formats::atom_record, {chars(name, atom_name_length), reals(values, 3)});
    } else if (std::memcmp(tag, " ATCE", 5) == 0) {
      ++s.deviation_count;
      write_record(4, formats::atom_record, {chars(name, atom_name_length), reals(values, 3)});
    } else if (std::memcmp(tag, "*EOS ", 5) == 0) {
      return;
    }
  }
}

void check_atom_balance() {
  const ConversionState &s = conversion_state();
  if (s.coordinate_count != s.deviation_count) stop_check("ATOM PARAMETER LINES ARE IMBALANCED");
}

void rewind_atom_scratch() {
  rewind_unit(3);
  rewind_unit(4);
}

[[gnu::flatten]] void write_atom_records() {
  const int count = conversion_state().coordinate_count;
  char name[atom_name_length];
  char other[atom_name_length];
  float coordinates[3];
  float deviations[3];
  for (int i = 0; i < count; ++i) {
    read_record(3, formats::atom_record, {chars(name, atom_name_length), reals(coordinates, 3)});
    read_record(4, formats::atom_record, {chars(other, atom_name_length), reals(deviations, 3)});
    if (std::memcmp(name, other, atom_name_length) != 0)
      stop_check("ATOM-KOORDINATEN UND STD.ABW. NICHT IN GLEICHER FOLGE");
    write_record(2, formats::atom_record,
                 {chars(name, atom_name_length), reals(coordinates, 3), reals(deviations, 3)});
  }
}

} // namespace rux
