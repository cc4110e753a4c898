// The importer's quick ways against their plain ones: a value inside the bounds that
// surely_reaches_target keeps reaches its target field as the conversion checks it, a decimal's
// nearest double is strtod's, and the item lookups' early exits (a tag's length, its first
// letters) pass every spelling they must.
#include "cif_import/cif_items.h"
#include "cif_import/decimal.h"
#include "cif_import/rux_writing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace cif2rux {
namespace {

struct FieldWay {
  rux::TargetValue what;
  int decimals, width;
  bool leading_zero;
};

// Every value that fits its structure-file field within 200,000 units inside each end of the
// quick bounds, and every 97th across them: the quick answer yes is the full check's yes. Just
// outside the bounds the quick check says no (the full check is asked).
TEST(QuickChecks, ValuesSurelyReachingTheTargetReachIt) {
  const FieldWay ways[] = {{rux::TargetValue::cell_edge, 4, 10, true},
                           {rux::TargetValue::cell_angle, 4, 10, true},
                           {rux::TargetValue::coordinate, 5, 8, false},
                           {rux::TargetValue::deviation, 5, 8, false}};
  for (const FieldWay &way : ways) {
    SCOPED_TRACE(static_cast<int>(way.what));
    int64_t low = -100000000, high = 100000000;
    while (!surely_reaches_target(way.what, low)) ++low;
    while (!surely_reaches_target(way.what, high)) --high;
    EXPECT_FALSE(surely_reaches_target(way.what, low - 1));
    EXPECT_FALSE(surely_reaches_target(way.what, high + 1));
    size_t checked = 0;
    auto check = [&](int64_t v) {
      ASSERT_TRUE(surely_reaches_target(way.what, v)) << v;
      const std::string f = fixed_field(v, way.decimals, way.width, way.leading_zero);
      if (f.empty()) return; // refused as too wide for the structure file's own field
      ASSERT_TRUE(rux::reaches_target(way.what, f.data(), way.width)) << f;
      ++checked;
    };
    for (int64_t v = low; v <= high && v < low + 200000; ++v) check(v);
    for (int64_t v = std::max(low, high - 200000); v <= high; ++v) check(v);
    for (int64_t v = low; v <= high; v += 97) check(v);
    EXPECT_GT(checked, 1000u);
  }
}

// put_fixed_field writes what fixed_field gives, and leaves the field alone where it refuses.
TEST(QuickChecks, FieldsPutInPlaceAreTheFieldsMade) {
  for (int64_t v :
       {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{99999}, int64_t{-99999}, int64_t{9999999},
        int64_t{-999999}, int64_t{10000000}, int64_t{-1000000}, int64_t{123456789}})
    for (bool leading_zero : {false, true}) {
      char field[9] = "########";
      const std::string made = fixed_field(v, 5, 8, leading_zero);
      EXPECT_EQ(put_fixed_field(v, 5, 8, leading_zero, field), !made.empty()) << v;
      EXPECT_EQ(std::string(field, 8), made.empty() ? "########" : made) << v;
    }
}

// approximate's one rounded product or quotient against strtod of the decimal's text: random
// decimals of 1 to 20 digits (leading zeros among them) with exponents from -30 to 30, both
// signs, and the ends of the quick way's range.
TEST(QuickChecks, ApproximateValuesAreStrtodsValues) {
  std::mt19937_64 random(20240517);
  auto check = [](const Measured &m) {
    const std::string text = std::string(m.value.negative ? "-" : "") + m.value.digits + "e" +
                             std::to_string(m.value.exponent);
    const double expected = std::strtod(text.c_str(), nullptr);
    const double got = approximate(m);
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
  };
  for (int n = 0; n < 300000; ++n) {
    Measured m;
    m.value.negative = random() % 2 == 0;
    const int length = 1 + static_cast<int>(random() % 20);
    for (int k = 0; k < length; ++k)
      m.value.digits += static_cast<char>('0' + (k == 0 && random() % 4 == 0 ? 0 : random() % 10));
    m.value.exponent = static_cast<int>(random() % 61) - 30;
    check(m);
  }
  for (const char *digits : {"0", "999999999999999", "9007199254740993", "123456789012345"})
    for (int exponent : {-23, -22, -1, 0, 1, 22, 23}) {
      Measured m;
      m.value.digits = digits;
      m.value.exponent = exponent;
      check(m);
    }
}

// Every spelling of every item, in both letter cases, is found by its row and is the same tag as
// its underscore spelling; a tag one character longer or shorter is not.
TEST(QuickChecks, EverySpellingPassesTheEarlyExits) {
  auto upper = [](std::string s) {
    for (char &c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  };
  for (size_t i = 0; i < item_spelling_count; ++i) {
    const ItemSpelling &row = item_spellings[i];
    for (const std::string &tag :
         {std::string(row.underscore), std::string(row.dotted), upper(std::string(row.underscore)),
          upper(std::string(row.dotted))}) {
      EXPECT_EQ(spelling_of(tag), &row) << tag;
      EXPECT_TRUE(same_tag(tag, row.underscore)) << tag;
      EXPECT_FALSE(same_tag(tag + "x", row.underscore)) << tag;
      EXPECT_FALSE(same_tag(tag.substr(0, tag.size() - 1), row.underscore)) << tag;
    }
  }
  EXPECT_EQ(spelling_of("_journal_year"), nullptr);
  EXPECT_EQ(spelling_of("_"), nullptr);
}

} // namespace
} // namespace cif2rux
