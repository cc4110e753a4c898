// judge_cif against the binary: every CIF that a fixture folder names as a file argument, judged
// in-process, gives the lines that cif2rux says of it and the structure files it writes; judged
// from several threads at once (each with its own memo), the same verdicts.
#include "cif_import/file_reading.h"

#include "support/files.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace cif2rux {
namespace {

const fs::path cases_root = fs::path(RUX_SOURCE_DIR) / "tests" / "cif2rux" / "cases";

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One CIF of a fixture folder, with the origin choice its arguments give.
struct FixtureCif {
  fs::path path;
  std::string name; // as the folder's arguments name it
  int origin_choice;
};

std::vector<FixtureCif> fixture_cifs() {
  std::vector<FixtureCif> cifs;
  for (const auto &e : fs::directory_iterator(cases_root)) {
    if (!e.is_directory() || !fs::exists(e.path() / "args")) continue;
    if (std::stoi(rux::test::read_file(e.path() / "status")) == 2) continue; // usage errors
    const std::vector<std::string> args = lines_of(rux::test::read_file(e.path() / "args"));
    int origin_choice = 0;
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == "--origin-choice") origin_choice = std::stoi(args[i + 1]);
    for (const std::string &a : args)
      if (fs::is_regular_file(e.path() / "in" / a))
        cifs.push_back({e.path() / "in" / a, a, origin_choice});
  }
  std::sort(cifs.begin(), cifs.end(), [](const auto &a, const auto &b) { return a.path < b.path; });
  return cifs;
}

// What cif2rux says of a verdict on standard error, in its order.
std::vector<std::string> said(const CifVerdict &v) {
  if (v.fault != CifVerdict::Fault::none) return {v.fault_line};
  if (!v.holds_structure) return {v.note_line};
  std::vector<std::string> lines;
  for (const BlockVerdict &b : v.blocks) {
    lines.insert(lines.end(), b.warnings.begin(), b.warnings.end());
    if (b.kind != BlockVerdict::Kind::structure) lines.push_back(b.message);
  }
  return lines;
}

TEST(JudgeCif, GivesWhatTheBinarySaysAndWrites) {
  const std::vector<FixtureCif> cifs = fixture_cifs();
  ASSERT_GT(cifs.size(), 50u);
  for (const FixtureCif &cif : cifs) {
    SCOPED_TRACE(cif.path.string());
    rux::test::ScratchFolder s;
    fs::create_directories((s.path() / cif.name).parent_path());
    fs::copy_file(cif.path, s.path() / cif.name);
    rux::test::BinaryRun run;
    run.program = CIF2RUX_BINARY;
    run.directory = s.path().string();
    if (cif.origin_choice != 0)
      run.arguments = {"--origin-choice", std::to_string(cif.origin_choice)};
    run.arguments.push_back("--");
    run.arguments.push_back(cif.name);
    const rux::test::RunOutcome r = rux::test::run_binary(run);

    const CifVerdict v = judge_cif_file((s.path() / cif.name).string(), cif.origin_choice);
    // The binary names the file as its argument: the verdict's lines with the path cut to it.
    const std::string full = (s.path() / cif.name).string();
    std::vector<std::string> expected = lines_of(r.err);
    ASSERT_FALSE(expected.empty());
    expected.pop_back(); // the summary
    std::vector<std::string> got = said(v);
    for (std::string &line : got)
      if (line.compare(0, full.size(), full) == 0) line.replace(0, full.size(), cif.name);
    EXPECT_EQ(got, expected);

    // The structure files, in the blocks' order, as the lines on standard output name them.
    std::vector<std::string> texts;
    for (const BlockVerdict &b : v.blocks)
      if (b.kind == BlockVerdict::Kind::structure) texts.push_back(b.structure_text);
    const std::vector<std::string> written = lines_of(r.out);
    ASSERT_EQ(written.size(), texts.size());
    for (size_t i = 0; i < written.size(); ++i)
      EXPECT_EQ(
          rux::test::read_file(s.path() / written[i].substr(0, written[i].find(".RUX: ") + 4)),
          texts[i])
          << written[i];
  }
}

// Each thread with its own memo, all at once, every CIF twice (the second time through what the
// memo kept): the verdicts of one thread alone.
TEST(JudgeCif, ThreadsWithMemosOfTheirOwnGiveTheSameVerdicts) {
  const std::vector<FixtureCif> cifs = fixture_cifs();
  auto verdicts = [&](JudgingMemo *memo) {
    std::vector<std::string> all;
    for (int round = 0; round < 2; ++round)
      for (const FixtureCif &cif : cifs) {
        const CifVerdict v = judge_cif_file(cif.path.string(), cif.origin_choice, memo);
        for (const std::string &line : said(v)) all.push_back(line);
        for (const BlockVerdict &b : v.blocks) all.push_back(b.structure_text);
      }
    return all;
  };
  const std::vector<std::string> alone = verdicts(nullptr);
  constexpr int threads = 4;
  std::vector<std::vector<std::string>> results(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      JudgingMemo memo;
      results[t] = verdicts(&memo);
    });
  for (std::thread &t : running) t.join();
  for (const auto &r : results) EXPECT_EQ(r, alone);
}

// The quick checks (fields far inside their bounds, sections and symbol checks kept in the memo)
// against the full ones, every CIF twice: the same verdicts.
TEST(JudgeCif, QuickChecksGiveTheFullChecksVerdicts) {
  const std::vector<FixtureCif> cifs = fixture_cifs();
  JudgingMemo quick, full;
  full.check_in_full();
  for (int round = 0; round < 2; ++round)
    for (const FixtureCif &cif : cifs) {
      SCOPED_TRACE(cif.path.string());
      const CifVerdict q = judge_cif_file(cif.path.string(), cif.origin_choice, &quick);
      const CifVerdict f = judge_cif_file(cif.path.string(), cif.origin_choice, &full);
      EXPECT_EQ(said(q), said(f));
      ASSERT_EQ(q.blocks.size(), f.blocks.size());
      for (size_t b = 0; b < q.blocks.size(); ++b)
        EXPECT_EQ(q.blocks[b].structure_text, f.blocks[b].structure_text);
    }
}

// The bytes as given, not a file: a byte order mark and the three line ends give one verdict.
TEST(JudgeCif, ReadsLineEndsAndAByteOrderMarkAlike) {
  const std::string lf = "data_x\n_cell_length_a 3\n_cell_length_b 4\n_cell_length_c 5\n"
                         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                         "_symmetry_space_group_name_H-M 'P 1' # a comment\nloop_\n"
                         "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                         "_atom_site_fract_z\nM1 0.1 0.2 0.3\n# one more\nM2 0.3 0.2 0.1\n"
                         "data_y\n_cell_length_a 3\n_cell_length_b -4\n_cell_length_c 5\n"
                         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                         "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                         "_atom_site_fract_z\nM1 0.1 0.2 0.3\n";
  auto with_ends = [&](const char *end) {
    std::string text;
    for (char c : lf) text += c == '\n' ? std::string(end) : std::string(1, c);
    return text;
  };
  const CifVerdict plain = judge_cif(lf, "x.cif", 0);
  ASSERT_EQ(plain.blocks.size(), 2u);
  EXPECT_EQ(plain.blocks[0].sites, 2);
  EXPECT_EQ(plain.blocks[1].message.rfind("x.cif:19: block y: ", 0), 0u) << plain.blocks[1].message;
  for (const std::string &text : {with_ends("\r"), with_ends("\r\n"), "\xEF\xBB\xBF" + lf}) {
    const CifVerdict v = judge_cif(text, "x.cif", 0);
    ASSERT_EQ(v.blocks.size(), 2u);
    EXPECT_EQ(v.blocks[0].structure_text, plain.blocks[0].structure_text);
    EXPECT_EQ(v.blocks[0].warnings, plain.blocks[0].warnings);
    EXPECT_EQ(v.blocks[1].message, plain.blocks[1].message) << "the lines keep their numbers";
  }
}

// An item the structure file takes, given again with other values, refuses the block: the
// occupancy, which says which sites are partly occupied, as much as a coordinate.
TEST(JudgeCif, AnItemTheStructureTakesGivenAgainDiffering) {
  const std::string head = "data_x\n_cell_length_a 3\n_cell_length_b 4\n_cell_length_c 5\n"
                           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                           "_symmetry_space_group_name_H-M 'P 1'\n"
                           "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                           "_atom_site_fract_z\n_atom_site_occupancy\nM1 0.1 0.2 0.3 1\n"
                           "loop_\n_atom_site_occupancy\n";
  const CifVerdict same = judge_cif(head + "1\n", "x.cif", 0);
  ASSERT_EQ(same.blocks.size(), 1u);
  EXPECT_EQ(same.blocks[0].kind, BlockVerdict::Kind::structure) << same.blocks[0].message;
  EXPECT_EQ(same.blocks[0].warnings.size(), 1u);
  const CifVerdict other = judge_cif(head + "0.5\n", "x.cif", 0);
  ASSERT_EQ(other.blocks.size(), 1u);
  EXPECT_EQ(other.blocks[0].kind, BlockVerdict::Kind::refused);
  EXPECT_EQ(other.blocks[0].message,
            "x.cif:16: block x: tag _atom_site_occupancy appears twice, with different values");
}

// A text over the bound on a CIF's size is refused before it is parsed, as a file of that size.
TEST(JudgeCif, TextOverTheBoundIsRefused) {
  const std::string text(largest_cif + 1, '#');
  const CifVerdict v = judge_cif(text, "big.cif", 0);
  EXPECT_EQ(v.fault, CifVerdict::Fault::cannot_read);
  EXPECT_EQ(v.fault_line.rfind("big.cif: ", 0), 0u) << v.fault_line;
  EXPECT_TRUE(v.blocks.empty());
}

// A grammar fault on a line with a byte outside ASCII names the byte, the lowest and the highest
// of them alike.
TEST(JudgeCif, GrammarFaultsNameTheBytesOutsideAscii) {
  for (const char *byte : {"\x80", "\xFF"}) {
    const CifVerdict v =
        judge_cif(std::string("data_x\n_cell_length_a 3 ") + byte + "\n", "b.cif", 0);
    EXPECT_EQ(v.fault, CifVerdict::Fault::not_cif);
    char named[8];
    std::snprintf(named, sizeof named, "0x%02X", static_cast<unsigned char>(byte[0]));
    EXPECT_NE(v.fault_line.find(std::string("column 18 holds the byte ") + named),
              std::string::npos)
        << v.fault_line;
  }
}

} // namespace
} // namespace cif2rux
