// The read-back check itself: it passes the quartz fixture's written file and catches each
// single spoiling of it, so that a wrong file from cif2rux cannot pass unseen.
#include "readback.h"
#include "support/files.h"
#include "written_files.h"

#include <gemmi/cif.hpp>
#include <gtest/gtest.h>

namespace cif2rux::test {
namespace {

using rux::test::read_file;

// Runs check_readback on a known matching pair, the quartz CIF and its expected structure file,
// after altering copies of their text in memory. The first test spoils the structure file alone,
// one place at a time, and wants a difference reported each time. The second rewrites the same
// value on both sides and wants a verdict either way, so it also catches a check that is too
// strict. Each case starts from the unaltered text, so no change carries over.
TEST(Readback, CatchesEverySpoiling) {
  const std::string folder = std::string(RUX_SOURCE_DIR) + "/tests/cif2rux/cases/quartz/";
  const gemmi::cif::Document doc = gemmi::cif::read_file(folder + "in/quartz.cif");
  const std::string good = read_file(folder + "expect/quartz.RUX");
  // Without this baseline, a fixture that already differs would make every spoiling below appear
  // caught.
  ASSERT_EQ(check_readback(good, doc.blocks.at(0)), "");
  struct Spoiling {
    const char *what, *from, *to;
  };
  // Each spoiling keeps the rest readable, so its own rule must catch it. The translation
  // 0.3333000 gives 7.9992 24ths, further from 8 than the 1e-4 allowed, while 0.3333333 passes.
  // The left-out atom loses its ATCO and ATCE lines together, which keeps the remaining lines
  // paired.
  const Spoiling spoilings[] = {
      {"a coordinate", " ATCO    Si1       .46970", " ATCO    Si1       .46980"},
      {"an uncertainty", " ATCE    O1        .00020", " ATCE    O1        .00030"},
      {"a cell edge", "4.9134    5.4052", "4.9134    5.4053"},
      {"the centre mark", "NP P 31 2 1", "CP P 31 2 1"},
      {"the lattice letter", "NP P 31 2 1", "NI P 31 2 1"},
      {"a translation", "0 0 1 0.3333333\n", "0 0 1 0.3333000\n"},
      {"a rotation", "           0 1 0 0.0000000     1 0 0",
       "           0 1 0 0.0000000     1 1 0"},
      {"a symmetry line left out",
       "           1-1 0 0.0000000     0-1 0 0.0000000     0 0-1 0.6666667\n", ""},
      {"a symmetry line twice", "*EOS\nATOMS",
       "           1 0 0 0.0000000     0 1 0 0.0000000     0 0 1 0.0000000\n*EOS\nATOMS"},
      {"an atom name", " ATCO    O1 ", " ATCO    O2 "},
      {"an atom left out",
       " ATCO    O1        .41350  .26690  .11910\n ATCE    O1        .00020  .00020  .00010\n",
       ""},
      {"the atoms' end", "*EOS\n", ""},
      {"a section keyword", "SG NAME", "SG name"},
      {"a CR line end", "TITLE\n", "TITLE\r\n"},
  };
  for (const Spoiling &s : spoilings) {
    std::string bad = good;
    // "*EOS" also closes the symmetry lines, so the atoms' end has to be searched for from the
    // back.
    const size_t at =
        s.what == std::string("the atoms' end") ? bad.rfind(s.from) : bad.find(s.from);
    ASSERT_NE(at, std::string::npos) << s.what;
    bad.replace(at, std::string(s.from).size(), s.to);
    EXPECT_NE(check_readback(bad, doc.blocks.at(0)), "") << s.what;
  }
}

// A written value is right when it is at most half a unit of its field's last digit from the
// CIF's decimal, an exact half either way, however large the value: doubles cannot tell that
// apart from a value one unit off where their own spacing is near the slack.
TEST(Readback, JudgesFieldsInDecimalAtTheirLastDigit) {
  const std::string folder = std::string(RUX_SOURCE_DIR) + "/tests/cif2rux/cases/quartz/";
  const std::string cif = read_file(folder + "in/quartz.cif");
  const std::string rux = read_file(folder + "expect/quartz.RUX");
  struct Case {
    const char *cif_from, *cif_to, *rux_from, *rux_to;
    bool right;
  };
  // For 99998.99995, both 99999.0000 and 99998.9999 are 0.00005 away, exactly half a unit, and
  // pass; 99999.0001 is 0.00015 away and fails. In 0.469705(100) the uncertainty is 100
  // millionths, still .00010, so only the coordinate is on trial. 0.4697(15) means .00150.
  const Case cases[] = {
      {"_cell_length_a 4.9134(3)", "_cell_length_a 99998.99995", "    4.9134    4.9134",
       "99999.0000    4.9134", true},
      {"_cell_length_a 4.9134(3)", "_cell_length_a 99998.99995", "    4.9134    4.9134",
       "99998.9999    4.9134", true},
      {"_cell_length_a 4.9134(3)", "_cell_length_a 99998.99995", "    4.9134    4.9134",
       "99999.0001    4.9134", false},
      {"_cell_length_a 4.9134(3)", "_cell_length_a 99998.99995", "    4.9134    4.9134",
       "99998.9998    4.9134", false},
      {"_cell_length_a 4.9134(3)", "_cell_length_a 4.91345e0", "    4.9134    4.9134",
       "  4.9135    4.9134", true},
      {"Si1 0.4697(1) 0 0", "Si1 0.469705(100) 0 0", "Si1       .46970", "Si1       .46971", true},
      {"Si1 0.4697(1) 0 0", "Si1 0.469705(100) 0 0", "Si1       .46970", "Si1       .46972", false},
      {"Si1 0.4697(1) 0 0", "Si1 -0.469705(100) 0 0", "Si1       .46970", "Si1      -.46970", true},
      {"Si1 0.4697(1) 0 0", "Si1 -0.000004(100) 0 0", "Si1       .46970", "Si1      -.00000", true},
      {"Si1 0.4697(1) 0 0", "Si1 0.4697(15) 0 0", "Si1       .00010", "Si1       .00150", true},
      {"Si1 0.4697(1) 0 0", "Si1 0.4697(15) 0 0", "Si1       .00010", "Si1       .00151", false},
  };
  for (const Case &c : cases) {
    std::string in = cif, out = rux;
    ASSERT_NE(in.find(c.cif_from), std::string::npos) << c.cif_from;
    in.replace(in.find(c.cif_from), std::string(c.cif_from).size(), c.cif_to);
    ASSERT_NE(out.find(c.rux_from), std::string::npos) << c.rux_from;
    out.replace(out.find(c.rux_from), std::string(c.rux_from).size(), c.rux_to);
    // Parsed anew for each case, since the check needs the number's text as the CIF spells it.
    const gemmi::cif::Document doc = gemmi::cif::read_string(in);
    const std::string said = check_readback(out, doc.blocks.at(0));
    // A rejected case passes on any reported difference; the text is printed to show which one it
    // was.
    EXPECT_EQ(said.empty(), c.right) << c.cif_to << " written " << c.rux_to << ": " << said;
  }
}

} // namespace
} // namespace cif2rux::test
