// Item lookups over a gemmi block that keep the item's line, and the ASCII form of CIF text.
#include "cif2rux/cif_items.h"

namespace cif2rux {

namespace cif = gemmi::cif;

char tag_char(char c) { return c == '.' ? '_' : gemmi::lower(c); }

// Only `tag` is folded, so a `lower_tag` holding a capital or a "." never matches. Folding keeps
// the length, so sizes can be compared first.
bool same_tag(std::string_view tag, std::string_view lower_tag) {
  if (tag.size() != lower_tag.size()) return false;
  for (size_t i = 0; i < tag.size(); ++i)
    if (tag_char(tag[i]) != lower_tag[i]) return false;
  return true;
}

// The first match in block order wins. The value points into `block`, so it must not outlive it.
Found find_pair(const cif::Block &block, std::string_view lower_tag) {
  for (const cif::Item &item : block.items)
    if (item.type == cif::ItemType::Pair && same_tag(item.pair[0], lower_tag))
      return {&item.pair[1], item.line_number};
  return {};
}

int column_of(const cif::Loop &loop, std::string_view lower_tag) {
  for (size_t c = 0; c < loop.tags.size(); ++c)
    if (same_tag(loop.tags[c], lower_tag)) return static_cast<int>(c);
  return -1;
}

// `column` is written only when a loop is found; otherwise the caller's value stays.
const cif::Item *find_loop(const cif::Block &block, std::string_view lower_tag, int &column) {
  for (const cif::Item &item : block.items)
    if (item.type == cif::ItemType::Loop) {
      const int c = column_of(item.loop, lower_tag);
      if (c >= 0) {
        column = c;
        return &item;
      }
    }
  return nullptr;
}

// The result is a view into `value`, which must outlive it.
std::string_view unquoted(const std::string &value) {
  if (value.empty() || cif::is_null(value)) return {};
  if (value[0] == '"' || value[0] == '\'')
    return std::string_view(value).substr(1, value.size() - 2);
  // A text field ends in a line end and ";", neither of them text: ";abc\n;" has 6 characters and
  // gives substr(1, 3), "abc". With "\r\n" there is one more to drop.
  if (value[0] == ';' && value.size() > 2 && *(value.end() - 2) == '\n') {
    const bool crlf = *(value.end() - 3) == '\r';
    return std::string_view(value).substr(1, value.size() - (crlf ? 4 : 3));
  }
  return value;
}

std::string ascii_text(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char put = c < 0x20 || c == 0x7f ? ' ' : c >= 0x80 ? '?' : static_cast<char>(c);
    if (c >= 0xc0) { // one "?" per character, not per byte
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) ++i;
    }
    // Because an empty `out` counts as ending in a blank, leading blanks go too: " a\t\n b"
    // becomes "a b".
    if (put == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += put;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string printable_bytes(std::string_view text) {
  std::string r;
  for (unsigned char c : text) r += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  return r;
}

// The order of `lower_tags` decides, not the order in the block. `line` is left alone when "" is
// returned.
std::string first_pair_value(const cif::Block &block,
                             std::initializer_list<const char *> lower_tags, int &line) {
  for (const char *tag : lower_tags) {
    Found f = find_pair(block, tag);
    if (f.value && !cif::is_null(*f.value)) {
      line = f.line;
      return cif::as_string(*f.value);
    }
  }
  return "";
}

std::string first_value_as_ascii(const cif::Block &block,
                                 std::initializer_list<const char *> lower_tags) {
  // A placeholder in quotes or in a text field, as programs leave one, says nothing either.
  auto said = [](const std::string &text) { return text != "" && text != "?" && text != "."; };
  // For each tag the pair is tried before the loop. Only row 0 of the loop counts: if it is null,
  // the next tag is tried even when later rows have values.
  for (const char *tag : lower_tags) {
    if (const std::string *v = find_pair(block, tag).value)
      if (!cif::is_null(*v))
        if (std::string text = ascii_text(unquoted(*v)); said(text)) return text;
    int column = 0;
    if (const cif::Item *loop = find_loop(block, tag, column))
      if (loop->loop.length() > 0 && !cif::is_null(loop->loop.val(0, column)))
        if (std::string text = ascii_text(unquoted(loop->loop.val(0, column))); said(text))
          return text;
  }
  return "";
}

} // namespace cif2rux
