// The decimal text of CIF numbers as the structure file's fields get it: each CIF number read,
// rounded half away from zero at the last kept digit and edited into its field, as the writer
// does for a site (F8.5, no digit before the point below 1) and for the cell (F10.4).
#include "cif_import/decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cif2rux {
namespace {

// A field as the writer makes it; "" when the value does not fit.
std::string field_of(const Decimal &d, int decimals, int width, bool leading_zero) {
  const std::optional<int64_t> scaled = round_to_decimals(d, decimals);
  return scaled ? fixed_field(*scaled, decimals, width, leading_zero) : "";
}

struct SiteCase {
  const char *text;
  const char *value;       // the coordinate field; "!" when the text is no number
  const char *uncertainty; // its ATCE field (zero without "(n)")
};

TEST(DecimalText, SiteFields) {
  const SiteCase cases[] = {
      // One digit survives the rounding, or none: the first dropped digit still decides.
      {"0.000006", "  .00001", "  .00000"},
      {"0.000005", "  .00001", "  .00000"},
      {"0.000004", "  .00000", "  .00000"},
      {"-0.000006", " -.00001", "  .00000"},
      {"-0.000004", "  .00000", "  .00000"}, // no sign on a zero
      {"0.0000009", "  .00000", "  .00000"}, // no digit at the place that decides
      {"0.123456(6)", "  .12346", "  .00001"},
      {"0.123456(5)", "  .12346", "  .00001"},
      {"0.123456(4)", "  .12346", "  .00000"},
      {"0.1234567(52)", "  .12346", "  .00001"},
      {"0.1234567(12)", "  .12346", "  .00000"},
      {"0.12345(6)", "  .12345", "  .00006"},
      {"0.1234(6)", "  .12340", "  .00060"},
      {"0.5(12)", "  .50000", " 1.20000"},
      // A carry through every digit into the whole part, and past the field.
      {"0.999995", " 1.00000", "  .00000"},
      {"9.999995", "10.00000", "  .00000"},
      {"99.999995", "", "  .00000"},
      {"-9.999995", "", "  .00000"},
      {"-9.999994", "-9.99999", "  .00000"},
      // Exponents, signed either way, and the uncertainty scaled with the value.
      {"1.5e+1", "15.00000", "  .00000"},
      {"1.5E+0(2)", " 1.50000", "  .20000"},
      {"25e-1", " 2.50000", "  .00000"},
      {"5E-6", "  .00001", "  .00000"},
      {"12E-3(4)", "  .01200", "  .00400"},
      {"1e-00012", "  .00000", "  .00000"},
      {"1e-99999", "  .00000", "  .00000"},
      {"+.5", "  .50000", "  .00000"},
      {"000.25", "  .25000", "  .00000"},
      {"-0", "  .00000", "  .00000"},
      {"123456789012345678", "", "  .00000"},
      // Not numbers.
      {".", "!", ""},
      {"1e", "!", ""},
      {"1e+", "!", ""},
      {"e5", "!", ""},
      {"-", "!", ""},
      {"--1", "!", ""},
      {"1.2.3", "!", ""},
      {"1,5", "!", ""},
      {"1(2", "!", ""},
      {"1()", "!", ""},
      {"1(2)x", "!", ""},
      {"1(-2)", "!", ""},
      {" 1", "!", ""},
      {"", "!", ""},
  };
  for (const SiteCase &c : cases) {
    const std::optional<Measured> m = parse_measured(c.text);
    if (std::string(c.value) == "!") {
      EXPECT_FALSE(m) << c.text;
      continue;
    }
    ASSERT_TRUE(m) << c.text;
    EXPECT_EQ(field_of(m->value, 5, 8, false), c.value) << c.text;
    const std::string u = m->uncertainty.digits.empty() ? fixed_field(0, 5, 8, false)
                                                        : field_of(m->uncertainty, 5, 8, false);
    EXPECT_EQ(u, c.uncertainty) << c.text;
  }
}

struct CellCase {
  const char *text;
  const char *field; // F10.4 with a zero before the point; "" when it does not fit
};

TEST(DecimalText, CellFields) {
  const CellCase cases[] = {
      {"4.91344(35)", "    4.9134"}, {"0.5", "    0.5000"},        {".00005", "    0.0001"},
      {"-0.00004", "    0.0000"},    {"-0.00005", "   -0.0001"},   {"90.00005", "   90.0001"},
      {"119.99995", "  120.0000"},   {"99999.9999", "99999.9999"}, {"99999.99995", ""},
      {"-9999.9999", "-9999.9999"},  {"-9999.99995", ""},          {"1.0E+2", "  100.0000"},
      {"54E-1", "    5.4000"},
  };
  for (const CellCase &c : cases) {
    const std::optional<Measured> m = parse_measured(c.text);
    ASSERT_TRUE(m) << c.text;
    EXPECT_EQ(field_of(m->value, 4, 10, true), c.field) << c.text;
  }
}

// The rounding's own bound: fifteen digits of units, a carry into the sixteenth refused.
TEST(DecimalText, RoundingKeepsFifteenDigits) {
  EXPECT_EQ(round_to_decimals({false, "999999999999999", 0}, 0), 999999999999999);
  EXPECT_EQ(round_to_decimals({true, "999999999999999", 0}, 0), -999999999999999);
  EXPECT_EQ(round_to_decimals({false, "9999999999999994", -1}, 0), 999999999999999);
  EXPECT_EQ(round_to_decimals({false, "9999999999999995", -1}, 0), std::nullopt);
  EXPECT_EQ(round_to_decimals({false, "1000000000000000", 0}, 0), std::nullopt);
  EXPECT_EQ(round_to_decimals({false, "0000000000000000001", 2}, 0), 100);
  EXPECT_EQ(round_to_decimals({false, "000", 40}, 4), 0);
}

} // namespace
} // namespace cif2rux
