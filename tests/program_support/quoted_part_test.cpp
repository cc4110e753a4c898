// The cut of a name or value that a message quotes: at most 80 characters, a UTF-8 sequence
// counted as one, then "...".
#include "program_support/message_template.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rux::program_support::most_quoted;
using rux::program_support::quoted_part;

TEST(QuotedPart, CutsAfterTheMostCharacters) {
  const std::string eighty(most_quoted, 'a');
  const std::string umlauts = [] {
    std::string s;
    for (size_t i = 0; i < most_quoted; ++i) s += "\xC3\xBC";
    return s;
  }();
  const struct {
    std::string text, quoted;
  } cases[] = {
      {"", ""},
      {"quartz", "quartz"},
      {eighty, eighty},
      {eighty + "b", eighty + "..."},
      {std::string(100000, 'x'), std::string(most_quoted, 'x') + "..."},
      // Two bytes a character: 80 of them whole, none cut in two.
      {umlauts, umlauts},
      {umlauts + "b", umlauts + "..."},
      {std::string(79, 'a') + "\xE2\x82\xAC" + "b", std::string(79, 'a') + "\xE2\x82\xAC..."},
      // A byte that continues nothing counts alone.
      {std::string(most_quoted, '\x80'), std::string(most_quoted, '\x80')},
      {"a" + std::string(most_quoted, '\x80'), "a" + std::string(most_quoted - 1, '\x80') + "..."},
  };
  for (const auto &c : cases) EXPECT_EQ(quoted_part(c.text), c.quoted) << c.text.substr(0, 90);
}

} // namespace
