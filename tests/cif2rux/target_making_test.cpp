// The target of a structure file made in memory, and a block whose conversion fails: the
// conversion's own status, target and words (rux2tov's case folders, tests/cases/), each failing
// block refused with its own message after its line, its structure file and its target as far
// as the run got left in place.
#include "cif2rux/importer.h"
#include "cif_import/target_making.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace cif2rux {
namespace {

const fs::path rux_cases = fs::path(RUX_SOURCE_DIR) / "tests" / "cases";

struct Row {
  const char *folder; // of tests/cases, its structure file QUARZ.RUX
  int status;
  const char *said; // what the refusal quotes, the console's lines joined into one
};

const Row rows[] = {
    {"quarz", 0, ""},
    {"lattice_letter_bad", 2, "FALSCHES ZENTRIERSYMBOL"},
    {"atoms_imbalanced", 2, "ATOM PARAMETER LINES ARE IMBALANCED"},
    {"missing_title", 2,
     "vorzeitiges Fileende (beim Suchen nach TITLE ). Stop - Program terminated."},
    {"deviations_as_asterisks", 3,
     "values that did not fit their fields, written as asterisks: 2 (the first in record 4, "
     "columns 61-66)"},
    {"cell_too_wide", 3,
     "values that did not fit their fields, written as asterisks: 2 (the first in record 3, "
     "columns 1-10)"},
    {"malformed_cell_number", 1,
     "run-time error F6103: READ(QUARZ.RUX) - invalid number (line 4, columns 11-20)"},
};

std::string structure_of(const Row &row) {
  return rux::test::read_file((rux_cases / row.folder / "in" / "QUARZ.RUX").string());
}

TEST(TargetMaking, GivesTheConversionsStatusTargetAndWords) {
  for (const Row &row : rows) {
    const TargetRun run = make_target(structure_of(row), "QUARZ");
    EXPECT_EQ(run.status, row.status) << row.folder;
    EXPECT_EQ(run.target,
              rux::test::read_file((rux_cases / row.folder / "expect" / "QUARZ.TOV").string()))
        << row.folder;
    EXPECT_EQ(run.said, row.said) << row.folder;
  }
}

// The block of a row, found in x.cif, with its line as the importer would give it.
BlockJob job_of(const Row &row) {
  BlockJob job;
  job.name = row.folder;
  job.structure_text = structure_of(row);
  job.display = "x.cif";
  job.block_name = row.folder;
  job.line = "the block's line";
  return job;
}

// Each row a block of its own in one output folder, named after its row.
TEST(TargetMaking, AFailedConversionRefusesItsBlockAfterItsLine) {
  rux::test::ScratchFolder s;
  Options options;
  options.directory = s.path().string();
  options.targets = true;
  for (const Row &row : rows) {
    const BlockJob job = job_of(row);
    const BlockOutcome made = make_block(job, options);
    const std::string target = options.directory + "/" + row.folder + ".TOV"; // as it is named
    ASSERT_FALSE(made.lines.empty()) << row.folder;
    EXPECT_EQ(made.lines[0].kind, LineKind::written) << row.folder;
    EXPECT_TRUE(made.written) << row.folder;
    EXPECT_EQ(made.target_made, row.status == 0) << row.folder;
    EXPECT_EQ(made.placed.size(), 2u) << row.folder;
    EXPECT_EQ(rux::test::read_file(target), make_target(job.structure_text, job.name).target)
        << row.folder;
    if (row.status == 0) {
      EXPECT_EQ(made.lines.size(), 1u);
      EXPECT_EQ(made.lines[0].text, "the block's line -> " + target);
      continue;
    }
    ASSERT_EQ(made.lines.size(), 2u) << row.folder;
    EXPECT_EQ(made.lines[0].text, "the block's line") << row.folder;
    EXPECT_EQ(made.lines[1].kind, LineKind::refused) << row.folder;
    const std::string refusal = "x.cif: block " + std::string(row.folder) + ": " + target +
                                ": the conversion ended with status " + std::to_string(row.status) +
                                ": " + make_target(job.structure_text, job.name).said;
    EXPECT_EQ(made.lines[1].text, refusal) << row.folder;
  }
}

// Again with -n over what the first run left: each structure file and target is kept (the
// target as far as the failed run got), and a failed conversion still refuses its block with the
// conversion's own words, as the first run did.
TEST(TargetMaking, WithNoClobberAFailedConversionKeepsItsWordsInTheRefusal) {
  rux::test::ScratchFolder s;
  Options options;
  options.directory = s.path().string();
  options.targets = true;
  for (const bool again : {false, true}) {
    options.keep_same = again;
    for (const Row &row : rows) {
      const BlockJob job = job_of(row);
      const BlockOutcome made = make_block(job, options);
      if (!again) continue;
      EXPECT_EQ(made.kept, 2) << row.folder;
      EXPECT_FALSE(made.written) << row.folder;
      if (row.status == 0) {
        EXPECT_TRUE(made.lines.empty()) << row.folder;
        continue;
      }
      // Named as cif2rux names an output: the folder, "/" and the name, on either system.
      const std::string target = options.directory + "/" + row.folder + ".TOV";
      ASSERT_EQ(made.lines.size(), 1u) << row.folder;
      EXPECT_EQ(made.lines[0].kind, LineKind::refused) << row.folder;
      EXPECT_EQ(made.lines[0].text, "x.cif: block " + std::string(row.folder) + ": " + target +
                                        ": the conversion ended with status " +
                                        std::to_string(row.status) + ": " +
                                        make_target(job.structure_text, job.name).said)
          << row.folder;
    }
  }
}

} // namespace
} // namespace cif2rux
