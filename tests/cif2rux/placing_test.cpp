// The placing of a structure file among what an output folder already holds: temporary names
// left by an earlier process of this process's id, a folder of the file's name, the signal that
// comes after a file is placed (and before its line), and the two ways of linking a nameless
// file against each other.
#include "cif2rux/file_placing.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "program_support/whole_files.h"

#include "cif_import/messages.h"
#include "cif_import/run_lines.h"
#include "conversion/conversion.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace cif2rux {
namespace {

using rux::test::read_file;
using rux::test::write_file;

// What a folder holds, entry by entry: a file's bytes, "folder" with what it holds, or a link's
// target.
std::map<std::string, std::string> entries_of(const fs::path &dir) {
  std::map<std::string, std::string> entries;
  for (const auto &e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink())
      entries[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      entries[name] = "folder";
    else
      entries[name] = read_file(e.path().string());
  }
  return entries;
}

// The temporary name place_file tries `attempt`-th in `dir` for `name` in this process.
std::string temporary_name(const fs::path &dir, const std::string &name, int attempt) {
  return (dir / ("." + name + "." + std::to_string(getpid()) + "-" + std::to_string(attempt)))
      .string();
}

// Names of this process's id left by an earlier one: a file, a folder and a link that leads
// nowhere, each passed over and left as it was.
void leave_leftovers(const fs::path &dir, const std::string &name) {
  write_file(temporary_name(dir, name, 1), "left by an earlier process\n");
  fs::create_directory(temporary_name(dir, name, 2));
  write_file(temporary_name(dir, name, 2) + "/inside", "kept\n");
  fs::create_symlink("nowhere", temporary_name(dir, name, 3));
}

TEST(Placing, PassesOverTheTemporaryNamesOfAnEarlierProcessOfTheSameId) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "not replacing");
    rux::test::ScratchFolder dir;
    leave_leftovers(dir.path(), "x.RUX");
    if (replace) write_file(dir.at("x.RUX"), "old\n");
    std::map<std::string, std::string> expected = entries_of(dir.path());
    expected["x.RUX"] = "new\n";
    EXPECT_EQ(place_file(dir.path().string(), "x.RUX", "new\n", replace), Placing::placed);
    EXPECT_EQ(entries_of(dir.path()), expected);
    EXPECT_FALSE(fs::exists(dir.at("nowhere"))) << "the link was followed";
  }
}

// Replacing a file goes through a temporary name (a new one is linked without a name first).
TEST(Placing, RefusesWhenEveryTemporaryNameIsTaken) {
  rux::test::ScratchFolder dir;
  for (int attempt = 1; attempt <= 100; ++attempt)
    write_file(temporary_name(dir.path(), "x.RUX", attempt), "left\n");
  write_file(dir.at("x.RUX"), "old\n");
  const std::map<std::string, std::string> before = entries_of(dir.path());
  try {
    place_file(dir.path().string(), "x.RUX", "new\n", true);
    ADD_FAILURE() << "placed";
  } catch (const Refusal &r) {
    EXPECT_EQ(r.note.text, "cannot make a file in " + dir.path().string() + ": File exists");
  }
  EXPECT_EQ(entries_of(dir.path()), before);
}

// A folder of the structure file's name is kept with all it holds, with or without replacing,
// and said as a folder; no temporary file stays. A link of that name is a name like a file's:
// replacing takes the link's place and leaves the folder it leads to.
TEST(Placing, KeepsAFolderOfTheFilesName) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "not replacing");
    rux::test::ScratchFolder dir;
    fs::create_directory(dir.at("x.RUX"));
    write_file(dir.at("x.RUX/notes"), "the user's\n");
    const std::map<std::string, std::string> before = entries_of(dir.path());
    try {
      place_file(dir.path().string(), "x.RUX", "new\n", replace);
      ADD_FAILURE() << "placed";
    } catch (const Refusal &r) {
      EXPECT_EQ(r.note.text,
                dir.at("x.RUX") +
                    " is a folder and is kept: the structure file cannot take its name");
    }
    EXPECT_EQ(entries_of(dir.path()), before);
  }
  rux::test::ScratchFolder dir;
  fs::create_directory(dir.at("folder"));
  fs::create_directory_symlink("folder", dir.at("x.RUX"));
  EXPECT_EQ(place_file(dir.path().string(), "x.RUX", "new\n", false), Placing::exists);
  EXPECT_EQ(place_file(dir.path().string(), "x.RUX", "new\n", true), Placing::placed);
  EXPECT_EQ(entries_of(dir.path()),
            (std::map<std::string, std::string>{{"folder", "folder"}, {"x.RUX", "new\n"}}));
}

// A signal after the file is placed removes nothing: neither the file nor the names passed over
// on the way, which are an earlier process's; a new file (linked without a name first, the
// names met only if it cannot be) or one that replaced the user's (through the names).
TEST(Placing, ASignalAfterwardsLeavesTheNamesPassedOver) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "not replacing");
    rux::test::ScratchFolder dir;
    if (replace) write_file(dir.at("x.RUX"), "old\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rux::platform::install_signal_cleanup();
      // The registry is this process's, shared with the tests before: one that names passed over
      // stayed in has no room left (status 3).
      const std::string probe = dir.at("probe");
      if (!rux::platform::register_scratch_path(probe.c_str())) _exit(3);
      rux::platform::forget_scratch_path(probe.c_str());
      leave_leftovers(dir.path(), "x.RUX");
      try {
        // Said, as the run says it: no longer the signal's to remove.
        if (place_file(dir.path().string(), "x.RUX", "new\n", replace) == Placing::placed) {
          rux::platform::forget_scratch_path(output_path(dir.path().string(), "x.RUX").c_str());
          std::raise(SIGTERM);
        }
      } catch (const Refusal &) {}
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
        << "no room to register a file: the names passed over before stayed registered";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    const std::string id = std::to_string(child);
    EXPECT_EQ(entries_of(dir.path()), (std::map<std::string, std::string>{
                                          {".x.RUX." + id + "-1", "left by an earlier process\n"},
                                          {".x.RUX." + id + "-2", "folder"},
                                          {".x.RUX." + id + "-2/inside", "kept\n"},
                                          {".x.RUX." + id + "-3", "link to nowhere"},
                                          {"x.RUX", "new\n"},
                                      }));
  }
}

// A signal after files are placed and before their lines: the new file is removed, the one that
// replaced a file of the user's stays with the new bytes (the old ones are gone), nameless way or
// named, structure file or target.
TEST(Placing, ASignalBeforeTheLineKeepsTheFileThatReplacedTheUsers) {
  rux::test::ScratchFolder dir;
  write_file(dir.at("old.RUX"), "the user's\n");
  write_file(dir.at("old.TOV"), "the user's\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rux::platform::install_signal_cleanup();
    try {
      const std::string d = dir.path().string();
      place_file(d, "new.RUX", "new\n", true);
      place_file(d, "old.RUX", "new\n", true);
      place_file(d, "new.TOV", "new\n", true, true);
      place_file(d, "old.TOV", "new\n", true, true);
      std::raise(SIGTERM);
    } catch (const Refusal &) {}
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(entries_of(dir.path()),
            (std::map<std::string, std::string>{{"old.RUX", "new\n"}, {"old.TOV", "new\n"}}));
}

namespace pf = rux::platform;

// A nameless file in `dir` holding `bytes`, linked as `name` in the way `way`.
pf::IoError link_new(const rux::test::ScratchFolder &dir, const std::string &name,
                     const std::string &bytes, pf::NamelessLink way) {
  const pf::OpenResult made =
      pf::create_nameless_file_at(pf::current_directory, dir.path().c_str());
  if (made.error != pf::IoError::none) return made.error;
  (void)rux::program_support::write_whole(made.handle, bytes);
  const pf::IoError linked =
      pf::link_nameless_file_at(made.handle, pf::current_directory, dir.at(name).c_str(), way);
  (void)pf::close_file(made.handle);
  return linked;
}

// Whether this process may link a file by its handle alone (CAP_DAC_READ_SEARCH).
bool links_by_handle() {
  rux::test::ScratchFolder dir;
  return link_new(dir, "probe", "", pf::NamelessLink::by_handle) == pf::IoError::none;
}

// Both ways give the same file: its bytes, its mode as the umask leaves it, and a name already
// taken refused as `exists`, what has it untouched.
TEST(Placing, BothWaysOfLinkingGiveTheSameFile) {
  if (!links_by_handle()) GTEST_SKIP() << "this user may not link by the handle alone";
  std::map<std::string, std::string> left[2];
  mode_t modes[2] = {0, 0};
  int i = 0;
  for (const pf::NamelessLink way :
       {pf::NamelessLink::by_handle, pf::NamelessLink::by_open_files}) {
    rux::test::ScratchFolder dir;
    write_file(dir.at("taken"), "the user's\n");
    EXPECT_EQ(link_new(dir, "x.RUX", "new\n", way), pf::IoError::none);
    EXPECT_EQ(link_new(dir, "taken", "new\n", way), pf::IoError::exists);
    struct stat st;
    EXPECT_EQ(::stat(dir.at("x.RUX").c_str(), &st), 0);
    modes[i] = st.st_mode;
    left[i++] = entries_of(dir.path());
  }
  EXPECT_EQ(left[0], left[1]);
  EXPECT_EQ(modes[0], modes[1]);
  EXPECT_EQ(left[0],
            (std::map<std::string, std::string>{{"taken", "the user's\n"}, {"x.RUX", "new\n"}}));
}

// A process without CAP_DAC_READ_SEARCH, linking a file that it did not open as it is now (on
// some systems it may link what it opened itself), is refused the link by the handle: `either`
// then takes the other way, and the same file is placed.
TEST(Placing, WithoutTheCapabilityTheOtherWayIsTaken) {
  if (!links_by_handle()) GTEST_SKIP() << "this user may not link by the handle alone";
  rux::test::ScratchFolder dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const pf::OpenResult made =
        pf::create_nameless_file_at(pf::current_directory, dir.path().c_str());
    if (made.error != pf::IoError::none) _exit(2);
    (void)rux::program_support::write_whole(made.handle, "new\n");
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2];
    if (::syscall(SYS_capget, &header, data) != 0) _exit(2);
    data[CAP_DAC_READ_SEARCH / 32].effective &= ~(1u << (CAP_DAC_READ_SEARCH % 32));
    if (::syscall(SYS_capset, &header, data) != 0) _exit(2);
    const std::string path = dir.at("x.RUX");
    if (pf::link_nameless_file_at(made.handle, pf::current_directory, path.c_str(),
                                  pf::NamelessLink::by_handle) == pf::IoError::none)
      _exit(3);
    if (pf::link_nameless_file_at(made.handle, pf::current_directory, path.c_str()) !=
        pf::IoError::none)
      _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_NE(WEXITSTATUS(status), 3) << "linked by the handle without the capability";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(entries_of(dir.path()), (std::map<std::string, std::string>{{"x.RUX", "new\n"}}));
}

// Makes this process a system without nameless files, as some file systems are: every open of
// one fails as theirs does (EOPNOTSUPP). False when the filter cannot be set.
bool without_nameless_files() {
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE & ~O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where no nameless file can be made, the file goes through a temporary name, and a folder of
// its name is kept and said as a folder as the nameless way says it, replacing or not; no
// temporary name is left.
TEST(Placing, WithoutNamelessFilesAFolderOfTheFilesNameIsKept) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "not replacing");
    rux::test::ScratchFolder dir;
    fs::create_directory(dir.at("x.RUX"));
    write_file(dir.at("x.RUX/notes"), "the user's\n");
    const std::map<std::string, std::string> before = entries_of(dir.path());
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(said[0]);
      if (!without_nameless_files()) _exit(2);
      if (pf::create_nameless_file_at(pf::current_directory, dir.path().c_str()).error ==
          pf::IoError::none)
        _exit(2);
      try {
        place_file(dir.path().string(), "x.RUX", "new\n", replace);
        _exit(3);
      } catch (const Refusal &r) { (void)!write(said[1], r.note.text.data(), r.note.text.size()); }
      _exit(0);
    }
    close(said[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(said[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no way to refuse nameless files here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "taken for a file";
    EXPECT_EQ(text, dir.at("x.RUX") +
                        " is a folder and is kept: the structure file cannot take its name");
    EXPECT_EQ(entries_of(dir.path()), before);
  }
}

} // namespace
} // namespace cif2rux
