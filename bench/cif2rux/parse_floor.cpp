// The floor of cif2rux's benchmark: reads every CIF given and parses it with gemmi as cif2rux
// does (whole file into memory, gemmi's grammar), and does nothing else with it.
// usage: cif_parse_floor FILE...   (prints the number of blocks parsed)
#include <gemmi/cif.hpp>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
  size_t blocks = 0;
  int unreadable = 0;
  for (int i = 1; i < argc; ++i) {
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
    } catch (const std::exception &) { ++unreadable; }
  }
  std::printf("%zu blocks parsed, %d files unreadable\n", blocks, unreadable);
  return 0;
}
