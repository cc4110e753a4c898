// Centre codes and lattice centring vectors as fixed tables walked by one loop each.
#include "conversion/centring.h"

#include "conversion/driver.h"
#include "records/run_end.h"

namespace rux {

namespace {
constexpr float h = 0.5f;
constexpr float t1 = 1.0f / 3.0f; // nearest 4-byte real to one third
constexpr float t2 = 2.0f / 3.0f; // nearest 4-byte real to two thirds
} // namespace

const CentreRow centre_rows[] = {{'-', 1}, {'C', 1}, {'+', 2}, {'N', 2}, {'\0', 0}};

const CentringRow centring_rows[] = {
    {'P', 1, {}},
    {'A', 2, {{0, h, h}}},
    {'B', 2, {{h, 0, h}}},
    {'C', 2, {{h, h, 0}}},
    {'I', 2, {{h, h, h}}},
    {'F', 4, {{0, h, h}, {h, 0, h}, {h, h, 0}}},
    {'R', 3, {{t2, t1, t1}, {t1, t2, t2}}},
    {'\0', 0, {}},
};

void decode_centre_mark(char centre_mark) {
  for (const CentreRow *row = centre_rows; row->mark != '\0'; ++row) {
    if (row->mark == centre_mark) {
      conversion_state().centre_code = row->code;
      return;
    }
  }
  stop_check("Zentriersymbol nicht: + bzw N oder - bzw C");
}

void decode_lattice_letter(char lattice_letter) {
  ConversionState &s = conversion_state();
  for (const CentringRow *row = centring_rows; row->letter != '\0'; ++row) {
    if (row->letter != lattice_letter) continue;
    s.centring_count = row->count;
    for (int v = 1; v < row->count; ++v)
      for (int k = 0; k < 3; ++k) s.centring_vectors[v][k] = row->vectors[v - 1][k];
    return;
  }
  stop_check("FALSCHES ZENTRIERSYMBOL");
}

} // namespace rux
