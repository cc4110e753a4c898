// Replays every file under the folders given (the kept inputs of fuzz/regressions/<target>/, and
// fixtures) through one fuzz check in an ordinary build, the one chosen when it is built
// (RUX_REPLAY_CHECK): each finding stays fixed in the test run.
#include "batch.h"
#include "cif_import.h"
#include "tov2cif_options.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) folders.emplace_back(argv[i]);
  int replayed = 0, failed = 0;
  for (const fs::path &folder : folders)
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      const std::string fault = rux::fuzz::RUX_REPLAY_CHECK(
          reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
      ++replayed;
      if (!fault.empty()) {
        ++failed;
        std::printf("%s: %s\n", e.path().c_str(), fault.c_str());
      }
    }
  std::printf("%d inputs replayed, %d failed\n", replayed, failed);
  return failed > 0 || replayed == 0 ? 1 : 0;
}
