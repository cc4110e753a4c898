// Message templates: a program's texts as one table of rows, "{}" standing for each value said,
// filled in one way; a call that names its message when compiled is checked then to give as many
// values as its template has places. Header only, the standard library only, and plain C++17, so
// that the libraries whose texts the programs say (they compile with gemmi) take it too.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace rux::program_support {

// A row of a message table: its id (an enumeration whose values count from 0) and its template.
template <class Id> struct MessageRow {
  Id id;
  const char *text;
};

// The places ("{}") in `text`.
constexpr int placeholders(const char *text) {
  int n = 0;
  for (const char *c = text; *c != '\0'; ++c)
    if (c[0] == '{' && c[1] == '}') {
      ++n;
      ++c;
    }
  return n;
}

// Whether row i of `rows` holds the id of value i, for every row: then template_of finds a row
// by its id's value. Each table is checked so when compiled.
template <class Id, size_t N> constexpr bool rows_in_order(const MessageRow<Id> (&rows)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (static_cast<size_t>(rows[i].id) != i) return false;
  return true;
}

// The template of `id` in a table that rows_in_order holds for.
template <class Id, size_t N>
constexpr const char *template_of(const MessageRow<Id> (&rows)[N], Id id) {
  return static_cast<size_t>(id) < N ? rows[static_cast<size_t>(id)].text : "";
}

// `text` with its places filled by `values` in order; a place without a value stays "{}", a
// value without a place is left out.
inline std::string fill(const char *text, std::initializer_list<std::string_view> values) {
  std::string out;
  const std::string_view *value = values.begin();
  for (const char *c = text; *c != '\0'; ++c) {
    if (c[0] == '{' && c[1] == '}' && value != values.end()) {
      out += *value++;
      ++c;
    } else {
      out += *c;
    }
  }
  return out;
}

// One line a program says about its input: the line of the input it is about (0: the input as a
// whole) and what is said.
struct Note {
  int line = 0;
  std::string text;
};

// Thrown by a program's refuse: the note that ends what the program was doing with an input
// (a CIF's block, a target); the program catches it where that work began.
struct Refusal {
  Note note;
};

// The text of the message `id` of the table `rows` with its places filled by `values`, as many
// as its template has places (checked when compiled).
template <auto &rows, auto id, class... Values> std::string checked_text(const Values &...values) {
  constexpr const char *text = template_of(rows, id);
  static_assert(placeholders(text) == sizeof...(Values),
                "as many values as the template has places");
  return fill(text, {std::string_view(values)...});
}

} // namespace rux::program_support
