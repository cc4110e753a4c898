// An operation's text to its operation: the decimal translations CIFs write, exact and rounded,
// their limits, and gemmi's own syntax and faults kept.
#include "cif_import/operation_text.h"

#include <gtest/gtest.h>

namespace cif2rux {
namespace {

// The refusal as the importer words it, for the operation `text` first in its list.
std::string refusal(const OperationReading &r, const std::string &text) {
  return message_text(r.fault, {"1", text, r.detail});
}

struct Rounding {
  const char *decimal, *fraction;
};

struct Case {
  const char *text;
  const char *operation; // gemmi's spelling of the operation expected, or nullptr
  const char *fault;     // a part of the fault expected when not read
  std::vector<Rounding> rounded;
};

TEST(OperationText, ReadsDecimalsAsTwentyFourthsAndRefusesTheRest) {
  const Case cases[] = {
      // gemmi's syntax as before
      {"x,y,z", "x,y,z", nullptr, {}},
      {"-x+1/2,y,-z", "-x+1/2,y,-z", nullptr, {}},
      {" x + 1/3 , -y+x , 2/3+z ", "x+1/3,x-y,z+2/3", nullptr, {}},
      // exact decimals, as CIFs write them: no word
      {"0.5-x,.5+Y,-Z+0.5", "-x+1/2,y+1/2,-z+1/2", nullptr, {}},
      {"x+.25,y+0.125,z+0.875", "x+1/4,y+1/8,z+7/8", nullptr, {}},
      {"x+0.50,y+1.,z+0.000", "x+1/2,y,z", nullptr, {}},
      // outside [0, 1) and negative, wrapped as fractions are
      {"x-0.5,y+1.5,z-1.25", "x+1/2,y+1/2,z+3/4", nullptr, {}},
      {"x+9999.5,y,z", "x+1/2,y,z", nullptr, {}},
      // rounded decimals of three or more places: the one 24th that rounds to them, said
      {"0.6667+x,0.3333+y,0.3333+z",
       "x+2/3,y+1/3,z+1/3",
       nullptr,
       {{"0.6667", "2/3"}, {"0.3333", "1/3"}, {"0.3333", "1/3"}}},
      {"x+0.333,y+0.66667,z+0.1667",
       "x+1/3,y+2/3,z+1/6",
       nullptr,
       {{"0.333", "1/3"}, {"0.66667", "2/3"}, {"0.1667", "1/6"}}},
      {"x+0.8333,y-0.0833,z", "x+5/6,y+11/12,z", nullptr, {{"0.8333", "5/6"}, {"0.0833", "1/12"}}},
      {"x+1.3333,y,z", "x+1/3,y,z", nullptr, {{"1.3333", "4/3"}}},
      // the nearest 24ths: 1/24 = 0.041666..., 23/24 = 0.958333...
      {"x+0.042,y,z", "x+1/24,y,z", nullptr, {{"0.042", "1/24"}}},
      {"x+0.0417,y,z", "x+1/24,y,z", nullptr, {{"0.0417", "1/24"}}},
      {"x+0.95833333333333333333,y,z",
       "x+23/24,y,z",
       nullptr,
       {{"0.95833333333333333333", "23/24"}}},
      {"x+0.041,y,z", nullptr, "the decimal 0.041 is not a multiple of 1/24", {}},
      {"x+0.95833333333333333334,y,z",
       nullptr,
       "the decimal 0.95833333333333333334 is not a multiple of 1/24",
       {}},
      {"x+0.99999,y,z", nullptr, "the decimal 0.99999 is not a multiple of 1/24", {}},
      // fewer than three places must be exact
      {"x+0.33,y,z", nullptr, "cannot be read: the decimal 0.33 is not a multiple of 1/24", {}},
      {"x,y+0.4,z", nullptr, "the decimal 0.4 is not a multiple of 1/24", {}},
      {"x,y,z+0.3334", nullptr, "the decimal 0.3334 is not a multiple of 1/24", {}},
      // the bound on numbers before gemmi sees them
      {"x+123456789/2,y,z", nullptr, "cannot be read: a number of more than four digits", {}},
      {"x+10000.5,y,z", nullptr, "cannot be read: a number of more than four digits", {}},
      {"x+0.5.5,y,z", nullptr, "cannot be read: '0.5.' is not a number", {}},
      // gemmi's faults in the CIF's words, not in the 24ths handed to gemmi
      {"x,y", nullptr, "cannot be read: expected exactly two commas in triplet", {}},
      {"x+0.5,y,q+0.25", nullptr, "cannot be read: unexpected character 'q' in: q+0.25", {}},
      {"x+1/5,y,z", nullptr, "Wrong denominator 5", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const OperationReading r = read_operation(c.text);
    if (c.operation) {
      ASSERT_TRUE(r.read) << refusal(r, c.text);
      EXPECT_EQ(r.op.triplet(), c.operation);
      EXPECT_EQ(r.op, gemmi::parse_triplet(c.operation).wrap());
      ASSERT_EQ(r.rounded.size(), c.rounded.size());
      for (size_t i = 0; i < c.rounded.size(); ++i) {
        EXPECT_EQ(r.rounded[i].decimal, c.rounded[i].decimal);
        EXPECT_EQ(r.rounded[i].fraction, c.rounded[i].fraction);
      }
    } else {
      EXPECT_FALSE(r.read);
      EXPECT_NE(refusal(r, c.text).find(c.fault), std::string::npos) << refusal(r, c.text);
    }
  }
}

// Every 24th, with three to six places rounded half up in integers, reads back as itself.
TEST(OperationText, EveryTwentyFourthRoundTripsAtThreeToSixPlaces) {
  long scale = 100;
  for (int places = 3; places <= 6; ++places) {
    scale *= 10;
    for (long k = 0; k < 24; ++k) {
      const long scaled = (2 * k * scale + 24) / 48; // k/24 rounded to `places` places
      char text[64];
      std::snprintf(text, sizeof text, "x,y,z+%ld.%0*ld", scaled / scale, places, scaled % scale);
      const OperationReading r = read_operation(text);
      ASSERT_TRUE(r.read) << refusal(r, text);
      EXPECT_EQ(r.op.tran[2], k) << text;
      EXPECT_EQ(r.rounded.empty(), k % 3 == 0) << text;
    }
  }
}

} // namespace
} // namespace cif2rux
