// Symbols as CIFs spell them, and numbers alone, to entries of gemmi's table: the spellings
// read, the axis marks against the cell, the origin choices, and what gemmi found before.
#include "cif_import/space_group_lookup.h"

#include <gtest/gtest.h>

namespace cif2rux {
namespace {

// The refusal and the notes as the importer words them, for the symbol or number `looked_up`.
std::string refusal(const GroupLookup &r, const std::string &looked_up) {
  return message_text(r.fault, {looked_up, r.details[0], r.details[1]});
}
std::string note_text(const GroupLookup &r, const std::string &looked_up) {
  return message_text(r.notes.at(0).message, {looked_up, r.notes.at(0).detail});
}

constexpr CellShape hexagonal{90, 120, false};
constexpr CellShape rhombohedral{55.3, 55.3, true};
constexpr CellShape orthogonal{90, 90, false};

struct Case {
  const char *symbol;
  CellShape cell;
  int origin_choice;
  const char *entry; // gemmi's extended H-M symbol of the entry expected, or nullptr
  const char *text;  // a part of the fault, or of the one note, expected ("" for no note)
};

TEST(SpaceGroupLookup, ReadsTheSpellingsThatNameOneEntry) {
  const Case cases[] = {
      // found by gemmi as before
      {"P 21/c", orthogonal, 0, "P 1 21/c 1", ""},
      {"P 1 21/n 1", orthogonal, 0, "P 1 21/n 1", ""},
      {"p 21/C", orthogonal, 0, "P 1 21/c 1", ""},
      {"14", orthogonal, 0, "P 1 21/c 1", ""},
      {"H 3", hexagonal, 0, "R 3:H", ""},
      {"R 3", rhombohedral, 0, "R 3:R", ""},
      {"R 3", hexagonal, 0, "R 3:H", ""},
      {"F d -3 m:2", orthogonal, 0, "F d -3 m:2", ""},
      // subscripts and blanks around "/"
      {"P2_1/c", orthogonal, 0, "P 1 21/c 1", ""},
      {"P2(1)/c", orthogonal, 0, "P 1 21/c 1", ""},
      {"P 21 /m", orthogonal, 0, "P 1 21/m 1", ""},
      {"P 2_1 2_1 2_1", orthogonal, 0, "P 21 21 21", ""},
      {"P2(1)2(1)2(1)", orthogonal, 0, "P 21 21 21", ""},
      {"P6(3)/mmc", hexagonal, 0, "P 63/m m c", ""},
      {"P 63 / m m c", hexagonal, 0, "P 63/m m c", ""},
      {"P 2_1/ c", orthogonal, 0, "P 1 21/c 1", ""},
      {"P 21/ c", orthogonal, 0, "P 1 21/c 1", ""},
      {"P2(1)/ n", orthogonal, 0, "P 1 21/n 1", ""},
      {"C 2/ c", orthogonal, 0, "C 1 2/c 1", ""},
      {"P 21/\tc", orthogonal, 0, "P 1 21/c 1", ""},
      // the cubic spelling without the bar
      {"Pm3m", orthogonal, 0, "P m -3 m", ""},
      {"P m 3 m", orthogonal, 0, "P m -3 m", ""},
      {"Fm3m", orthogonal, 0, "F m -3 m", ""},
      {"Ia3d", orthogonal, 0, "I a -3 d", ""},
      {"Pa3", orthogonal, 0, "P a -3", ""},
      {"Im3", orthogonal, 0, "I m -3", ""},
      {"Fd3m:2", orthogonal, 0, "F d -3 m:2", ""},
      // a bar after its digit
      {"P1-", orthogonal, 0, "P -1", ""},
      {"P3-", hexagonal, 0, "P -3", ""},
      {"P4-2m", orthogonal, 0, "P -4 2 m", ""},
      {"Fm3-m", orthogonal, 0, "F m -3 m", ""},
      {"R3-c", hexagonal, 0, "R -3 c:H", ""},
      // axis marks, which the cell must bear out
      {"R 3 c H", hexagonal, 0, "R 3 c:H", ""},
      {"R -3 c H", hexagonal, 0, "R -3 c:H", ""},
      {"R3R", rhombohedral, 0, "R 3:R", ""},
      {"R 3 c {rhombohedral axes}", rhombohedral, 0, "R 3 c:R", ""},
      {"R 3 {Hexagonal Axes}", hexagonal, 0, "R 3:H", ""},
      {"R -3 :R", rhombohedral, 0, "R -3:R", ""},
      {"R -3 c H", rhombohedral, 0, nullptr, "says hexagonal axes, but the cell is rhombohedral"},
      {"R -3:H", rhombohedral, 0, nullptr, "says hexagonal axes, but the cell is rhombohedral"},
      {"R 3 c {rhombohedral axes}", hexagonal, 0, nullptr,
       "says rhombohedral axes, but the cell is not rhombohedral"},
      {"R 3:R", hexagonal, 0, nullptr, "says rhombohedral axes, but the cell is not rhombohedral"},
      {"P 3 H", hexagonal, 0, nullptr, "is not known"},
      // two origin choices: refused unless the option picks one
      {"F d -3 m", orthogonal, 0, nullptr,
       "has two origin choices and the block has no operation "
       "list or Hall symbol to say which (--origin-choice"},
      {"P M N M", orthogonal, 0, nullptr, "has two origin choices"},
      {"Fd3m", orthogonal, 0, nullptr, "has two origin choices"},
      {"Fd3m", orthogonal, 2, "F d -3 m:2",
       "H-M symbol 'Fd3m' has two origin choices: origin choice 2 is taken (--origin-choice)"},
      {"P n n n", orthogonal, 1, "P n n n:1", "origin choice 1 is taken"},
      {"Pn3", orthogonal, 2, "P n -3:2", "origin choice 2 is taken"},
      {"P M N M", orthogonal, 2, "P m n m:2", "origin choice 2 is taken"},
      // the option changes nothing where the symbol has one origin or says which
      {"P 21/c", orthogonal, 2, "P 1 21/c 1", ""},
      {"F d -3 m:1", orthogonal, 2, "F d -3 m:1", ""},
      // not known
      {"Q 9", orthogonal, 0, nullptr, "is not known"},
      {"P 21/q", orthogonal, 0, nullptr, "is not known"},
      {"R 3 {cubic axes}", rhombohedral, 0, nullptr, "is not known"},
      {"", orthogonal, 0, nullptr, "is not known"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " origin choice " + std::to_string(c.origin_choice));
    const GroupLookup r = find_group_by_symbol(c.symbol, c.cell, c.origin_choice);
    if (c.entry) {
      ASSERT_NE(r.group, nullptr) << refusal(r, c.symbol);
      EXPECT_EQ(r.group->xhm(), c.entry);
      if (*c.text == '\0') {
        EXPECT_TRUE(r.notes.empty());
      } else {
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_NE(note_text(r, c.symbol).find(c.text), std::string::npos) << note_text(r, c.symbol);
      }
    } else {
      EXPECT_EQ(r.group, nullptr) << r.group->xhm();
      EXPECT_NE(refusal(r, c.symbol).find(c.text), std::string::npos) << refusal(r, c.symbol);
    }
  }
}

// Whatever gemmi finds by its own reading is found as gemmi finds it, for every entry's symbol
// and its short form under both cells of the hexagonal family (origin choice 1 being the
// entry gemmi gives for a symbol that does not say which).
TEST(SpaceGroupLookup, KeepsWhatGemmiFinds) {
  for (const gemmi::SpaceGroup &sg : gemmi::spacegroup_tables::main)
    for (const std::string &symbol : {std::string(sg.hm), sg.xhm(), sg.short_name()})
      for (const CellShape &cell : {hexagonal, rhombohedral}) {
        const gemmi::SpaceGroup *by_gemmi =
            gemmi::find_spacegroup_by_name(symbol, cell.alpha, cell.gamma);
        if (!by_gemmi) continue;
        SCOPED_TRACE(symbol);
        const GroupLookup r = find_group_by_symbol(symbol, cell, 1);
        const bool said_axes =
            symbol.find(":H") != std::string::npos || symbol.find(":R") != std::string::npos;
        if (r.group || !said_axes) { EXPECT_EQ(r.group, by_gemmi) << refusal(r, symbol); }
      }
}

TEST(SpaceGroupLookup, TakesANumberAloneOnlyWithOneEntry) {
  const struct {
    const char *number;
    const char *entry; // or nullptr
    const char *text;
  } cases[] = {
      {"221", "P m -3 m", "its standard setting 'P m -3 m' is taken"},
      {" 230 ", "I a -3 d", "standard setting"},
      {"75", "P 4", "standard setting"},
      {"14", nullptr,
       "space-group number 14 is all the block says of its symmetry, and it has 9 settings ('P 1 "
       "21/c 1', 'P 1 21/n 1', 'P 1 21/a 1', 'P 1 1 21/a', 'P 1 1 21/n', 'P 1 1 21/b', 'P 21/b 1 "
       "1', "
       "'P 21/n 1 1', 'P 21/c 1 1'): an operation list"},
      // The centred triclinic entries (A 1, I -1, ...) are no settings of a bare number.
      {"1", "P 1", "its standard setting 'P 1' is taken"},
      {"2", "P -1", "its standard setting 'P -1' is taken"},
      {"227", nullptr, "it has 2 settings ('F d -3 m:1', 'F d -3 m:2')"},
      {"146", nullptr, "it has 2 settings ('R 3:H', 'R 3:R')"},
      {"0", nullptr, "space-group number '0' is not a number from 1 to 230"},
      {"231", nullptr, "is not a number from 1 to 230"},
      {"1.5", nullptr, "is not a number from 1 to 230"},
      {"P1", nullptr, "is not a number from 1 to 230"},
      {"", nullptr, "is not a number from 1 to 230"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.number);
    const GroupLookup r = find_group_by_number(c.number);
    if (c.entry) {
      ASSERT_NE(r.group, nullptr) << refusal(r, c.number);
      EXPECT_EQ(r.group->xhm(), c.entry);
      ASSERT_EQ(r.notes.size(), 1u);
      EXPECT_NE(note_text(r, c.number).find(c.text), std::string::npos) << note_text(r, c.number);
    } else {
      EXPECT_EQ(r.group, nullptr);
      EXPECT_NE(refusal(r, c.number).find(c.text), std::string::npos) << refusal(r, c.number);
    }
  }
}

} // namespace
} // namespace cif2rux
