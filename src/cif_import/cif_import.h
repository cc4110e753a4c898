// The importer's judging of one CIF, without files, folders or the run's report: what each data
// block gives (a structure file's text, a refusal or a note) and the lines cif2rux says of it.
// Plain C++ and the standard library only, for callers that know nothing of gemmi.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cif2rux {

struct RunMemo;

// What a run keeps from file to file (parsed operations, read lists, reductions, checked
// sections), so that the many files that list the same groups are judged fast. It changes every
// verdict's speed, never its content. One memo serves one thread: give each thread its own.
class JudgingMemo {
public:
  JudgingMemo();
  ~JudgingMemo();
  JudgingMemo(JudgingMemo &&) noexcept;
  JudgingMemo &operator=(JudgingMemo &&) noexcept;
  RunMemo &tables() { return *tables_; }
  // For the tests: every check of the verdicts made the plain way, in full, and no checked
  // result taken from the memo. The verdicts are the same; only slower.
  void check_in_full();

private:
  std::unique_ptr<RunMemo> tables_;
};

// One data block that holds a cell or fractional coordinates (blocks of neither, as publication
// or global blocks, get no verdict).
struct BlockVerdict {
  enum class Kind { structure, refused, passed_over };
  std::string name; // the data block's name as the CIF gives it
  size_t index = 0; // its place among the file's data blocks
  Kind kind = Kind::passed_over;
  std::string structure_text;        // structure: the structure file's bytes (.RUX)
  std::string message;               // refused: the refusal line; passed_over: the note line
  std::vector<std::string> warnings; // the warning lines, said before the refusal
  // structure: what cif2rux's line on standard output says of the file.
  int sites = 0;
  char centre_mark = 0;    // 'C' or 'N'
  char lattice_letter = 0; // 'P', 'A', 'B', 'C', 'I', 'F' or 'R'
  int symmetry_lines = 0;
};

struct CifVerdict {
  enum class Fault { none, cannot_read, not_cif };
  Fault fault = Fault::none;
  std::string fault_line;           // the line said of a fault ("FILE[:LINE]: reason")
  bool holds_structure = false;     // a block has atom sites
  std::string note_line;            // no fault and no structure: the note that passes the file over
  std::vector<BlockVerdict> blocks; // in the file's order
};

// Every line above is cif2rux's own text, byte for byte, without the line end: "FILE[:LINE]:
// block NAME: reason" (a warning's reason begins with "warning: ", a note's with "note: "),
// FILE being `display`.

// The most bytes of one CIF (a .gz once inflated) that are judged: 256 MiB.
inline constexpr size_t largest_cif = size_t{256} << 20;

// Judges the CIF `bytes` (a byte order mark at the start skipped; CR, LF and CR LF all end a
// line), `display` naming it in the lines, `origin_choice` (0, or 1 or 2 as --origin-choice
// gives it) for H-M symbols with two origins that say neither. `memo`, when given, is the
// calling thread's own and is used and filled; without it nothing is kept. Keeps nothing
// between calls otherwise and may be called from several threads at once.
CifVerdict judge_cif(std::string_view bytes, const std::string &display, int origin_choice,
                     JudgingMemo *memo = nullptr);

} // namespace cif2rux
