// Reads a target file (.TOV) from its bytes into a plain value: the title, the cell, the centring
// vectors and their lattice letter, the symmetry operations and the atoms, each field as the
// records give it. Plain C++ on the standard library alone, for every program that reads targets.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace target_reading {

// The records of a target file, in the order they come.
enum class RecordKind { title, header, cell, atom, centring, symmetry };

// What a field's columns hold: text, an integer (Iw), a real with `decimals` decimals (Fw.d), or
// blanks. A field with `constant` always holds exactly that text.
enum class FieldForm { text, integer, real, blanks };
struct FieldLayout {
  const char *name;
  int first_column; // from 1
  int width;
  FieldForm form;
  int decimals;
  const char *constant; // nullptr: any value of its form
};
struct RecordLayout {
  RecordKind kind;
  const char *name;
  int length; // the record's characters, its line end not counted
  const FieldLayout *fields;
  int field_count;
};

// The columns of a record of `kind`, field by field from column 1 to its last.
const RecordLayout &record_layout(RecordKind kind);

// A number as its field gives it; absent where the field is written as asterisks (the value did
// not fit it).
using Number = std::optional<double>;

struct Atom {
  std::string name; // columns 1-4, trailing blanks removed
  std::array<Number, 3> coordinates;
  std::array<Number, 3> deviations;
  int line; // the record's line in the file, from 1
};

struct Operation {
  std::array<std::array<Number, 3>, 3> rotation; // rotation[row][column]
  std::array<Number, 3> translation;
  int line;
};

struct Record {
  RecordKind kind;
  std::string text; // the record's characters without its line end
};

struct Target {
  std::string title;             // columns 1-80 of the title record, trailing blanks removed
  std::optional<int> atom_count; // the header's count, absent when written as asterisks
  std::array<Number, 6> cell;    // a, b, c, alpha, beta, gamma
  int centre_code = 0;           // 1 or 2
  bool centric = false;          // centre code 1: the inversion widens each operation
  std::vector<std::array<Number, 3>> centring_vectors; // (0, 0, 0) first
  // The letter of the conversion's centring table whose vectors these are, none when no row has
  // exactly them.
  std::optional<char> lattice_letter;
  std::vector<Operation> operations;
  std::vector<Atom> atoms;
  std::vector<Record> records; // every record, in the file's order
};

// Why bytes are no target file: the line of the record at fault (0 for the file as a whole) and
// a reason that names the record and, where it lies in one field, its columns.
struct ReadError {
  int line = 0;
  std::string reason;
};

using Reading = std::variant<Target, ReadError>;

// The most bytes of a target file that its readers read: far beyond the largest target of 48
// symmetry lines and a million atoms (80 MB), and never an endless input held whole.
inline constexpr size_t largest_target = size_t{256} << 20;

// Reads a whole target file. Records end with CR LF or LF; the last one may lack its line end.
// The header's counts must match the records that follow; every field must hold its form as the
// conversion writes it (right-justified, its decimals, or asterisks for the numbers); the
// header's constants must be there. Anything else gives a ReadError; no bytes make it fail
// otherwise. Bytes that are a structure file, a CIF or a gzip stream (by sure signs) give the
// error of the file as a whole (line 0) that says what they are and which program reads them.
Reading read_target(std::string_view bytes);

} // namespace target_reading
