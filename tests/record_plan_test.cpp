// The record plans against the format walk: the same records read and written both ways, each
// in a run of its own, must give the same items bit for bit, the same file bytes, the same exit
// status and the same reports. The walk is the reference; the records are random but seeded, so
// a difference is reported with the exact statement and record that show it.
#include "records/format.h"
#include "records/numeric/compiled_fields.h"
#include "records/record_io.h"

#include "support/in_process.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace rux {
namespace {

// Formats of fixed layout beside the system's: moves with T and X, groups inside groups, the
// widest and narrowest fields, integer fields and exactly the most fields a plan holds.
constexpr Format tabbed_reals = parse_format("(T5,F6.2,2X,A3,T25,F12.5,1X,F1.0)");
constexpr Format nested_groups = parse_format("(1X,2(A2,F6.3),3X,2(F4.1,2(A1)))");
constexpr Format wide_and_narrow_a = parse_format("(A132,A1,2X,A3)");
constexpr Format narrow_reals = parse_format("(F1.0,F2.1,F3.0,F3.2,I2,F6.5)");
constexpr Format wide_reals = parse_format("(F20.10,F25.3,F30.0)");
constexpr Format sixteen_fields = parse_format("(16F4.1)");
constexpr Format implied_decimals = parse_format("(3F8.3,A4)");
constexpr Format integers_and_reals = parse_format("(I1,I11,F3.0,F20.10,1X,I6)");
constexpr Format long_record = parse_format("(A132,T200,A132,F12.3)"); // longer than a staged one
// One descriptor four times a record: the ones with routines compiled for them, and others.
constexpr Format four_f8_5 = parse_format("(4F8.5)");
constexpr Format four_f10_6 = parse_format("(4F10.6)");
constexpr Format four_f6_5 = parse_format("(4F6.5)");
constexpr Format four_f10_4 = parse_format("(4F10.4)");
constexpr Format four_f1_0 = parse_format("(4F1.0)");
constexpr Format four_f3_2 = parse_format("(4F3.2)");
constexpr Format four_f9_0 = parse_format("(4F9.0)");
constexpr Format four_f12_5 = parse_format("(4F12.5)");
constexpr Format four_f20_10 = parse_format("(4F20.10)");
constexpr const Format *one_descriptor_formats[] = {&four_f8_5,  &four_f10_6, &four_f6_5,
                                                    &four_f10_4, &four_f1_0,  &four_f3_2,
                                                    &four_f9_0,  &four_f12_5, &four_f20_10};

// Without a plan both runs would take the walk and prove nothing.
static_assert(formats::atom_line.plan.count == 5 && formats::atom_record.plan.count == 7);
static_assert(formats::cell_line.plan.count == 6 && formats::keyword_head.plan.count == 1);
static_assert(formats::title_line.plan.count == 1 && formats::space_group_line.plan.count == 2);
static_assert(formats::cell_record.plan.count == 6 && formats::centring_record.plan.count == 3);
static_assert(formats::header_record.plan.count == 11 && formats::title_record.plan.count == 1);
static_assert(tabbed_reals.plan.count == 4 && nested_groups.plan.count == 10);
static_assert(wide_and_narrow_a.plan.count == 3 && narrow_reals.plan.count == 6);
static_assert(wide_reals.plan.count == 3 && sixteen_fields.plan.count == 16);
static_assert(implied_decimals.plan.count == 4 && integers_and_reals.plan.count == 5);
static_assert(long_record.plan.count == 3);
static_assert(formats::reply.plan.count == 0); // the probe below always walks

using Rng = std::mt19937_64;

// Draws from the engine alone: the library's distributions differ between implementations,
// the engine's sequence does not, so a reported seed reproduces anywhere.
uint64_t below(Rng &rng, uint64_t n) { return rng() % n; }
int between(Rng &rng, int lo, int hi) {
  return lo + static_cast<int>(below(rng, static_cast<uint64_t>(hi - lo + 1)));
}
bool chance(Rng &rng, double p) { return static_cast<double>(rng() >> 11) * 0x1p-53 < p; }

// A case's seed from its name, the same with every library.
uint64_t seed_of(const char *name) {
  uint64_t h = 14695981039346656037u;
  for (const char *p = name; *p != '\0'; ++p)
    h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211u;
  return h & 0xFFFF;
}

std::string shown(const std::string &bytes) {
  std::string s;
  for (const char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c == '\\') {
      s += "\\\\";
    } else if (u < 0x20 || u >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      s += hex;
    } else {
      s += c;
    }
  }
  return s;
}

std::string bits_of(float v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.9g(%08X)", static_cast<double>(v),
                std::bit_cast<uint32_t>(v));
  return text;
}

// ---- Item lists ---------------------------------------------------------------------------

struct ItemForm {
  ItemKind kind;
  int count; // characters of a text, elements of a real array
};
using ItemList = std::vector<ItemForm>;

// "c5 r3 i": a character variable of 5, an array of 3 reals, an integer.
ItemList item_list(const char *text) {
  ItemList list;
  for (const char *p = text; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    const char kind = *p++;
    int n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    list.push_back({kind == 'c'   ? ItemKind::characters
                    : kind == 'r' ? ItemKind::real
                                  : ItemKind::integer,
                    kind == 'i' ? 1 : n});
  }
  return list;
}

struct Choice {
  const char *items;
  int weight;
};

std::vector<ItemList> lists_of(const std::vector<Choice> &choices) {
  std::vector<ItemList> lists;
  for (const Choice &c : choices) lists.push_back(item_list(c.items));
  return lists;
}

int pick(Rng &rng, const std::vector<Choice> &choices) {
  int total = 0;
  for (const Choice &c : choices) total += c.weight;
  int at = static_cast<int>(below(rng, static_cast<uint64_t>(total)));
  for (size_t i = 0;; ++i) {
    if (at < choices[i].weight) return static_cast<int>(i);
    at -= choices[i].weight;
  }
}

// ---- Runs ---------------------------------------------------------------------------------

struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
  std::vector<std::string> log; // reads: one entry per statement
  std::vector<int> lines;       // reads: the record line after each statement
  std::string file;             // the file written to, after the run
};

// Every run makes its files afresh: truncating a file that holds data makes the file system
// write it out at its closing, which costs more than the run.
void remove_files(std::initializer_list<const char *> names) {
  for (const char *name : names) std::remove(name);
}

Outcome run_one(bool walk_only, const std::function<void(Outcome &)> &body) {
  Outcome o;
  remove_files({".console-in", ".console-out", ".console-err"});
  test::Console console = test::piped_console("");
  o.status = test::run_statements(
      console, [&] { body(o); }, walk_only);
  o.output = test::console_output(console);
  o.errors = test::console_errors(console);
  test::close_console(console);
  return o;
}

// Where the differences other than the statement log are, or "".
std::string run_difference(const Outcome &plan, const Outcome &walk) {
  std::string why;
  if (plan.status != walk.status)
    why += "exit status " + std::to_string(plan.status) + " by plan, " +
           std::to_string(walk.status) + " by walk\n";
  if (plan.output != walk.output)
    why += "console by plan: " + shown(plan.output) + "\nconsole by walk: " + shown(walk.output) +
           "\n";
  if (plan.errors != walk.errors)
    why +=
        "errors by plan: " + shown(plan.errors) + "\nerrors by walk: " + shown(walk.errors) + "\n";
  return why;
}

// ---- Reads --------------------------------------------------------------------------------

// The variables of one read statement, filled with marks so that anything left unstored shows.
struct ReadItems {
  std::vector<std::string> texts;
  std::vector<std::vector<float>> arrays;
  std::vector<Item> items;

  void make(const ItemList &list) {
    texts.clear();
    arrays.clear();
    items.clear();
    const float mark = std::bit_cast<float>(uint32_t{0x7FC0DEAD});
    for (const ItemForm &s : list) {
      if (s.kind == ItemKind::characters) texts.emplace_back(static_cast<size_t>(s.count), '?');
      if (s.kind == ItemKind::real) arrays.emplace_back(static_cast<size_t>(s.count), mark);
    }
    size_t t = 0;
    size_t a = 0;
    for (const ItemForm &s : list) {
      if (s.kind == ItemKind::characters)
        items.push_back(chars(texts[t++].data(), s.count));
      else if (s.kind == ItemKind::real)
        items.push_back(reals(arrays[a++].data(), s.count));
      else
        items.push_back(integer(0x5A5A5A5A));
    }
  }

  std::string describe() const {
    std::string s;
    // Appended piece by piece: GCC 12 misreports a literal plus a string under -Wrestrict.
    for (const std::string &t : texts) s.append("[").append(shown(t)).append("]");
    for (const std::vector<float> &a : arrays)
      for (const float v : a) s.append(" ").append(bits_of(v));
    return s;
  }
};

enum class Source { file, pipe };

// Connects unit 7 to the records: the file "records", or a pipe that already holds them all and
// is closed behind them (a pipe takes the other way to the end of the data).
void connect_records(Source source, const std::string &bytes) {
  if (source == Source::file) {
    test::attach_file(7, "records");
    return;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int need = static_cast<int>(bytes.size()) + 4096;
  if (need > 65536) (void)::fcntl(fds[1], F_SETPIPE_SZ, need);
  (void)::fcntl(fds[1], F_SETFL, O_NONBLOCK); // a pipe too small fails instead of hanging
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("records do not fit the pipe");
    done += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  if (connect_text_unit(7, "records", 7, rux::platform::Handle{fds[0]}, AccessMode::read, false) ==
      nullptr)
    throw std::runtime_error("no slot");
}

// The choice of a statement that reads whatever record the unit stands at with a walk of its
// own: it shows where each way left the unit.
constexpr int probe = -1;
// The choice of a rewind, after which the records are read again from the first.
constexpr int rewind = -2;
// The choice of a record written where the reads left the unit, which cuts the file there: the
// file shows the place to the byte. Only the last choice, and only on a file.
constexpr int write_here = -3;

std::string record_at_line(const std::string &bytes, int line) {
  size_t at = 0;
  for (int l = 1; l < line && at != std::string::npos; ++l) {
    at = bytes.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= bytes.size()) return "(none)";
  const size_t end = bytes.find('\n', at);
  return shown(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at + 1));
}

// Reads `bytes` with one statement per choice, by plan and by walk, until the end of the records
// or the run's end. Reports the first difference under `context`; true when there is none.
bool reads_agree(const std::string &bytes, Source source, const Format &format,
                 const std::vector<ItemList> &lists, const std::vector<int> &choices,
                 const std::string &context, Outcome *reference = nullptr) {
  const auto run = [&](bool walk_only) {
    remove_files({"records"});
    if (source == Source::file) test::write_file("records", bytes);
    ReadItems current;
    Outcome o = run_one(walk_only, [&](Outcome &out) {
      connect_records(source, bytes);
      for (const int choice : choices) {
        ReadStatus status = ReadStatus::ok;
        if (choice == rewind) {
          rewind_unit(7);
          current.make({});
        } else if (choice == write_here) {
          write_record(7, formats::title_record, {chars("after the reads", 15)});
          current.make({});
        } else if (choice == probe) {
          current.make(item_list("c40"));
          status = read_record(7, formats::reply, current.items.data(), 1, true);
        } else {
          current.make(lists[static_cast<size_t>(choice)]);
          status = read_record(7, format, current.items.data(),
                               static_cast<int>(current.items.size()), true);
        }
        out.log.push_back((status == ReadStatus::ok ? "ok " : "end ") + current.describe());
        out.lines.push_back(record_line(7));
        if (status == ReadStatus::end_of_file) break;
      }
    });
    // The statement that ended the run stored what it stored before its failure.
    o.log.push_back("last " + current.describe());
    o.lines.push_back(o.lines.empty() ? 0 : o.lines.back());
    if (source == Source::file) o.file = test::read_file("records");
    return o;
  };
  const Outcome plan = run(false);
  const Outcome walk = run(true);
  if (reference != nullptr) *reference = walk;
  std::string why;
  for (size_t k = 0; k < plan.log.size() || k < walk.log.size(); ++k) {
    const std::string none = "(no statement)";
    const std::string &p = k < plan.log.size() ? plan.log[k] : none;
    const std::string &w = k < walk.log.size() ? walk.log[k] : none;
    const int pl = k < plan.lines.size() ? plan.lines[k] : 0;
    const int wl = k < walk.lines.size() ? walk.lines[k] : 0;
    if (p == w && pl == wl) continue;
    const int choice = k < choices.size() ? choices[k] : probe;
    why = "statement " + std::to_string(k) + " (" +
          (choice == rewind       ? std::string("rewind")
           : choice == write_here ? std::string("write")
           : choice == probe      ? std::string("probe (A)")
                                  : std::string(format.notation)) +
          ") differs\n  by plan, at line " + std::to_string(pl) + ": " + p +
          "\n  by walk, at line " + std::to_string(wl) + ": " + w + "\n  record " +
          std::to_string(wl) + ": " + record_at_line(bytes, wl) + "\n";
    break;
  }
  why += run_difference(plan, walk);
  if (plan.file != walk.file)
    why += "file by plan: " + shown(plan.file) + "\nfile by walk: " + shown(walk.file) + "\n";
  if (why.empty()) return true;
  ADD_FAILURE() << context << "\n" << why << "  the records: " << shown(bytes);
  return false;
}

// How wild a file of random records is.
struct Style {
  double fault = 0;  // per numeric field: a text that is no number
  double comma = 0;  // per numeric field: a comma that ends it early
  double mutate = 0; // scale of the damage done to whole lines
  int ending = 0;    // 0: CR LF, 1: LF, 2: either, record by record
};

// Random records laid out by a plan: mostly the fields as the system's files hold them, with
// everything else a field or a line can hold mixed in.
class RecordMaker {
public:
  RecordMaker(Rng &rng, const Style &style) : rng_(rng), style_(style) {}

  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + below(rng_, 10));
    return s;
  }

  // Exactly `width` characters: `s` placed mostly to the right, or digits when it is too long.
  std::string fit(std::string s, int width) {
    if (static_cast<int>(s.size()) > width) s = digits(between(rng_, 1, width));
    const int pad = width - static_cast<int>(s.size());
    const int before = chance(rng_, 0.85) ? pad : between(rng_, 0, pad);
    return std::string(static_cast<size_t>(before), ' ') + s +
           std::string(static_cast<size_t>(pad - before), ' ');
  }

  std::string sign() {
    const int r = between(rng_, 0, 99);
    return r < 30 ? "-" : r < 35 ? "+" : "";
  }

  // Digits with the point where the descriptor puts it.
  std::string pointed(int width, int decimals) {
    const std::string s = sign();
    const int room = width - decimals - 1 - static_cast<int>(s.size());
    if (room < 0) return digits(between(rng_, 1, width));
    std::string whole = digits(between(rng_, 0, room));
    if (whole.empty() && room > 0 && chance(rng_, 0.5)) whole = "0";
    return s + whole + "." + digits(decimals);
  }

  std::string fault_text() {
    static const char *const texts[] = {"1.2A",  "..5",    "1..2",   "1E",    "1.5E+",  "9E99",
                                        "4.E38", "X",      "1-",     "1+2+3", "1 2 3e", "12\x1A",
                                        "-.E",   "1.5DD2", "3.4E39", "1e400", "+-1"};
    std::string s = texts[below(rng_, std::size(texts))];
    if (chance(rng_, 0.2)) s = "1" + std::string(1, '\0') + "2";
    return s;
  }

  std::string number(int width, int decimals) {
    if (chance(rng_, style_.fault)) return fit(fault_text(), width);
    if (chance(rng_, style_.comma)) {
      // The comma ends the field; the walk takes the next field from the column after it.
      const int n = between(rng_, 0, width - 1);
      std::string s = digits(n);
      if (n >= 2 && chance(rng_, 0.5)) s[below(rng_, static_cast<uint64_t>(n))] = '.';
      s += ',';
      const int rest = width - static_cast<int>(s.size());
      return s + (chance(rng_, 0.5) ? std::string(static_cast<size_t>(rest), ' ') : digits(rest));
    }
    switch (below(rng_, 20)) {
    case 0:
    case 1: { // implied decimals
      const std::string s = sign();
      const int room = width - static_cast<int>(s.size());
      return fit(room < 1 ? digits(1) : s + digits(between(rng_, 1, room)), width);
    }
    case 2: { // the point anywhere
      std::string s = digits(between(rng_, 1, width > 2 ? width - 2 : 1));
      s.insert(below(rng_, s.size() + 1), 1, '.');
      return fit(sign() + s, width);
    }
    case 3:
    case 4: { // an exponent, with or without its letter
      std::string m = digits(between(rng_, 1, 3));
      if (chance(rng_, 0.5)) m.insert(below(rng_, m.size() + 1), 1, '.');
      static const char *const letters[] = {"E", "e", "D", "d", ""};
      const std::string letter = letters[below(rng_, 5)];
      const int es = static_cast<int>(below(rng_, letter.empty() ? 2 : 3));
      const std::string esign = es == 0 ? "-" : es == 1 ? "+" : "";
      const int e = between(rng_, 0, esign == "-" ? 50 : 30);
      return fit(sign() + m + letter + esign + std::to_string(e), width);
    }
    case 5:
      return std::string(static_cast<size_t>(width), ' ');
    case 6: { // blanks and tabs inside, which count for nothing
      std::string s = fit(pointed(width, decimals), width);
      for (int k = between(rng_, 1, 2); k > 0; --k)
        s[below(rng_, s.size())] = chance(rng_, 0.7) ? ' ' : '\t';
      return s;
    }
    case 7: { // zeros, a lone sign or point, minus zero
      const std::string texts[] = {"-0." + std::string(static_cast<size_t>(decimals), '0'),
                                   std::string(static_cast<size_t>(width), '0'),
                                   "-" + std::string(static_cast<size_t>(width - 1), '0'),
                                   "+0",
                                   "-.0",
                                   ".",
                                   "-",
                                   "000" + digits(2)};
      return fit(texts[below(rng_, std::size(texts))], width);
    }
    case 8: { // every column a digit: more significant digits than a real keeps in wide fields
      std::string s = digits(width);
      if (chance(rng_, 0.5)) s[below(rng_, s.size())] = '.';
      return s;
    }
    case 9: { // a value as the system's files have it
      char text[64];
      const double v = chance(rng_, 0.5) ? static_cast<double>(rng_() >> 11) * 0x1p-52 - 1
                                         : static_cast<double>(rng_() >> 11) * 0x1p-53 * 200;
      std::snprintf(text, sizeof text, "%.*f", decimals, v);
      return fit(text, width);
    }
    default:
      return fit(pointed(width, decimals), width);
    }
  }

  std::string characters(int width) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456"
                                       "789      .,,--+*()'/\\=\xE4\xFC";
    if (chance(rng_, 0.1)) return std::string(static_cast<size_t>(width), ' ');
    std::string s;
    for (int i = 0; i < width; ++i)
      s += chance(rng_, 0.02) ? '\t' : alphabet[below(rng_, sizeof alphabet - 1)];
    return s;
  }

  // `numeric`, when given, receives by column whether the column is inside a numeric field.
  std::string line(const RecordPlan &plan, std::vector<bool> *numeric_out = nullptr) {
    std::string s;
    std::vector<bool> numeric;
    for (int f = 0; f < plan.count; ++f) {
      const PlanField &p = plan.fields[f];
      while (static_cast<int>(s.size()) < p.offset) s += characters(1); // passed over: anything
      numeric.resize(s.size(), false);
      if (p.kind == FormatKind::real)
        s += number(p.width, p.decimals);
      else if (p.kind == FormatKind::integer)
        s += fit(sign() + digits(between(rng_, 1, p.width)), p.width);
      else
        s += characters(p.width);
      numeric.resize(s.size(), p.kind != FormatKind::character);
    }
    const double m = style_.mutate;
    if (chance(rng_, 0.2)) s += characters(between(rng_, 1, 30));
    if (chance(rng_, 0.01 * m))
      s += characters(between(rng_, 1025, 2100) - static_cast<int>(s.size()));
    if (chance(rng_, 0.06 * m)) s.resize(below(rng_, s.size() + 1));
    if (chance(rng_, 0.03 * m)) s.insert(below(rng_, s.size() + 1), 1, '\r');
    if (chance(rng_, 0.05 * m)) {
      // NUL and Ctrl-Z are data inside a line; in a numeric field they are a fault, kept rare.
      std::vector<size_t> quiet;
      for (size_t at = 0; at <= s.size(); ++at)
        if (at == s.size() || at >= numeric.size() || !numeric[at]) quiet.push_back(at);
      const size_t at =
          chance(rng_, 0.1) ? below(rng_, s.size() + 1) : quiet[below(rng_, quiet.size())];
      const char c = chance(rng_, 0.5) ? '\0' : '\x1A';
      if (at < s.size())
        s[at] = c;
      else
        s += c;
    }
    if (chance(rng_, 0.02 * m)) s.clear();
    if (numeric_out != nullptr) {
      numeric.resize(s.size(), false);
      *numeric_out = numeric;
    }
    return s;
  }

  std::string ending() {
    const int e = style_.ending == 2 ? static_cast<int>(below(rng_, 2)) : style_.ending;
    return e == 0 ? "\r\n" : "\n";
  }

  std::string file(const RecordPlan &plan, int records) {
    std::string bytes;
    for (int r = 0; r < records; ++r) bytes += line(plan) + ending();
    if (!bytes.empty() && chance(rng_, 0.25)) {
      bytes.pop_back(); // a last record without its LF, or with a lone CR
      if (chance(rng_, 0.5) && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    }
    if (chance(rng_, 0.2))
      bytes +=
          std::string(static_cast<size_t>(between(rng_, 1, 5)), chance(rng_, 0.5) ? '\x1A' : '\0');
    return bytes;
  }

private:
  Rng &rng_;
  Style style_;
};

constexpr Style styles[] = {
    {0, 0, 0, 0},         // clean records with CR LF: the plan's own ground
    {0, 0, 0, 1},         // clean records with LF
    {0, 0.002, 1, 2},     // damaged lines
    {0.002, 0.004, 1, 2}, // and now and then a bad number
    {0.02, 0.05, 3, 2},   // wild: the run ends soon, at a report
};

struct ReadCase {
  const char *name;
  const Format *format;
  std::vector<Choice> choices;
};

// Each case's first list pairs with the fields one to one; the others pair with fewer fields,
// revert to further records, put reals and integers under A or fail their pairing.
const ReadCase read_cases[] = {
    {"AtomLine",
     &formats::atom_line,
     {{"c5 c8 r3", 600},
      {"c5 c8 r1 r1 r1", 100},
      {"c5 c8", 50},
      {"c5 c8 r2", 50},
      {"c4 c10 r3", 100},
      {"c5 c8 r4", 50},
      {"r1 c8 r3", 50},
      {"c5 c8 r3 c5 c8 r3", 50},
      {"", 30}}},
    {"AtomRecord",
     &formats::atom_record,
     {{"c4 r6", 600},
      {"c4 r3 r3", 100},
      {"c4 r3", 50},
      {"c4 r7", 50},
      {"c2 r6", 50},
      {"c80 r6", 50},
      {"c4 r6 i", 50}}},
    {"CellLine",
     &formats::cell_line,
     {{"r6", 600}, {"r3 r3", 100}, {"r1", 50}, {"r7", 50}, {"r12", 50}, {"r0 r6", 50}}},
    {"KeywordHead",
     &formats::keyword_head,
     {{"c6", 600}, {"c4", 100}, {"c10", 100}, {"c6 c6", 50}, {"r1", 50}, {"i", 50}, {"c0", 30}}},
    {"TitleLine", &formats::title_line, {{"c80", 600}, {"c40", 100}, {"c132", 100}, {"c1", 50}}},
    {"SpaceGroupLine",
     &formats::space_group_line,
     {{"c1 c1", 600}, {"c1", 100}, {"c1 c1 c1", 50}, {"c3 c2", 100}, {"r1 c1", 50}}},
    {"TabbedReals",
     &tabbed_reals,
     {{"r1 c3 r2", 600},
      {"r1 c3 r1 r1", 100},
      {"r1", 50},
      {"r1 c3 r3", 50},
      {"r1 c8 r2", 50},
      {"r1 r1 r2", 50}}},
    {"NestedGroups",
     &nested_groups,
     {{"c2 r1 c2 r1 r1 c1 c1 r1 c1 c1", 600},
      {"c2 r1 c2 r1", 100},
      {"c2 r1 c2 r1 r1 c1 c1 r1 c1 c1 r1 c1 c1", 5},
      {"c3 r1 c1 r2 c1 c1 r1 c2 c2", 100},
      {"c2 c2", 1}}},
    {"WideAndNarrowA",
     &wide_and_narrow_a,
     {{"c132 c1 c3", 600},
      {"c200 c1 c3", 100},
      {"c20 c1 c3", 100},
      {"c132", 50},
      {"c132 c1 c3 c5", 50},
      {"c132 r1 c3", 50}}},
    {"NarrowReals",
     &narrow_reals,
     {{"r4 i r1", 600}, {"r4", 100}, {"r2 r2 i r1", 100}, {"r4 i r1 r1", 50}, {"r4 r1", 1}}},
    {"WideReals", &wide_reals, {{"r3", 600}, {"r1", 100}, {"r4", 50}, {"c20 r2", 1}}},
    {"SixteenFields",
     &sixteen_fields,
     {{"r16", 600}, {"r8 r8", 100}, {"r17", 50}, {"r15", 50}, {"r4 r4 r4 r4", 100}}},
    {"LongRecord", &long_record, {{"c132 c132 r1", 600}, {"c132 c10", 100}, {"c132 c132 r2", 50}}},
    {"ImpliedDecimals",
     &implied_decimals,
     {{"r3 c4", 600}, {"r3", 100}, {"r3 c4 r1", 50}, {"r2 r1 c2", 100}, {"r4", 50}}},
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class RecordPlanRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordPlanRead, RandomRecordsReadAsByTheWalk) {
  const ReadCase &c = GetParam();
  test::TempDir dir;
  const std::vector<ItemList> lists = lists_of(c.choices);
  const uint64_t seed = seed_of(c.name);
  Rng rng(seed);
  for (int file = 0; file < 20; ++file) {
    const Style &style = styles[file % std::size(styles)];
    RecordMaker maker(rng, style);
    const int records = file == 7 ? between(rng, 0, 3) : between(rng, 60, 160);
    const std::string bytes = maker.file(c.format->plan, records);
    std::vector<int> choices;
    for (int k = 0; k < records + 2; ++k)
      choices.push_back(chance(rng, 0.01)   ? rewind
                        : chance(rng, 0.08) ? probe
                                            : pick(rng, c.choices));
    const Source source = file % 3 == 2 ? Source::pipe : Source::file;
    if (source == Source::file && file % 4 == 1) {
      choices.resize(static_cast<size_t>(between(rng, 0, records)));
      choices.push_back(write_here);
    }
    const std::string context = std::string(c.name) + ", seed " + std::to_string(seed) + ", file " +
                                std::to_string(file) +
                                (source == Source::pipe ? " through a pipe" : "");
    if (!reads_agree(bytes, source, *c.format, lists, choices, context)) return;
  }
}

INSTANTIATE_TEST_SUITE_P(RecordPlan, RecordPlanRead, ::testing::ValuesIn(read_cases),
                         [](const ::testing::TestParamInfo<ReadCase> &info) {
                           return std::string(info.param.name);
                         });

// Every place of the buffer's end inside a record and its line end: the plan takes only records
// that stand whole in the buffer, the walk reads on into the next chunk. Each file puts a record
// at each place after a lead record that the walk passes over; the chunks of a file are read at
// multiples of the buffer's size.
TEST(RecordPlanReadAtTheBufferEnd, EveryPlaceOfTheBufferEndInARecord) {
  struct Case {
    const Format *format;
    const char *items;
  };
  const Case cases[] = {{&formats::atom_line, "c5 c8 r3"},
                        {&formats::cell_line, "r6"},
                        {&formats::atom_record, "c4 r6"},
                        {&wide_and_narrow_a, "c132 c1 c3"},
                        {&long_record, "c132 c132 r1"}}; // more than the carried part takes
  test::TempDir dir;
  Rng rng(1024);
  RecordMaker maker(rng, styles[0]);
  for (const Case &c : cases) {
    const RecordPlan &plan = c.format->plan;
    const std::vector<ItemList> lists = {item_list(c.items)};
    // The longest record the maker makes: the fields, a passed-over tail and CR LF.
    const int longest = plan.fields[plan.count - 1].offset + plan.fields[plan.count - 1].width + 32;
    for (const std::string ending : {"\r\n", "\n"}) {
      // The records alone, then each file with its byte at every buffer's end as a lone CR, a
      // NUL or a Ctrl-Z (the last two send the reading to look for the data's end), where that
      // leaves the numbers alone.
      for (const bool odd_ends : {false, true}) {
        std::string bytes;
        std::vector<bool> numeric; // by byte of the file
        int records = 0;
        const auto add = [&](const std::string &line, const std::vector<bool> &mask) {
          bytes += line + ending;
          numeric.insert(numeric.end(), mask.begin(), mask.end());
          numeric.resize(bytes.size(), false);
          ++records;
        };
        for (int into = -2; into <= longest + 2; ++into) {
          // The next buffer begins `into` bytes into the record.
          std::vector<bool> lead_mask;
          std::string lead = maker.line(plan, &lead_mask);
          size_t start = (bytes.size() / text_buffer_size + 1) * text_buffer_size - into;
          while (start < bytes.size() + lead.size() + ending.size()) start += text_buffer_size;
          lead.resize(start - bytes.size() - ending.size(), '_');
          add(lead, lead_mask);
          std::vector<bool> mask;
          const std::string record = maker.line(plan, &mask);
          add(record, mask);
        }
        if (odd_ends) {
          const char odd[] = {'\r', '\0', '\x1A'};
          for (size_t at = text_buffer_size - 1, k = 0; at < bytes.size();
               at += text_buffer_size, ++k)
            if (!numeric[at] && bytes[at] != '\n') bytes[at] = odd[k % 3];
        }
        const std::string context = std::string(c.format->notation) + ", ending " + shown(ending) +
                                    (odd_ends ? ", odd buffer ends" : "");
        Outcome walk;
        if (!reads_agree(bytes, Source::file, *c.format, lists,
                         std::vector<int>(static_cast<size_t>(records + 1), 0), context, &walk))
          return;
        EXPECT_EQ(walk.status, 0) << context << ": every record was meant to be read";
      }
      // A write where a record across the buffer's end left the unit cuts the file there.
      for (int into = -1; into <= longest; into += 5) {
        std::string lead = maker.line(plan);
        lead.resize(static_cast<size_t>(text_buffer_size - into) - ending.size(), '_');
        const std::string bytes =
            lead + ending + maker.line(plan) + ending + maker.line(plan) + ending;
        const std::string context = std::string(c.format->notation) + ", write after a record " +
                                    std::to_string(into) + " bytes into the next buffer";
        if (!reads_agree(bytes, Source::file, *c.format, lists, {0, 0, write_here}, context))
          return;
      }
    }
  }
}

// A bad number in each numeric field of a record after records the plan takes, and items that
// fail their pairing: both ways end the run at the same statement with the same report.
TEST(RecordPlanReadFaults, BadFieldsAndPairingsReportAlike) {
  struct Case {
    const Format *format;
    const char *items;
    const char *mispaired; // fails its pairing with the format
  };
  const Case cases[] = {{&formats::atom_line, "c5 c8 r3", "c5 c8 c2"},
                        {&formats::cell_line, "r6", "r2 i"},
                        {&formats::atom_record, "c4 r6", "c4 c1"},
                        {&narrow_reals, "r4 i r1", "r5"},
                        {&wide_reals, "r3", "r1 i"}};
  const char *const faults[] = {"..5", "1.2A", "1E", "1.5DD2", "1+2+3", "9E99", "4.E38"};
  test::TempDir dir;
  Rng rng(6103);
  RecordMaker maker(rng, styles[0]);
  for (const Case &c : cases) {
    const std::vector<ItemList> lists = {item_list(c.items), item_list(c.mispaired)};
    const RecordPlan &plan = c.format->plan;
    const auto records = [&](const std::string &fourth) {
      std::string bytes;
      for (int k = 0; k < 3; ++k) bytes += maker.line(plan) + "\r\n";
      return bytes + fourth + "\r\n" + maker.line(plan) + "\r\n";
    };
    const auto expect_failure = [&](const std::vector<int> &choices, const std::string &bytes,
                                    const std::string &context) {
      Outcome walk;
      if (!reads_agree(bytes, Source::file, *c.format, lists, choices, context, &walk))
        return false;
      EXPECT_EQ(walk.status, 1) << context << ": the fault was meant to end the run";
      return true;
    };
    for (int f = 0; f < plan.count; ++f) {
      const PlanField &field = plan.fields[f];
      if (field.kind != FormatKind::real) continue;
      for (const char *fault : faults) {
        const int n = static_cast<int>(std::strlen(fault));
        if (n > field.width) continue;
        std::string bad = maker.line(plan);
        if (static_cast<int>(bad.size()) < field.offset + field.width)
          bad.resize(static_cast<size_t>(field.offset + field.width), ' ');
        bad.replace(static_cast<size_t>(field.offset), static_cast<size_t>(field.width),
                    std::string(static_cast<size_t>(field.width - n), ' ') + fault);
        const std::string context = std::string(c.format->notation) + ", field " +
                                    std::to_string(f + 1) + " holding " + fault;
        if (!expect_failure(std::vector<int>(5, 0), records(bad), context)) return;
      }
    }
    const std::string context = std::string(c.format->notation) + " read into " + c.mispaired;
    if (!expect_failure({0, 0, 0, 1, 0}, records(maker.line(plan)), context)) return;
  }
}

// A bad number in a record that runs past the buffer's end, with the buffer's end before, inside
// and after the bad field: the record is read whole wherever it ends, and the report names the
// same line and columns as the walk's.
TEST(RecordPlanReadFaults, BadFieldsAcrossTheBufferEndReportAlike) {
  const Format *const formats_used[] = {&formats::atom_line, &formats::atom_record};
  test::TempDir dir;
  Rng rng(6500);
  RecordMaker maker(rng, styles[0]);
  for (const Format *format : formats_used) {
    const RecordPlan &plan = format->plan;
    const std::vector<ItemList> lists = {
        item_list(format == &formats::atom_line ? "c5 c8 r3" : "c4 r6")};
    for (int f = 0; f < plan.count; ++f) {
      const PlanField &field = plan.fields[f];
      if (field.kind != FormatKind::real) continue;
      std::string bad = maker.line(plan);
      if (static_cast<int>(bad.size()) < field.offset + field.width)
        bad.resize(static_cast<size_t>(field.offset + field.width), ' ');
      bad.replace(static_cast<size_t>(field.offset), static_cast<size_t>(field.width),
                  std::string(static_cast<size_t>(field.width - 3), ' ') + "1.A");
      for (int cut = 1; cut < static_cast<int>(bad.size()) + 2; ++cut) {
        // A record whose passed-over tail puts the buffer's end `cut` bytes into the next one.
        std::string lead = maker.line(plan);
        lead.resize(static_cast<size_t>(text_buffer_size - cut - 2), '_');
        const std::string bytes = lead + "\r\n" + bad + "\r\n" + maker.line(plan) + "\r\n";
        const std::string context = std::string(format->notation) + ", field " +
                                    std::to_string(f + 1) + " bad, the buffer's end " +
                                    std::to_string(cut) + " bytes into its record";
        Outcome walk;
        if (!reads_agree(bytes, Source::file, *format, lists, {0, 0, 0, 0}, context, &walk)) return;
        EXPECT_EQ(walk.status, 1) << context << ": the fault was meant to end the run";
        EXPECT_NE(walk.errors.find("line 2"), std::string::npos) << context << ": " << walk.errors;
      }
    }
  }
}

// Many numbers under each descriptor: the plan's routines for a field against the walk's.
TEST(RecordPlanNumericFields, ReadAsByTheWalk) {
  test::TempDir dir;
  Rng rng(6100);
  RecordMaker maker(rng, styles[0]);
  const std::vector<ItemList> lists = {item_list("r4")};
  for (const Format *format : one_descriptor_formats) {
    const PlanField &field = format->plan.fields[0];
    std::string bytes;
    for (int r = 0; r < 1500; ++r) {
      for (int f = 0; f < 4; ++f) bytes += maker.number(field.width, field.decimals);
      bytes += r % 2 ? "\n" : "\r\n";
    }
    Outcome walk;
    if (!reads_agree(bytes, Source::file, *format, lists, std::vector<int>(1501, 0),
                     format->notation, &walk))
      return;
    EXPECT_EQ(walk.status, 0) << format->notation << ": every number was meant to be read";
  }
}

// ---- Writes -------------------------------------------------------------------------------

struct WriteStatement {
  const Format *format = nullptr;
  ItemList list;
  std::vector<std::string> texts;
  std::vector<std::vector<float>> arrays;
  std::vector<int32_t> integers;

  std::vector<Item> items() const {
    std::vector<Item> out;
    size_t t = 0;
    size_t a = 0;
    size_t i = 0;
    for (const ItemForm &s : list) {
      if (s.kind == ItemKind::characters)
        out.push_back(chars(texts[t++].data(), s.count));
      else if (s.kind == ItemKind::real)
        out.push_back(reals(arrays[a++].data(), s.count));
      else
        out.push_back(integer(integers[i++]));
    }
    return out;
  }

  std::string describe() const {
    std::string s = format->notation;
    size_t t = 0;
    size_t a = 0;
    size_t i = 0;
    for (const ItemForm &form : list) {
      if (form.kind == ItemKind::characters) {
        s.append(" [").append(shown(texts[t++])).append("]");
      } else if (form.kind == ItemKind::real) {
        s += " {";
        for (const float v : arrays[a++]) s.append(" ").append(bits_of(v));
        s += " }";
      } else {
        s.append(" ").append(std::to_string(integers[i++]));
      }
    }
    return s;
  }
};

class ValueMaker {
public:
  explicit ValueMaker(Rng &rng) : rng_(rng) {}

  float real() {
    const float sign = chance(rng_, 0.4) ? -1.0f : 1.0f;
    const double unit = static_cast<double>(rng_() >> 11) * 0x1p-53; // [0, 1)
    switch (below(rng_, 16)) {
    case 0: // anything: NaN, infinities and every magnitude
      return std::bit_cast<float>(static_cast<uint32_t>(rng_()));
    case 1:
      return 0.0f;
    case 2:
      return -0.0f;
    case 3: // below the normal range
      return std::bit_cast<float>(static_cast<uint32_t>(rng_() & 0x807FFFFF));
    case 4: {
      const float extremes[] = {
          std::numeric_limits<float>::infinity(),  -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
          std::numeric_limits<float>::lowest(),    std::numeric_limits<float>::min()};
      return extremes[below(rng_, std::size(extremes))];
    }
    case 5: { // half way between two last places of a field, and the reals next to it
      const int d = between(rng_, 0, 10);
      float v = static_cast<float>((between(rng_, 0, 99999) + 0.5) / std::pow(10.0, d));
      for (int k = between(rng_, -2, 2); k != 0; k += k < 0 ? 1 : -1)
        v = std::nextafter(v, k < 0 ? 0.0f : std::numeric_limits<float>::infinity());
      return sign * v;
    }
    case 6: // small enough to round to zero or to the last place
      return sign * static_cast<float>(between(rng_, 1, 9) * std::pow(10.0, -between(rng_, 5, 12)));
    case 7: // too large for most fields: asterisks
      return sign * static_cast<float>((1 + 9 * unit) * std::pow(10.0, between(rng_, 5, 38)));
    case 8:
      return static_cast<float>(between(rng_, -100000, 100000));
    case 9: { // powers of ten and their neighbours: where a field's width runs out
      float v = static_cast<float>(std::pow(10.0, between(rng_, -8, 12)));
      if (chance(rng_, 0.7))
        v = std::nextafter(v, chance(rng_, 0.5) ? 0.0f : std::numeric_limits<float>::infinity());
      return sign * v;
    }
    default:
      return sign * static_cast<float>((1 + 9 * unit) * std::pow(10.0, between(rng_, -12, 12)));
    }
  }

  int32_t integer() {
    switch (below(rng_, 6)) {
    case 0:
      return between(rng_, 0, 9);
    case 1:
      return between(rng_, -9, 99);
    case 2:
      return static_cast<int32_t>(static_cast<uint32_t>(rng_()));
    case 3: {
      const int32_t edges[] = {std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max(), 0, -1};
      return edges[below(rng_, std::size(edges))];
    }
    case 4: {
      const int32_t p = static_cast<int32_t>(std::pow(10.0, between(rng_, 0, 9)));
      return (chance(rng_, 0.5) ? -p : p) + between(rng_, -1, 1);
    }
    default:
      return between(rng_, -999, 9999);
    }
  }

  std::string text(int length) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,-";
    const bool any_byte = chance(rng_, 0.1);
    std::string s;
    for (int i = 0; i < length; ++i)
      s += any_byte ? static_cast<char>(below(rng_, 256))
                    : alphabet[below(rng_, sizeof alphabet - 1)];
    return s;
  }

  WriteStatement statement(const Format &format, const ItemList &list) {
    WriteStatement s;
    s.format = &format;
    s.list = list;
    for (const ItemForm &form : list) {
      if (form.kind == ItemKind::characters) {
        s.texts.push_back(text(form.count));
      } else if (form.kind == ItemKind::real) {
        std::vector<float> a;
        for (int e = 0; e < form.count; ++e) a.push_back(real());
        s.arrays.push_back(a);
      } else {
        s.integers.push_back(integer());
      }
    }
    return s;
  }

private:
  Rng &rng_;
};

Outcome run_writes(bool walk_only, const std::vector<WriteStatement> &statements, size_t count) {
  remove_files({"target"});
  Outcome o = run_one(walk_only, [&](Outcome &) {
    test::attach_file(7, "target");
    for (size_t k = 0; k < count; ++k) {
      const std::vector<Item> items = statements[k].items();
      write_record(7, *statements[k].format, items.data(), static_cast<int>(items.size()));
    }
  });
  o.file = test::read_file("target");
  return o;
}

bool same_writes(const Outcome &plan, const Outcome &walk) {
  return plan.file == walk.file && run_difference(plan, walk).empty();
}

// Writes the statements by plan and by walk; on a difference, finds the first statement that
// makes one and reports it under `context`. True when there is none.
bool writes_agree(const std::vector<WriteStatement> &statements, const std::string &context) {
  const Outcome plan = run_writes(false, statements, statements.size());
  const Outcome walk = run_writes(true, statements, statements.size());
  if (same_writes(plan, walk)) return true;
  // The files of fewer statements are prefixes: the shortest run that differs ends with the
  // statement to blame.
  size_t agree = 0;
  size_t differ = statements.size();
  while (differ - agree > 1) {
    const size_t mid = (agree + differ) / 2;
    if (same_writes(run_writes(false, statements, mid), run_writes(true, statements, mid)))
      agree = mid;
    else
      differ = mid;
  }
  const Outcome p = run_writes(false, statements, differ);
  const Outcome w = run_writes(true, statements, differ);
  size_t at = 0;
  while (at < p.file.size() && at < w.file.size() && p.file[at] == w.file[at]) ++at;
  const size_t from = at < 200 ? 0 : at - 200;
  ADD_FAILURE() << context << "\nstatement " << differ - 1 << ": "
                << statements[differ - 1].describe() << "\nfirst different byte at " << at
                << "\n  by plan: " << shown(p.file.substr(from, at - from + 80))
                << "\n  by walk: " << shown(w.file.substr(from, at - from + 80)) << "\n"
                << run_difference(p, w);
  return false;
}

struct WriteCase {
  const char *name;
  const Format *format;
  std::vector<Choice> choices;
};

const WriteCase write_cases[] = {
    {"AtomRecord",
     &formats::atom_record,
     {{"c4 r6", 600},
      {"c4 r3", 100},
      {"c4 r7", 100},
      {"c0 r6", 50},
      {"c9 r6", 100},
      {"i r6", 50},
      {"r1 r6", 50},
      {"c4 r6 c4 r6", 50},
      {"", 30}}},
    {"CellRecord",
     &formats::cell_record,
     {{"r6", 600}, {"r3 r3", 100}, {"r2", 100}, {"r13", 100}, {"r0", 30}, {"c4", 1}, {"i", 1}}},
    {"CentringRecord",
     &formats::centring_record,
     {{"r3", 600}, {"r1", 100}, {"r4", 100}, {"r3 r3", 100}}},
    {"HeaderRecord",
     &formats::header_record,
     {{"r1 i i i i i r1 i i i i", 600},
      {"r1 i i", 100},
      {"r1 i i i i i r1 i i i i r1", 100},
      {"r1 i i i i i r1 i i i", 100},
      {"r1 r1", 1}}},
    {"TitleRecord",
     &formats::title_record,
     {{"c80", 600},
      {"c20", 100},
      {"c100", 100},
      {"c0", 50},
      {"c80 c80", 100},
      {"i", 50},
      {"r1", 50}}},
    {"TabbedReals",
     &tabbed_reals,
     {{"r1 c3 r2", 600}, {"r1 c3 r3", 100}, {"r1 c0 r1", 100}, {"r1 i r2", 100}, {"r1", 50}}},
    {"NestedGroups",
     &nested_groups,
     {{"c2 r1 c2 r1 r1 c1 c1 r1 c1 c1", 600},
      {"c2 r1 c2 r1 r1 c1 c1 r1 c1 c1 r1 c1 c1", 100},
      {"c1 r1 c3", 100}}},
    {"WideAndNarrowA",
     &wide_and_narrow_a,
     {{"c132 c1 c3", 600}, {"c140 c1 c3 c2", 100}, {"c5 c1", 100}}},
    {"IntegersAndReals",
     &integers_and_reals,
     {{"i i r2 i", 600}, {"i i r1", 100}, {"i i r2 i i", 100}}},
    {"SixteenFields", &sixteen_fields, {{"r16", 600}, {"r17", 100}, {"r5", 100}}},
    {"LongRecord", &long_record, {{"c132 c132 r1", 600}, {"c20 c200", 100}, {"c1 c1 r2", 100}}},
};

void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }

class RecordPlanWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RecordPlanWrite, RandomRecordsWriteAsByTheWalk) {
  const WriteCase &c = GetParam();
  test::TempDir dir;
  const std::vector<ItemList> lists = lists_of(c.choices);
  const uint64_t seed = seed_of(c.name);
  Rng rng(seed);
  ValueMaker values(rng);
  for (int file = 0; file < 6; ++file) {
    std::vector<WriteStatement> statements;
    for (int k = between(rng, 150, 300); k > 0; --k)
      statements.push_back(
          values.statement(*c.format, lists[static_cast<size_t>(pick(rng, c.choices))]));
    const std::string context =
        std::string(c.name) + ", seed " + std::to_string(seed) + ", file " + std::to_string(file);
    if (!writes_agree(statements, context)) return;
  }
}

INSTANTIATE_TEST_SUITE_P(RecordPlan, RecordPlanWrite, ::testing::ValuesIn(write_cases),
                         [](const ::testing::TestParamInfo<WriteCase> &info) {
                           return std::string(info.param.name);
                         });

// Every place of the buffer's end inside a written record and its CR LF, in one file: before
// each record, one of the walk's own (A) puts it there. The buffer is written out whenever it
// is full, at multiples of its size.
TEST(RecordPlanWriteAtTheBufferEnd, EveryPlaceOfTheBufferEndInARecord) {
  struct Case {
    const Format *format;
    const char *items;
  };
  const Case cases[] = {{&formats::atom_record, "c4 r6"},
                        {&formats::header_record, "r1 i i i i i r1 i i i i"},
                        {&formats::cell_record, "r6"},
                        {&wide_and_narrow_a, "c132 c1 c3"},
                        {&long_record, "c132 c132 r1"}};
  test::TempDir dir;
  Rng rng(2048);
  ValueMaker values(rng);
  for (const Case &c : cases) {
    const RecordPlan &plan = c.format->plan;
    const ItemList list = item_list(c.items);
    const int length = plan.fields[plan.count - 1].offset + plan.fields[plan.count - 1].width + 2;
    std::vector<WriteStatement> statements;
    size_t written = 0;
    for (int into = -2; into <= length + 2; ++into) {
      size_t start = (written / text_buffer_size + 1) * text_buffer_size - into;
      while (start < written + 2) start += text_buffer_size;
      const int lead = static_cast<int>(start - written) - 2;
      statements.push_back(values.statement(formats::reply, {{ItemKind::characters, lead}}));
      statements.push_back(values.statement(*c.format, list));
      written = start + static_cast<size_t>(length);
    }
    if (!writes_agree(statements, c.format->notation)) return;
    EXPECT_EQ(run_writes(true, statements, statements.size()).file.size(), written)
        << c.format->notation << ": the records were meant to be where they were put";
  }
}

// Items that fail their pairing among records the plan writes: the records before them are in
// the file, and the report is the same.
TEST(RecordPlanWriteFaults, PairingsReportAlike) {
  struct Case {
    const Format *format;
    const char *items;
    const char *mispaired;
  };
  const Case cases[] = {{&formats::cell_record, "r6", "r2 c4"},
                        {&formats::cell_record, "r6", "i"},
                        {&formats::header_record, "r1 i i i i i r1 i i i i", "r1 r1"},
                        {&formats::atom_record, "c4 r6", "c4 c4"},
                        {&formats::centring_record, "r3", "r2 i"},
                        {&integers_and_reals, "i i r2 i", "i r1"}};
  test::TempDir dir;
  Rng rng(6205);
  ValueMaker values(rng);
  for (const Case &c : cases) {
    std::vector<WriteStatement> statements;
    for (int k = 0; k < 20; ++k)
      statements.push_back(values.statement(*c.format, item_list(c.items)));
    statements.push_back(values.statement(*c.format, item_list(c.mispaired)));
    statements.push_back(values.statement(*c.format, item_list(c.items)));
    const std::string context = std::string(c.format->notation) + " written from " + c.mispaired;
    if (!writes_agree(statements, context)) return;
    const Outcome walk = run_writes(true, statements, statements.size());
    EXPECT_EQ(walk.status, 1) << context << ": the pairing was meant to fail";
  }
}

// A plan notes a field written as asterisks by what its descriptor's short way says, never by
// looking at the field: the answer must be the field's, for the values at each way's edges.
TEST(RecordPlanNumericFields, ShortWaysSayWhenTheFieldIsAsterisks) {
  const float edges[] = {0.f,
                         -0.f,
                         .5f,
                         -.5f,
                         .999996f,
                         -.000004f,
                         -.001f,
                         .9999949f,
                         .99999f,
                         1.f,
                         -1.f,
                         9.999999f,
                         10.f,
                         99.99999f,
                         999.9999f,
                         1000.f,
                         -100.f,
                         99999.99f,
                         1e5f,
                         1e7f,
                         -1e30f,
                         3.4e38f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
  Rng rng(6102);
  for (const CompiledField &c : compiled_fields) {
    std::vector<float> values(std::begin(edges), std::end(edges));
    // Any real at all, and reals of the magnitudes where the fields fill up.
    for (int i = 0; i < 1000; ++i) {
      values.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));
      values.push_back(static_cast<float>(between(rng, -2000000, 2000000)) / 1000.f);
    }
    for (float x : values) {
      char out[32];
      const bool said = c.edit(x, out);
      EXPECT_EQ(said, out[0] == '*') << "F" << c.width << "." << c.decimals << " of " << x << ": "
                                     << std::string(out, static_cast<size_t>(c.width));
    }
  }
}

TEST(RecordPlanNumericFields, WrittenAsByTheWalk) {
  test::TempDir dir;
  Rng rng(6101);
  ValueMaker values(rng);
  for (const Format *format : one_descriptor_formats) {
    std::vector<WriteStatement> statements;
    for (int r = 0; r < 1500; ++r) statements.push_back(values.statement(*format, item_list("r4")));
    if (!writes_agree(statements, format->notation)) return;
  }
}

} // namespace
} // namespace rux
