// The read-and-parse floor of cif2rux's benchmark: reads every CIF given (a folder gives the
// .cif files in it, sorted) whole into memory and parses it with gemmi's grammar as cif2rux
// does, on THREADS threads each taking the next file, and does nothing else with it; with
// --write DIR it also puts one file of 1 KiB per parsed CIF into DIR as cif2rux once put its
// files (made under a temporary name, renamed without replacing).
// usage: cif_parse_floor [--threads N] [--write DIR] PATH...   (prints the blocks parsed)
#include "cif_paths.h"

#include <gemmi/cif.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
  int threads = 1, first = 1;
  const char *directory = nullptr;
  for (; first + 1 < argc; first += 2) {
    if (std::strcmp(argv[first], "--threads") == 0) {
      threads = std::max(1, std::atoi(argv[first + 1]));
    } else if (std::strcmp(argv[first], "--write") == 0) {
      directory = argv[first + 1];
    } else {
      break;
    }
  }
  std::vector<std::string> files;
  for (int i = first; i < argc; ++i) rux::bench::add_path(argv[i], files);
  const std::string record(1024, 'x');
  std::atomic<size_t> next{0}, blocks{0};
  std::atomic<int> unreadable{0}, faults{0};
  auto work = [&] {
    std::string bytes;
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      bytes.clear();
      if (std::FILE *f = std::fopen(files[i].c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
      }
      try {
        gemmi::cif::Document doc;
        tao::pegtl::memory_input<> in(bytes.data(), bytes.size(), files[i]);
        gemmi::cif::parse_input(doc, in);
        blocks += doc.blocks.size();
      } catch (const std::exception &) {
        ++unreadable;
        continue;
      }
      if (directory) {
        const std::string name = std::string(directory) + "/" + std::to_string(i) + ".RUX";
        const std::string temp = std::string(directory) + "/." + std::to_string(i) + ".tmp";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, record.data(), record.size()) < 0 || close(fd) != 0 ||
            renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0) {
          std::perror(name.c_str());
          ++faults;
        }
      }
    }
  };
  std::vector<std::thread> crew;
  for (int t = 1; t < threads; ++t) crew.emplace_back(work);
  work();
  for (std::thread &t : crew) t.join();
  std::printf("%zu blocks parsed, %d files unreadable\n", blocks.load(), unreadable.load());
  return faults.load() == 0 ? 0 : 1;
}
