// Where tov2cif's output goes when -o names what is no plain new file: a FIFO or a device is
// written through, not replaced by a file; a link keeps leading to the file that takes the CIF;
// the target read is never replaced by its own CIF; an endless input is refused at its bound.
#include "support/files.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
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

TEST(Tov2cifOutput, AFifoIsWrittenThroughAndStaysAFifo) {
  rux::test::ScratchFolder dir("tov2cif-output");
  const fs::path fifo = dir.path() / "out.cif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Its reader is there before the run; the CIF fits the FIFO's buffer, so nothing waits.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const rux::test::RunOutcome r = tov2cif(dir.path(), {"-o", fifo.string(), example});
  std::string read_back;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    read_back.append(buffer, static_cast<size_t>(n));
  close(fd);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(read_back.rfind("# tov2cif", 0), 0u);
  EXPECT_EQ(read_back, tov2cif(dir.path(), {example}).out);
}

// A link is followed hop by hop to the file that takes the CIF, made there when it does not exist
// yet; the links stay. A loop of links is refused with the system's reason, and left as it is.
TEST(Tov2cifOutput, ALinkKeepsLeadingToTheFileThatTakesTheCif) {
  const struct {
    const char *what;
    std::vector<std::pair<const char *, const char *>> links; // name, what it holds
    const char *file;                                         // "" for a loop
  } rows[] = {
      {"a link to a file", {{"link.cif", "real.cif"}}, "real.cif"},
      {"a link whose file does not exist yet", {{"link.cif", "new.cif"}}, "new.cif"},
      {"a link into a folder, to a link beside it, to a file not there yet",
       {{"link.cif", "sub/step.cif"}, {"sub/step.cif", "../made.cif"}},
       "made.cif"},
      {"an absolute link", {{"link.cif", "@/abs.cif"}}, "abs.cif"},
      {"a loop of links", {{"link.cif", "other.cif"}, {"other.cif", "link.cif"}}, ""},
  };
  for (const auto &row : rows) {
    rux::test::ScratchFolder dir("tov2cif-output");
    fs::create_directory(dir.path() / "sub");
    rux::test::write_file((dir.path() / "real.cif").string(), "old\n");
    for (const auto &[name, text] : row.links) {
      const std::string held =
          text[0] == '@' ? (dir.path() / (text + 2)).string() : std::string(text);
      fs::create_symlink(held, dir.path() / name);
    }
    const rux::test::RunOutcome r = tov2cif(dir.path(), {"-o", "link.cif", example});
    for (const auto &[name, text] : row.links)
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / name))) << row.what << name;
    if (*row.file == '\0') {
      EXPECT_EQ(r.exit_status, 2) << row.what;
      EXPECT_EQ(r.err, "tov2cif: link.cif: cannot write: Too many levels of symbolic links\n")
          << row.what;
      continue;
    }
    EXPECT_EQ(r.exit_status, 0) << row.what << r.err;
    EXPECT_EQ(read_file((dir.path() / row.file).string()), tov2cif(dir.path(), {example}).out)
        << row.what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / row.file))) << row.what;
  }
}

TEST(Tov2cifOutput, TheTargetReadIsNotReplacedByItsCif) {
  rux::test::ScratchFolder dir("tov2cif-output");
  const fs::path target = dir.path() / "QUARZ.TOV";
  fs::copy_file(example, target);
  for (const std::string out : {"QUARZ.TOV", "./QUARZ.TOV"}) {
    const rux::test::RunOutcome r = tov2cif(dir.path(), {"-o", out, "QUARZ.TOV"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "tov2cif: " + out + ": cannot write: it is the target file read\n");
    EXPECT_EQ(read_file(target.string()), read_file(example));
  }
}

TEST(Tov2cifOutput, AnEndlessInputIsRefusedAtItsBound) {
  rux::test::ScratchFolder dir("tov2cif-output");
  const rux::test::RunOutcome r = tov2cif(dir.path(), {"/dev/zero"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(
      r.err,
      "/dev/zero: cannot read: larger than 256 MiB, the most that tov2cif reads of one file\n");
  EXPECT_EQ(r.out, "");
}

} // namespace
