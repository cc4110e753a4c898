// The target-file reader on the conversion's own targets (the example and the expected targets of
// the conversion's case folders), on fields written as asterisks, and on bytes that are no target.
#include "target_reading/target_reader.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace target_reading;

namespace {

const fs::path source = RUX_SOURCE_DIR;

std::string example() {
  return rux::test::read_file((source / "examples/QUARZ.TOV.expected").string());
}

// A failed read is reported with its line and reason but does not stop the test: the caller gets
// an empty Target, which is why ReadsTheExample asserts the sizes of its vectors before it indexes
// them.
Target read_ok(const std::string &bytes) {
  Reading r = read_target(bytes);
  if (const ReadError *e = std::get_if<ReadError>(&r))
    ADD_FAILURE() << "line " << e->line << ": " << e->reason;
  return std::holds_alternative<Target>(r) ? std::get<Target>(r) : Target{};
}

// The mirror of read_ok: bytes that read as a target are reported as a failure, and the caller
// goes on with a default ReadError, so its own comparisons run in any case.
ReadError read_error(const std::string &bytes) {
  Reading r = read_target(bytes);
  EXPECT_TRUE(std::holds_alternative<ReadError>(r)) << "read as a target";
  return std::holds_alternative<ReadError>(r) ? std::get<ReadError>(r) : ReadError{};
}

// The example with its record `line` (from 1) replaced by `text` (CR LF added).
std::string with_record(int line, const std::string &text) {
  std::string s = example();
  size_t start = 0;
  // Skips `line` - 1 line feeds, none for record 1. `line` must be a record the example has: past
  // the last line feed, find gives npos, and npos + 1 wraps to 0, the start of the title.
  for (int n = 1; n < line; ++n) start = s.find('\n', start) + 1;
  // One past the record's line feed, so that the old CR LF goes with the record and the one added
  // below takes its place.
  const size_t end = s.find('\n', start) + 1;
  return s.replace(start, end - start, text + "\r\n");
}

// The record `line` (from 1) without its CR LF. The end is found by the CR, so the bytes must have
// CR LF line ends; with LF alone the result would run on to the end of the bytes.
std::string record_of(const std::string &bytes, int line) {
  size_t start = 0;
  for (int n = 1; n < line; ++n) start = bytes.find('\n', start) + 1;
  return bytes.substr(start, bytes.find('\r', start) - start);
}

TEST(TargetReader, ReadsTheExample) {
  const Target t = read_ok(example());
  EXPECT_EQ(t.title, "Quartz test");
  EXPECT_EQ(t.atom_count, 2);
  const double cell[6] = {4.9134, 4.9134, 5.4052, 90, 90, 120};
  // Compared exactly, without a tolerance: each field must give the same double as the literal
  // here.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.cell[i], cell[i]) << i;
  EXPECT_EQ(t.centre_code, 2);
  EXPECT_FALSE(t.centric);
  ASSERT_EQ(t.centring_vectors.size(), 1u);
  EXPECT_EQ(t.centring_vectors[0], (std::array<Number, 3>{0.0, 0.0, 0.0}));
  EXPECT_EQ(t.lattice_letter, 'P');
  ASSERT_EQ(t.operations.size(), 2u);
  const Operation &op = t.operations[1];
  EXPECT_EQ(op.line, 8);
  // By rows this is -y, x-y, z. Together with the third translation below it is the operation -y,
  // x-y, z+1/3, whose third is kept as the file's decimals, 0.3333333, and not turned into 1/3.
  const double rotation[3][3] = {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(op.rotation[r][c], rotation[r][c]) << r << c;
  EXPECT_EQ(op.translation[0], 0.0);
  EXPECT_EQ(op.translation[2], 0.3333333);
  ASSERT_EQ(t.atoms.size(), 2u);
  EXPECT_EQ(t.atoms[0].name, "SI1");
  EXPECT_EQ(t.atoms[0].line, 4);
  EXPECT_EQ(t.atoms[0].coordinates[0], 0.4697);
  EXPECT_EQ(t.atoms[0].deviations[0], 0.0001);
  EXPECT_EQ(t.atoms[1].name, "O1");
  EXPECT_EQ(t.atoms[1].coordinates, (std::array<Number, 3>{0.4135, 0.2669, 0.1191}));
  EXPECT_EQ(t.atoms[1].deviations, (std::array<Number, 3>{0.0002, 0.0002, 0.0001}));
  ASSERT_EQ(t.records.size(), 8u);
  EXPECT_EQ(t.records[4].kind, RecordKind::atom);
  EXPECT_EQ(t.records[7].kind, RecordKind::symmetry);
  EXPECT_EQ(t.records[7].text, record_of(example(), 8));
}

// Every target the conversion's cases expect: a complete one (status 0 or 3) reads with the
// header's counts, and its lattice and centre as the structure file gave them; an incomplete
// one (a run stopped on the way) is no target.
TEST(TargetReader, ReadsTheConversionsCaseTargets) {
  struct Expected {
    const char *folder;
    char letter;
    bool centric;
  };
  // Only these folders have their lattice letter and centre checked; the other complete targets
  // are checked for their counts alone.
  const Expected lattices[] = {
      {"lattice_R_mark_C", 'R', true}, {"lattice_F_mark_plus", 'F', false}, {"quarz", 'P', false}};
  int complete = 0, incomplete = 0;
  for (const auto &e : fs::directory_iterator(source / "tests/cases")) {
    const fs::path tov = e.path() / "expect" / "QUARZ.TOV";
    if (!fs::exists(tov)) continue;
    const std::string bytes = rux::test::read_file(tov.string());
    const int status = std::stoi(rux::test::read_file((e.path() / "status").string()));
    const std::string name = e.path().filename().string();
    if (status == 0 || status == 3) {
      ++complete;
      const Target t = read_ok(bytes);
      EXPECT_EQ(t.atom_count, static_cast<int>(t.atoms.size())) << name;
      // Each line feed of a complete target ends one record, so a line that the reader dropped or
      // split would show as a difference here.
      EXPECT_EQ(t.records.size(), static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')))
          << name;
      for (const Expected &l : lattices)
        if (name == l.folder) {
          EXPECT_EQ(t.lattice_letter, l.letter) << name;
          EXPECT_EQ(t.centric, l.centric) << name;
        }
    } else {
      ++incomplete;
      const ReadError err = read_error(bytes);
      EXPECT_FALSE(err.reason.empty()) << name;
    }
  }
  // Without these two bounds the test would also pass if the loop found hardly any case targets to
  // read.
  EXPECT_GT(complete, 10);
  EXPECT_GT(incomplete, 10);
}

TEST(TargetReader, AsterisksReadAsAbsent) {
  const Target d = read_ok(rux::test::read_file(
      (source / "tests/cases/deviations_as_asterisks/expect/QUARZ.TOV").string()));
  // An absent deviation and a deviation of zero are different results: the first two fields are
  // asterisks and give nullopt, the third is a number and gives 0.0.
  EXPECT_EQ(d.atoms[0].deviations, (std::array<Number, 3>{std::nullopt, std::nullopt, 0.0}));
  EXPECT_EQ(d.atoms[1].deviations[0], 0.0002);
  const Target c = read_ok(
      rux::test::read_file((source / "tests/cases/cell_too_wide/expect/QUARZ.TOV").string()));
  // EXPECT_FALSE on a Number asks whether a value is there, not whether it is zero. The b length
  // beside it still reads, so asterisks in one field leave its neighbours as they were.
  EXPECT_FALSE(c.cell[0]);
  EXPECT_EQ(c.cell[1], 4.9134);
  EXPECT_FALSE(c.cell[5]);
  // Each row of the operation takes 24 columns: 15 for the translation, then three rotation fields
  // of 3. The asterisks therefore fill columns 25-39, the second translation, and 70-72, the last
  // rotation field.
  const Target x = read_ok(
      with_record(7, "     .000000000 1. 0. 0.*************** 0. 1. 0.     .000000000 0. 0.***"));
  EXPECT_FALSE(x.operations[0].translation[1]);
  EXPECT_FALSE(x.operations[0].rotation[2][2]);
  EXPECT_EQ(x.operations[0].rotation[2][1], 0.0);
}

// An atom count above 999 is written as asterisks: the atom records are then those the centring
// and symmetry records leave, and there must be more than 999 of them.
TEST(TargetReader, AtomCountAsAsterisks) {
  const std::string atom = record_of(example(), 4) + "\r\n";
  // Builds the example with asterisks in the header's atom count (columns 11-13) and its two atom
  // records replaced by `atoms` copies of the first. Erasing twice the length of one record
  // removes both, since atom records all have 78 characters.
  auto target_of = [&](int atoms) {
    std::string s = with_record(2, record_of(example(), 2).replace(10, 3, "***"));
    const size_t at = s.find("SI1");
    s.erase(at, 2 * atom.size());
    std::string many;
    for (int n = 0; n < atoms; ++n) many += atom;
    return s.insert(at, many);
  };
  const Target t = read_ok(target_of(1000));
  EXPECT_FALSE(t.atom_count);
  EXPECT_EQ(t.atoms.size(), 1000u);
  EXPECT_EQ(t.operations.size(), 2u);
  EXPECT_EQ(t.operations[1].line, 3 + 1000 + 1 + 2);
  const ReadError e = read_error(target_of(999));
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.reason, "the header record, atoms: asterisks (more than 999), but the file holds "
                      "999 atom records besides 1 centring record and 2 symmetry records");
}

TEST(TargetReader, LineEnds) {
  // The same target with LF alone as its line ends must read like the one with CR LF.
  std::string lf = example();
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  EXPECT_EQ(read_ok(lf).atoms.size(), 2u);
  for (size_t cut : {1u, 2u}) // the last line end, or its LF alone, cut off
    EXPECT_EQ(read_ok(example().substr(0, example().size() - cut)).operations.size(), 2u);
  // A title whose trailing blanks an editor took away.
  EXPECT_EQ(read_ok(with_record(1, "Quartz test")).title, "Quartz test");
}

TEST(TargetReader, CentringVectorsOfNoLetter) {
  // The header's count of centring vectors (columns 14-16) has to go up together with the record
  // inserted below; otherwise the reader would take that record for a symmetry record.
  std::string s = with_record(2, record_of(example(), 2).replace(13, 3, "  2"));
  // 32 is the length of the centring record, three fields of 10, and its CR LF, so `at` is the
  // start of the line after it. The replacements below cover 30 characters there and leave the
  // line end in place.
  const size_t at = s.find(" .00000000 .00000000 .00000000\r\n") + 32;
  s.insert(at, " .50000000 .50000000 .25000000\r\n");
  const Target t = read_ok(s);
  EXPECT_EQ(t.centring_vectors.size(), 2u);
  EXPECT_FALSE(t.lattice_letter);
  s.replace(at, 30, " .50000000 .50000000 .50000000");
  EXPECT_EQ(read_ok(s).lattice_letter, 'I');
  s.replace(at, 30, " .50000000 .50000000 .50005000");
  EXPECT_FALSE(read_ok(s).lattice_letter) << "a vector 0.00005 off the I lattice's is none of it";
}

// Bytes that are no target: each gives the line of the record at fault and a reason that names
// it and its columns.
TEST(TargetReader, NoTarget) {
  const std::string ex = example();
  struct Case {
    // A std::string and not a C string, because a case may hold NUL bytes: the gzip one is built
    // with its length of 8 given, or it would end at its first NUL.
    std::string bytes;
    // Counted from 1; 0 when the verdict is on the file as a whole, as for an empty file or one of
    // another program's. A record that is missing gets the line where it should have stood.
    int line;
    const char *reason;
  };
  // The offsets given to replace count from 0 and the columns in the reasons from 1: replace(22,
  // 3, ...) changes what the reason calls columns 23-25. Each replacement is as long as what it
  // replaces, so the record keeps its length and the fault is found in the field, not in the
  // record's length.
  const Case cases[] = {
      {"", 0, "the file is empty, where a target file starts with its title"},
      {ex.substr(0, ex.find('\n') + 1), 2, "the file ends before its header record"},
      {ex.substr(0, ex.find("SI1") + 40), 4,
       "atom record 1 of 2: 40 characters, where atom records have 78"},
      {ex.substr(0, ex.find(" .00000000")), 6, "the file ends before centring record 1 of 1"},
      {ex.substr(0, ex.rfind("     .000000000 0.-1.")), 8,
       "the file ends before symmetry record 2 of 2"},
      {ex + "\r\n", 9,
       "a record after the last one the header counts (2 atoms, 1 centring vector, 2 symmetry "
       "operations)"},
      {std::string(81, 'x') + "\r\n" + ex.substr(ex.find('\n') + 1), 1,
       "the title record: 81 characters, where title records have 80"},
      {with_record(2, record_of(ex, 2).replace(6, 4, "3.60")), 2,
       "the header record, columns 1-10 (constant): \"      3.60\" where a target holds \"      "
       "3.50\""},
      {with_record(2, record_of(ex, 2).replace(13, 3, "  5")), 2,
       "the header record, centring vectors: 5, where a target holds 1 to 4"},
      {with_record(2, record_of(ex, 2).replace(16, 3, " 49")), 2,
       "the header record, symmetry operations: 49, where a target holds 0 to 48"},
      {with_record(2, record_of(ex, 2).replace(19, 3, "  3")), 2,
       "the header record, centre code: 3, where a target holds 1 to 2"},
      {with_record(2, record_of(ex, 2).replace(10, 3, "  -")), 2,
       "the header record, columns 11-13 (atoms): \"  -\" is no I3 number"},
      {with_record(2, record_of(ex, 2).replace(22, 3, "  1")), 2,
       "the header record, columns 23-25 (constant): \"  1\" where a target holds \" -1\""},
      {with_record(2, record_of(ex, 2).replace(50, 1, "x")), 2,
       "the header record, columns 45-70 (blanks): \"      x                   \" where blanks "
       "belong"},
      {with_record(2, record_of(ex, 2).replace(70, 1, "2")), 2,
       "the header record, column 71 (constant): \"2\" where a target holds \"1\""},
      {with_record(3, record_of(ex, 3).replace(6, 1, "x")), 3,
       "the cell record, columns 1-10 (a): \"    4.x134\" is no F10.4 number"},
      {with_record(3, record_of(ex, 3).replace(10, 10, "   4.91340")), 3,
       "the cell record, columns 11-20 (b): \"   4.91340\" is no F10.4 number"},
      {with_record(3, record_of(ex, 3).replace(20, 10, "          ")), 3,
       "the cell record, columns 21-30 (c): \"          \" is no F10.4 number"},
      {with_record(4, record_of(ex, 4).replace(10, 1, "x")), 4,
       "atom record 1 of 2, columns 5-30 (blanks): \"      x                   \" where blanks "
       "belong"},
      {with_record(5, record_of(ex, 5).replace(66, 6, "+.0002")), 5,
       "atom record 2 of 2, columns 67-72 (deviation of y): \"+.0002\" is no F6.5 number"},
      {with_record(7, record_of(ex, 7).replace(15, 3, " 1 ")), 7,
       "symmetry record 1 of 2, columns 16-18 (rotation 1 1): \" 1 \" is no F3.0 number"},
      // Files of the other programs, said for what they are, as a whole.
      {rux::test::read_file((source / "examples/QUARZ.RUX").string()), 0,
       "this is a structure file (keyword sections), which rux2tov reads, not a target file"},
      {"TITLE\n x\nCELL DIMENSIONS\n 1\nSG NAME\n NP\n", 0,
       "this is a structure file (keyword sections), which rux2tov reads, not a target file"},
      {rux::test::read_file((source / "examples/corundum.cif").string()), 0,
       "this is a CIF (data blocks), which cif2rux reads, not a target file"},
      {"\xEF\xBB\xBF# a comment\r\n\r\n  DATA_x\r\n_cell_length_a 3\r\n", 0,
       "this is a CIF (data blocks), which cif2rux reads, not a target file"},
      {std::string("\x1f\x8b\x08\0\0\0\0\0", 8), 0,
       "this is a gzip-compressed file, not a target file (cif2rux reads CIFs so compressed)"},
      // A damaged target stays a target, whatever its title looks like; two section keywords
      // are no sure sign of a structure file.
      {with_record(1, "data_quartz") + "extra\r\n", 9,
       "a record after the last one the header counts (2 atoms, 1 centring vector, 2 symmetry "
       "operations)"},
      {"TITLE x\nCELL DIMENSIONS\n", 2,
       "the header record: 15 characters, where header records have 71"},
  };
  for (const Case &c : cases) {
    const ReadError e = read_error(c.bytes);
    // The line is checked with the expected reason as its message, since the reason is what tells
    // one case from another in the output.
    EXPECT_EQ(e.line, c.line) << c.reason;
    EXPECT_EQ(e.reason, c.reason);
  }
}

// Cut anywhere before its last record's end, the example is no target; changed in any byte it
// reads or gives a reason, never anything else.
TEST(TargetReader, TruncatedAndDamagedBytes) {
  const std::string ex = example();
  // The CR that ends the last record. Every cut below it takes at least one character of that
  // record; a cut exactly there leaves the record whole, which LineEnds shows to be readable.
  const size_t last = ex.rfind('\r');
  for (size_t n = 0; n < last; ++n) {
    Reading r = read_target(ex.substr(0, n));
    ASSERT_TRUE(std::holds_alternative<ReadError>(r)) << "cut at " << n;
    EXPECT_FALSE(std::get<ReadError>(r).reason.empty());
  }
  // A fixed seed: std::mt19937 gives the same sequence everywhere, so a failure comes back with
  // the same bytes on the next run.
  std::mt19937 random(27);
  int damaged = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string s = ex;
    // Up to three bytes change: two positions may coincide, or a byte may be given the value it
    // had, so some of these strings still read as targets.
    for (int k = 0; k < 3; ++k) s[random() % s.size()] = static_cast<char>(random());
    Reading r = read_target(s);
    if (const ReadError *e = std::get_if<ReadError>(&r)) {
      ++damaged;
      EXPECT_GE(e->line, 1);
      EXPECT_LE(e->line, 9);
    }
  }
  // More than half of the changed strings must be refused, so a reader that let most damage
  // through would fail here even though it never broke the bounds above.
  EXPECT_GT(damaged, 10000);
}

// The fields of every record tile its columns from 1 to its length, each once.
TEST(TargetReader, LayoutsTileTheirRecords) {
  for (RecordKind kind : {RecordKind::title, RecordKind::header, RecordKind::cell, RecordKind::atom,
                          RecordKind::centring, RecordKind::symmetry}) {
    const RecordLayout &l = record_layout(kind);
    // Catches a layout handed out for another kind than the one asked for.
    EXPECT_EQ(l.kind, kind);
    // The column where the next field must start. It advances by the widths alone, so a gap or an
    // overlap shows at the field whose first_column disagrees with the sum of the widths before
    // it.
    int column = 1;
    for (int f = 0; f < l.field_count; ++f) {
      EXPECT_EQ(l.fields[f].first_column, column) << l.name << " " << l.fields[f].name;
      column += l.fields[f].width;
    }
    // After the last field `column` is one past the record: 79 for an atom record of 78
    // characters, 72 for a header of 71.
    EXPECT_EQ(column, l.length + 1) << l.name;
  }
}

} // namespace
