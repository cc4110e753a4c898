// Record writers of the target file.
#include "records/target_file.h"

#include "conversion/driver.h"
#include "records/record_io.h"

namespace rux {

namespace {
// The writers format values from the shared ConversionState onto unit 2 and change nothing in it.
// The header announces the numbers of centring and symmetry records, and the loops run to those
// same counts, so both must be final before the header is written. A count of zero gives no
// record.
const float header_version = 3.5f;
const float header_parameter = 2.0f;
} // namespace

void write_header_record() {
  const ConversionState &s = conversion_state();
  write_record(2, formats::header_record,
               {reals(&header_version, 1), integer(s.coordinate_count), integer(s.centring_count),
                integer(s.symmetry_count), integer(s.centre_code), integer(-1),
                reals(&header_parameter, 1), integer(1), integer(3), integer(1), integer(1)});
}

void write_cell_record() {
  write_record(2, formats::cell_record, {reals(conversion_state().cell, 6)});
}

void write_centring_records() {
  const ConversionState &s = conversion_state();
  for (int k = 0; k < s.centring_count; ++k)
    write_record(2, formats::centring_record, {reals(s.centring_vectors[k], 3)});
}

void write_symmetry_records() {
  const ConversionState &s = conversion_state();
  for (int n = 0; n < s.symmetry_count; ++n) {
    const float(&m)[3][4] = s.symmetry_matrices[n];
    // Each stored row ends with its translation, but the record puts it first: 1 0 0 0.5 goes out
    // as 0.5 1 0 0.
    write_record(2, formats::symmetry_record,
                 {reals(&m[0][3], 1), reals(m[0], 3), reals(&m[1][3], 1), reals(m[1], 3),
                  reals(&m[2][3], 1), reals(m[2], 3)});
  }
}

} // namespace rux
