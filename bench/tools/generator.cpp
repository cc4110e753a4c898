// Large valid structure files: the five sections in their usual order with a few records the
// conversion passes over, symmetry lines taken from real space-group operations, and atom lines
// whose fields are written the ways such files write them (a decimal point or implied decimals,
// with or without a leading digit, names with blanks inside the name field).
#include "generator.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace rux_bench {

namespace {

constexpr int line_limit = 128;

// A small, fast generator of pseudo-random numbers; the same seed gives the same file.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

class Output {
public:
  explicit Output(std::FILE *file, bool crlf) : file_(file), crlf_(crlf) {}
  // Writes one record: the text, then the line end.
  void line(const char *text, int length) {
    std::fwrite(text, 1, static_cast<size_t>(length), file_);
    if (crlf_) std::fputc('\r', file_);
    std::fputc('\n', file_);
    bytes_ += length + (crlf_ ? 2 : 1);
  }
  void line(const char *text) { line(text, static_cast<int>(std::strlen(text))); }
  int64_t bytes() const { return bytes_; }

private:
  std::FILE *file_;
  bool crlf_;
  int64_t bytes_ = 0;
};

// One symmetry operation: three rows of three rotation elements and a translation (sevenths of
// the unit of the F10.7 field, i.e. the translation times 10^7).
struct Operation {
  int rotation[3][3];
  const char *translation[3];
};

// Operations of common space groups; the translations are written as such files write them.
constexpr Operation operations[] = {
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {"0.0000000", "0.0000000", "0.0000000"}},
    {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, {"0.0000000", "0.0000000", "0.3333333"}},
    {{{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {"0.0000000", "0.0000000", "0.6666667"}},
    {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {"0.5000000", "0.0000000", "0.5000000"}},
    {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {"0.0000000", "0.5000000", "0.0000000"}},
    {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {"0.5000000", "0.5000000", "0.0000000"}},
    {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {"0.0000000", "0.0000000", "0.0000000"}},
    {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {"0.2500000", "0.7500000", "0.2500000"}},
    {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {"0.0000000", "0.0000000", "0.0000000"}},
    {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {"0.0000000", "0.0000000", "0.0000000"}},
    {{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {"0.0000000", "0.0000000", "0.1666667"}},
    {{{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}}, {".5", ".5", ".5"}},
};
constexpr int operation_count = sizeof(operations) / sizeof(operations[0]);

// The symmetry line of an operation: columns 1-10 blank, then per row the three rotation
// elements in two columns each and the translation in ten, rows four columns apart.
void symmetry_line(Output &out, const Operation &op) {
  char text[line_limit];
  int n = std::snprintf(text, sizeof text, "%10s", "");
  for (int r = 0; r < 3; ++r) {
    if (r > 0) n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "    ");
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%2d%2d%2d%10s",
                       op.rotation[r][0], op.rotation[r][1], op.rotation[r][2], op.translation[r]);
  }
  out.line(text, n);
}

// A value of magnitude below 10, given in hundred-thousandths, in an eight-column field with
// five decimals. `style` picks the writing: 0 ".46970" (no leading digit), 1 "0.46970",
// 2 "46970" (implied decimals, no point).
void value_field(char *field, int64_t units, int style) {
  char text[16];
  const bool negative = units < 0;
  const int64_t magnitude = negative ? -units : units;
  const int whole = static_cast<int>(magnitude / 100000);
  const int fraction = static_cast<int>(magnitude % 100000);
  int n;
  if (style == 2)
    n = std::snprintf(text, sizeof text, "%s%d", negative ? "-" : "", whole * 100000 + fraction);
  else if (whole == 0 && style == 0)
    n = std::snprintf(text, sizeof text, "%s.%05d", negative ? "-" : "", fraction);
  else
    n = std::snprintf(text, sizeof text, "%s%d.%05d", negative ? "-" : "", whole, fraction);
  std::memset(field, ' ', 8);
  std::memcpy(field + 8 - n, text, static_cast<size_t>(n));
}

constexpr const char *elements[] = {"C",  "H",  "N", "O", "SI", "AL", "FE", "CA",
                                    "MG", "NA", "K", "S", "P",  "CL", "B",  "ZN"};
constexpr int element_count = sizeof(elements) / sizeof(elements[0]);

// The eight-column name field of atom `index`: an element and a number, mostly left-aligned,
// now and then with a blank between them or a suffix letter.
void name_field(char *field, int64_t index, Random &random) {
  char text[16];
  const char *element = elements[random.below(element_count)];
  const int64_t number = index % 9999 + 1;
  int n;
  switch (random.below(8)) {
  case 0:
    n = std::snprintf(text, sizeof text, "%s %lld", element, static_cast<long long>(number));
    break;
  case 1:
    n = std::snprintf(text, sizeof text, "%s%lld%c", element, static_cast<long long>(number % 99),
                      'A' + random.below(3));
    break;
  default:
    n = std::snprintf(text, sizeof text, "%s%lld", element, static_cast<long long>(number));
  }
  std::memset(field, ' ', 8);
  std::memcpy(field, text, static_cast<size_t>(n < 8 ? n : 8));
}

struct AtomLines {
  char coordinate[48];
  char deviation[48];
};

// Columns 1-5 the tag, 6-9 blank, 10-17 the name, 18-41 three F8.5 fields.
void atom_lines(AtomLines &lines, int64_t index, Random &random) {
  char name[8];
  name_field(name, index, random);
  for (char *line : {lines.coordinate, lines.deviation}) {
    std::memset(line, ' ', 41);
    std::memcpy(line + 9, name, 8);
  }
  std::memcpy(lines.coordinate, " ATCO", 5);
  std::memcpy(lines.deviation, " ATCE", 5);
  for (int k = 0; k < 3; ++k) {
    // Fractional coordinates, mostly in [0, 1), a few slightly outside the cell.
    int64_t x = random.below(100000);
    const int spread = random.below(40);
    if (spread == 0) x = -x / 10;
    if (spread == 1) x += 100000;
    const int style = random.below(16) == 0 ? 1 : (random.below(32) == 0 ? 2 : 0);
    value_field(lines.coordinate + 17 + 8 * k, x, style);
    // Deviations of one to a few hundred hundred-thousandths; special positions have none.
    const int64_t d = random.below(6) == 0 ? 0 : 1 + random.below(300);
    value_field(lines.deviation + 17 + 8 * k, d, 0);
  }
  lines.coordinate[41] = '\0';
  lines.deviation[41] = '\0';
}

} // namespace

int centring_count(char lattice_letter) {
  switch (lattice_letter) {
  case 'P':
    return 1;
  case 'A':
  case 'B':
  case 'C':
  case 'I':
    return 2;
  case 'R':
    return 3;
  case 'F':
    return 4;
  default:
    return 0;
  }
}

int64_t target_bytes(const StructureShape &shape) {
  // title 80, header 71, cell 60, atom 78, centring 30, symmetry 72 characters, each + CR LF.
  return 82 + 73 + 62 + 80 * shape.atoms + 32 * centring_count(shape.lattice_letter) +
         74 * static_cast<int64_t>(shape.symmetry_lines);
}

int64_t scratch_bytes(const StructureShape &shape) { return 62 * shape.atoms; }

int64_t generate_structure_file(const char *path, const StructureShape &shape) {
  std::FILE *file = std::fopen(path, "wb");
  if (file == nullptr) return -1;
  static char stream_buffer[1 << 16];
  std::setvbuf(file, stream_buffer, _IOFBF, sizeof stream_buffer);
  Output out(file, shape.crlf);
  Random random{shape.seed};
  char text[line_limit];

  out.line("TITLE");
  std::snprintf(text, sizeof text, " Synthetic structure: %lld atoms, %d symmetry lines, seed %llu",
                static_cast<long long>(shape.atoms), shape.symmetry_lines,
                static_cast<unsigned long long>(shape.seed));
  out.line(text);
  out.line("REMARK generated for the whole-run benchmark");
  out.line("CELL DIMENSIONS");
  const double a = 4.0 + random.below(250000) / 10000.0;
  const double b = 4.0 + random.below(250000) / 10000.0;
  const double c = 4.0 + random.below(250000) / 10000.0;
  const double beta = random.below(2) == 0 ? 90.0 : 90.0 + random.below(300000) / 10000.0;
  std::snprintf(text, sizeof text, "%10s%10.4f%10.4f%10.4f%10.4f%10.4f%10.4f", "", a, b, c, 90.0,
                beta, 90.0);
  out.line(text);
  out.line("FORMULA");
  out.line("          SI O2");
  out.line("SG NAME");
  std::snprintf(text, sizeof text, "%10s%c%c %s", "", shape.centre_mark, shape.lattice_letter,
                "P3221");
  out.line(text);
  out.line("SYMMETRY");
  for (int i = 0; i < shape.symmetry_lines; ++i)
    symmetry_line(out, operations[i % operation_count]);
  out.line("*EOS");
  out.line("ATOMS");
  out.line("REM  SITES");
  AtomLines lines;
  if (shape.grouped) {
    Random again = random;
    for (int64_t i = 0; i < shape.atoms; ++i) {
      atom_lines(lines, i, random);
      out.line(lines.coordinate, 41);
    }
    for (int64_t i = 0; i < shape.atoms; ++i) {
      atom_lines(lines, i, again);
      out.line(lines.deviation, 41);
    }
  } else {
    for (int64_t i = 0; i < shape.atoms; ++i) {
      atom_lines(lines, i, random);
      out.line(lines.coordinate, 41);
      out.line(lines.deviation, 41);
    }
  }
  out.line("*EOS");
  out.line("END");
  const bool ok = std::ferror(file) == 0;
  if (std::fclose(file) != 0 || !ok) return -1;
  return out.bytes();
}

} // namespace rux_bench
