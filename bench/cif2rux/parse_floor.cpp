// The floors of cif2rux's benchmark: reads every CIF given and parses it with gemmi as cif2rux
// does (whole file into memory, gemmi's grammar) and does nothing else with it; with --write DIR
// it also puts one file of 1 KiB per parsed block into DIR as cif2rux puts its files (made
// under a temporary name, renamed without replacing).
// usage: cif_parse_floor [--write DIR] FILE...   (prints the number of blocks parsed)
#include <gemmi/cif.hpp>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
  size_t blocks = 0;
  int unreadable = 0, first = 1;
  const char *directory = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--write") == 0) {
    directory = argv[2];
    first = 3;
  }
  const std::string record(1024, 'x');
  for (int i = first; i < argc; ++i) {
    std::string bytes;
    if (std::FILE *f = std::fopen(argv[i], "rb")) {
      char buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
      std::fclose(f);
    }
    try {
      gemmi::cif::Document doc;
      tao::pegtl::memory_input<> in(bytes.data(), bytes.size(), argv[i]);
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
        return 1;
      }
    }
  }
  std::printf("%zu blocks parsed, %d files unreadable\n", blocks, unreadable);
  return 0;
}
