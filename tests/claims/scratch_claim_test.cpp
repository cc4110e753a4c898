// A scratch name that another run claims between the test for it and its exclusive creation: the
// run passes it over for the next name, as it passes over one that is there already. The moment
// between the two is made here by this program's own fstatat, which the platform's test for a
// name calls: once armed, the first scratch name it is asked about and finds absent is created on
// the spot, as the other run would, and reported absent. A program of its own: nothing else may
// meet that fstatat.
#include "conversion/conversion.h"

#include "support/fault_files.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> claims_left{0};
char claimed[64];

// The shape of a scratch name: ZZ, a digit or letter, five digits.
bool is_scratch_name(const char *path) {
  if (std::strlen(path) != 8 || path[0] != 'Z' || path[1] != 'Z') return false;
  for (int i = 3; i < 8; ++i)
    if (path[i] < '0' || path[i] > '9') return false;
  return true;
}

} // namespace

extern "C" int fstatat(int directory, const char *path, struct stat *info, int flags) noexcept {
  const int r = static_cast<int>(::syscall(SYS_newfstatat, directory, path, info, flags));
  if (r != 0 && errno == ENOENT && is_scratch_name(path) && claims_left.load() > 0) {
    claims_left.fetch_sub(1);
    const int fd = ::openat(directory, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    std::strncpy(claimed, path, sizeof claimed - 1);
    errno = ENOENT;
  }
  return r;
}

namespace rux::test {
namespace {

TEST(ScratchClaims, ANameClaimedAfterItsTestIsPassedOverForTheNext) {
  FaultDirectory dir;
  write_file(dir.at("QUARZ.RUX"), read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.RUX"));
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  claims_left.store(1);
  const int status = convert_in_directory(dir.path().c_str(), "QUARZ", null, null, false);
  ::close(null);
  ASSERT_EQ(claims_left.load(), 0) << "the run tested no scratch name";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(dir.at("QUARZ.TOV")),
            read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.TOV.expected"));
  // The other run's file is left as it made it; the run's own are gone.
  EXPECT_EQ(dir.scratch_files(), (std::vector<std::string>{claimed}));
  EXPECT_EQ(read_file(dir.at(claimed)), "");
}

} // namespace
} // namespace rux::test
