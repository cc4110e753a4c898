// Lists a target's records field by field from the record layouts of the reader.
#include "target_reading/target_listing.h"

#include <cstdio>

namespace target_reading {

namespace {

// Trailing blanks go in either case, leading ones only when `left` is set. An all-blank string
// returns early, so the search for `start` is sure to find a character: "  1.50 " with `left`
// gives start 2, end 5 and the four characters "1.50".
std::string trimmed(const std::string &s, bool left) {
  const size_t end = s.find_last_not_of(' ');
  if (end == std::string::npos) return "";
  const size_t start = left ? s.find_first_not_of(' ') : 0;
  return s.substr(start, end + 1 - start);
}

// A text field as it can be shown on a terminal: bytes outside printable ASCII as \xNN.
std::string shown(const std::string &s) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The backslash is escaped as well, so a \x in the listing can only be an escape: a line feed
    // shows as \x0a, a backslash as \x5c.
    if (u >= ' ' && u <= '~' && u != '\\') {
      out += c;
    } else {
      out.append("\\x");
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

} // namespace

std::string target_listing(const Target &t) {
  std::string out;
  int of_kind[6] = {};
  // Indexed, like `of_kind`, by the numeric value of RecordKind, so the entries must stay in the
  // order of that enum.
  int counts[6] = {1,
                   1,
                   1,
                   static_cast<int>(t.atoms.size()),
                   static_cast<int>(t.centring_vectors.size()),
                   static_cast<int>(t.operations.size())};
  for (size_t n = 0; n < t.records.size(); ++n) {
    const Record &r = t.records[n];
    const RecordLayout &layout = record_layout(r.kind);
    const int kind = static_cast<int>(r.kind);
    out.append("record ").append(std::to_string(n + 1)).append(": ").append(layout.name);
    if (r.kind == RecordKind::atom || r.kind == RecordKind::centring ||
        r.kind == RecordKind::symmetry)
      out.append(" ")
          .append(std::to_string(++of_kind[kind]))
          .append(" of ")
          .append(std::to_string(counts[kind]));
    out += '\n';
    for (int f = 0; f < layout.field_count; ++f) {
      const FieldLayout &field = layout.fields[f];
      // A short title is clipped by substr, and a field that would begin past the text's end
      // counts as empty.
      const std::string text = field.first_column - 1 < static_cast<int>(r.text.size())
                                   ? r.text.substr(field.first_column - 1, field.width)
                                   : std::string();
      char columns[16];
      if (field.width == 1)
        std::snprintf(columns, sizeof columns, "%d", field.first_column);
      else
        std::snprintf(columns, sizeof columns, "%d-%d", field.first_column,
                      field.first_column + field.width - 1);
      char head[64];
      std::snprintf(head, sizeof head, "  %-7s %-20s", columns, field.name);
      std::string line = head;
      // Trimming comes before escaping and the quotes, so leading blanks of a name stay visible.
      if (field.form == FieldForm::text)
        line.append("\"").append(shown(trimmed(text, false))).append("\"");
      else if (field.form != FieldForm::blanks)
        line += trimmed(text, true);
      // A blanks field adds nothing after its name, so this trim removes the padding left by
      // `head`.
      out += trimmed(line, false) + '\n';
    }
  }
  return out;
}

} // namespace target_reading
