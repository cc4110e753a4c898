// tov2cif's -o onto another file system than the target's and the current directory's: the CIF
// is put in place through a temporary name beside the output, never one that a rename could not
// move across; also through a link whose file lies on the other file system. Skipped where no
// second file system can be written.
#include "support/files.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using rux::test::read_file;

const std::string example = std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.TOV.expected";

rux::test::RunOutcome tov2cif(const fs::path &dir, std::vector<std::string> arguments) {
  rux::test::BinaryRun run;
  run.program = TOV2CIF_BINARY;
  run.directory = dir.string();
  run.arguments = std::move(arguments);
  return rux::test::run_binary(run);
}

dev_t device_of(const fs::path &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// A writable folder on a file system other than that of `here`; empty when there is none.
fs::path folder_elsewhere(const fs::path &here) {
  for (const char *candidate : {"/dev/shm", "/run/shm", "/run/user", "/run", "/var/tmp", "/tmp"}) {
    std::error_code e;
    if (!fs::is_directory(candidate, e) || device_of(candidate) == device_of(here)) continue;
    std::string templ = std::string(candidate) + "/tov2cif-elsewhere.XXXXXX";
    if (mkdtemp(templ.data()) != nullptr) return templ;
  }
  return {};
}

std::vector<std::string> names_in(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Tov2cifOutput, OntoAnotherFileSystem) {
  rux::test::ScratchFolder dir("tov2cif-here");
  const fs::path elsewhere = folder_elsewhere(dir.path());
  if (elsewhere.empty()) GTEST_SKIP() << "no second file system to write the output onto";
  fs::copy_file(example, dir.path() / "QUARZ.TOV");
  const rux::test::RunOutcome to_stdout = tov2cif(dir.path(), {"QUARZ.TOV"});
  ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;

  // A new file, then the same name again (replaced), then a link here to a file there.
  const std::string out = (elsewhere / "quartz.cif").string();
  for (int round = 0; round < 2; ++round) {
    const rux::test::RunOutcome r = tov2cif(dir.path(), {"-o", out, "QUARZ.TOV"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(out), to_stdout.out) << "round " << round;
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"quartz.cif"});
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"QUARZ.TOV"});
  }
  rux::test::write_file(out, "older\n");
  fs::create_symlink(out, dir.path() / "link.cif");
  const rux::test::RunOutcome r = tov2cif(dir.path(), {"-o", "link.cif", "QUARZ.TOV"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.cif"));
  EXPECT_EQ(read_file(out), to_stdout.out);
  EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{"quartz.cif"});
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"QUARZ.TOV", "link.cif"}));
  fs::remove_all(elsewhere);
}

} // namespace
