// cif2rux on CIFs at the bound of what it reads of one file: a CIF of exactly 256 MiB, plain, as
// gzip once inflated and on standard input, is judged and written; one byte more is refused.
// The files are made here at run time, a small structure padded with comment lines.
#include "support/files.h"
#include "support/run_binary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cif2rux::test {
namespace {

constexpr size_t bound = size_t{256} << 20;

const char structure[] = "data_big\n"
                         "_cell_length_a 5.1\n"
                         "_cell_length_b 6.2\n"
                         "_cell_length_c 7.3\n"
                         "_cell_angle_alpha 90\n"
                         "_cell_angle_beta 90\n"
                         "_cell_angle_gamma 90\n"
                         "_symmetry_space_group_name_H-M 'P 1'\n"
                         "loop_\n"
                         "_atom_site_label\n"
                         "_atom_site_fract_x\n"
                         "_atom_site_fract_y\n"
                         "_atom_site_fract_z\n"
                         "Si1 0.1 0.2 0.3\n";

// The structure followed by comment lines, `size` bytes in all.
std::string padded_cif(size_t size) {
  std::string text = structure;
  text.reserve(size);
  const std::string line = "#" + std::string(1022, '.') + "\n";
  while (size - text.size() > line.size()) text += line;
  const size_t rest = size - text.size();
  if (rest > 1) text.append(1, '#').append(rest - 2, '.');
  text.append(1, '\n');
  return text;
}

void write_gzip(const std::string &path, const std::string &bytes) {
  gzFile f = gzopen(path.c_str(), "wb1");
  ASSERT_NE(f, nullptr);
  for (size_t done = 0; done < bytes.size();) {
    const unsigned n = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 24));
    ASSERT_EQ(gzwrite(f, bytes.data() + done, n), static_cast<int>(n));
    done += n;
  }
  ASSERT_EQ(gzclose(f), Z_OK);
}

rux::test::RunOutcome cif2rux(const std::string &directory, const std::string &argument) {
  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.directory = directory;
  run.arguments = {"-q", argument};
  run.time_limit = std::chrono::milliseconds(120000); // 256 MiB under the sanitizers
  return rux::test::run_binary(run);
}

// `cif2rux -q -` in `directory` with standard input read from the file `input` there, its
// standard output and error into files beside it: run_binary would feed 256 MiB through its pipe
// piece by piece.
rux::test::RunOutcome cif2rux_on_standard_input(const std::string &directory,
                                                const std::string &input) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(127);
    execl(CIF2RUX_BINARY, CIF2RUX_BINARY, "-q", "-", static_cast<char *>(nullptr));
    _exit(127);
  }
  rux::test::RunOutcome r;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return r;
  if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
  r.out = rux::test::read_file(directory + "/stdout.txt");
  r.err = rux::test::read_file(directory + "/stderr.txt");
  return r;
}

const char too_large[] = ": cannot read: larger than 256 MiB%s, the most that cif2rux reads of one "
                         "file\n";

std::string refusal(const std::string &shown, bool inflated) {
  char text[256];
  std::snprintf(text, sizeof text, too_large, inflated ? " once inflated" : "");
  return shown + text;
}

TEST(LargestCif, ExactlyTheBoundIsReadOneByteMoreIsRefused) {
  rux::test::ScratchFolder dir("cif2rux-largest");
  const std::string written = "big.RUX: 1 site, centre mark N, lattice letter P, 1 symmetry line ";
  std::string text = padded_cif(bound);
  ASSERT_EQ(text.size(), bound);
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip ? "gzip" : "plain");
    const std::string name = gzip ? "big.cif.gz" : "big.cif";
    for (const size_t size : {bound, bound + 1}) {
      SCOPED_TRACE(size);
      text.resize(size, '\n');
      fs::remove(dir.path() / "big.RUX");
      if (gzip) {
        write_gzip(dir.at(name), text);
      } else {
        rux::test::write_file(dir.at(name), text);
      }
      const rux::test::RunOutcome r = cif2rux(dir.path().string(), name);
      if (size == bound) {
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, written + "(" + name + ", block big)\n");
        EXPECT_TRUE(fs::exists(dir.path() / "big.RUX"));
      } else {
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.err, refusal(name, gzip));
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir.path() / "big.RUX"));
      }
    }
    text.resize(bound);
    fs::remove(dir.path() / name);
  }
  // Standard input, which has no size to look at first.
  for (const size_t size : {bound, bound + 1}) {
    SCOPED_TRACE("standard input " + std::to_string(size));
    text.resize(size, '\n');
    fs::remove(dir.path() / "big.RUX");
    rux::test::write_file(dir.at("input"), text);
    const rux::test::RunOutcome r = cif2rux_on_standard_input(dir.path().string(), "input");
    if (size == bound) {
      EXPECT_EQ(r.exit_status, 0) << r.err;
      EXPECT_EQ(r.out, written + "(-, block big)\n");
      EXPECT_TRUE(fs::exists(dir.path() / "big.RUX"));
    } else {
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, refusal("-", false));
      EXPECT_FALSE(fs::exists(dir.path() / "big.RUX"));
    }
  }
}

} // namespace
} // namespace cif2rux::test
