// cif2rux.exe's placing where another program holds the file: a replacement that the system
// refuses (the file open without shared deletion) refuses the block with the system's reason and
// leaves the held file and no temporary file.
#include "support/files.h"
#include "support/run_binary.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(PlacingOnWindows, AReplacementTheSystemRefusesIsSaidWithItsReason) {
  rux::test::ScratchFolder dir;
  const fs::path work = dir.path();
  fs::copy(fs::path(RUX_SOURCE_DIR) / "tests/cif2rux/cases/existing-file/in/good.cif",
           work / "good.cif");
  rux::test::write_file(work / "good.RUX", "old\n");
  // Held as a program holds a file it shares with nobody.
  const HANDLE held = CreateFileW((work / "good.RUX").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.directory = rux::test::utf8(work);
  run.arguments = {"-f", "good.cif"};
  const rux::test::RunOutcome r = rux::test::run_binary(run);
  CloseHandle(held);
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  // The reason is the system's: in wine's words here, Windows' own there.
  EXPECT_EQ(r.err.rfind("good.cif: block good: cannot write good.RUX: ", 0), 0u) << r.err;
  EXPECT_EQ(rux::test::read_file(work / "good.RUX"), "old\n");
  int files = 0;
  for (const auto &e : fs::directory_iterator(work)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2) << "a temporary file is left";
}

} // namespace
