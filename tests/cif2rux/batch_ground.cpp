// What the tests of cif2rux's batch share.
#include "batch_ground.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace cif2rux::test {

std::vector<std::string> fixture_cifs() {
  const fs::path cases_root = fs::path(RUX_SOURCE_DIR) / "tests" / "cif2rux" / "cases";
  std::vector<std::string> cifs;
  // Takes a file only when its direct parent is named "in", as in quartz/in/quartz.cif.
  for (const auto &e : fs::recursive_directory_iterator(cases_root))
    if (e.is_regular_file() && e.path().extension() == ".cif" &&
        e.path().parent_path().filename() == "in")
      cifs.push_back(e.path().string());
  // Directory iteration has no specified order; sorting gives each run the same argument list.
  std::sort(cifs.begin(), cifs.end());
  return cifs;
}

bool every_thread_sleeps(int pid) {
  std::error_code error;
  int threads = 0;
  for (const auto &e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(e.path() / "stat");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name stands in parentheses and may itself hold ")" or blanks, so the last ")" is
    // sought; the state letter is two characters on.
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S')
      return false;
    ++threads;
  }
  // A process already gone sets error and must not pass for a sleeping one.
  return !error && threads > 0;
}

bool run_waits(int pid, int &steady) {
  steady = every_thread_sleeps(pid) ? steady + 1 : 0;
  return steady >= 3;
}

} // namespace cif2rux::test
