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

TEST(Readback, CatchesEverySpoiling) {
  const std::string folder = std::string(RUX_SOURCE_DIR) + "/tests/cif2rux/cases/quartz/";
  const gemmi::cif::Document doc = gemmi::cif::read_file(folder + "in/quartz.cif");
  const std::string good = read_file(folder + "expect/quartz.RUX");
  // The unspoiled file must pass first, or a difference reported further down would prove nothing
  // about the spoiling.
  ASSERT_EQ(check_readback(good, doc.blocks.at(0)), "");
  struct Spoiling {
    const char *what, *from, *to;
  };
  // Each change is just past what the check tolerates. The translation 0.3333333 times 24 is
  // 7.9999992, within 1e-4 of 8, while 0.3333000 gives 7.9992 and is refused. An empty `to`
  // deletes the text.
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
    // "*EOS" closes the symmetry lines as well as the atoms, so only a search from the end reaches
    // the atoms' one. The std::string makes this a comparison of text, not of pointers.
    const size_t at =
        s.what == std::string("the atoms' end") ? bad.rfind(s.from) : bad.find(s.from);
    // Text missing from the fixture stops the test here, before replace would throw on npos.
    ASSERT_NE(at, std::string::npos) << s.what;
    bad.replace(at, std::string(s.from).size(), s.to);
    // Any difference counts, whichever check reports it, and a miss still lets the remaining
    // spoilings run.
    EXPECT_NE(check_readback(bad, doc.blocks.at(0)), "") << s.what;
  }
}

} // namespace
} // namespace cif2rux::test
