// Looking up a CIF block's items by tag, keeping their lines, and making their text ASCII.
#pragma once

#include <gemmi/cifdoc.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace cif2rux {

// A pair's value and its line; value nullptr when the block has no such pair.
struct Found {
  const std::string *value = nullptr;
  int line = 0;
};

// A character of a tag as the lookups compare it: in lower case, and "." as "_", so that the
// dotted spellings (_cell.length_a, _atom_site.fract_x) are the underscore ones.
char tag_char(char c);
// Whether the block's `tag` is `lower_tag` (lower case, underscores) by tag_char.
bool same_tag(std::string_view tag, std::string_view lower_tag);

// The lookups take their tags in lower case and compare the block's without copying them, as
// gemmi compares tags (up to the case of their letters), dotted spellings as same_tag does.
Found find_pair(const gemmi::cif::Block &block, std::string_view lower_tag);
// The column of `lower_tag` in `loop`, or -1.
int column_of(const gemmi::cif::Loop &loop, std::string_view lower_tag);
// The first loop with the tag, and its column; nullptr when none has it.
const gemmi::cif::Item *find_loop(const gemmi::cif::Block &block, std::string_view lower_tag,
                                  int &column);

// What gemmi::cif::as_string gives, without a copy; empty for a null value.
std::string_view unquoted(const std::string &value);

// `text` as printable ASCII: a blank for white space and control characters, "?" for each
// non-ASCII character; runs of blanks become one and trailing blanks go.
std::string ascii_text(std::string_view text);

// `text` with each byte outside printable ASCII as "?", for names and tags in messages.
std::string printable_bytes(std::string_view text);

// Tag by tag, the first pair with a value that is not null, unquoted as it stands, with its line
// in `line`; "" when none has one.
std::string first_pair_value(const gemmi::cif::Block &block,
                             std::initializer_list<const char *> lower_tags, int &line);

// Tag by tag, the first value that is not null of a pair or of a loop's first row, as ASCII
// text (ascii_text); "" when none has one. A value that is "?" or "." once unquoted (a
// placeholder in quotes or in a text field) counts as none.
std::string first_value_as_ascii(const gemmi::cif::Block &block,
                                 std::initializer_list<const char *> lower_tags);

} // namespace cif2rux
