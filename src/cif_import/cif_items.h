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

// What the structure file makes of an item: its content, only its title, or nothing.
enum class ItemUse { structure, title, none };

// The items cif2rux reads, each in its underscore spelling (DDL1, lower case) and its dotted one
// (DDLm): the two spellings of one row are one item, and no other pair of tags is.
struct ItemSpelling {
  std::string_view underscore;
  std::string_view dotted;
  ItemUse use;
};
extern const ItemSpelling item_spellings[];
extern const size_t item_spelling_count;

// The item's row of item_spellings, by either spelling in any letter case; nullptr for a tag
// that cif2rux does not read.
const ItemSpelling *spelling_of(std::string_view tag);
// The one name of the item `tag` names: its underscore spelling when cif2rux reads it, else the
// tag in lower case. Two tags are one item exactly when their names are equal.
std::string item_name(std::string_view tag);
// Whether the block's `tag` names the item `lower_tag` (an underscore spelling, lower case):
// the same letters up to their case, or the item's dotted spelling.
bool same_tag(std::string_view tag, std::string_view lower_tag);

// The lookups take their tags in their underscore spelling, lower case, and compare the block's
// without copying them, as same_tag does.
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

// `text` for a message in quotes: as ascii_text, cut to 80 characters and then "...".
std::string quoted_text(std::string_view text);

// The first control byte of `text` (below 0x20 but tab, LF and CR, or 0x7f), or -1: CIF text
// holds none, and gemmi would end a value at a NUL.
int control_byte(std::string_view text);
// Refuses the block at `line` when the value `raw` that the structure file takes holds a control
// byte; `what` names the item.
void check_taken(std::string_view raw, int line, std::string_view what);

// Tag by tag, the first pair with a value that is not null, unquoted as it stands, with its line
// in `line`; "" when none has one. A value with a control byte refuses the block (check_taken).
std::string first_pair_value(const gemmi::cif::Block &block,
                             std::initializer_list<const char *> lower_tags, int &line);

// Tag by tag, the first value that is not null of a pair or of a loop's first row, as ASCII
// text (ascii_text); "" when none has one. A value that is "?" or "." once unquoted (a
// placeholder in quotes or in a text field) counts as none; a value with a control byte refuses
// the block (check_taken).
std::string first_value_as_ascii(const gemmi::cif::Block &block,
                                 std::initializer_list<const char *> lower_tags);

} // namespace cif2rux
