// cif2rux: CIF files to structure files (.RUX) for rux2tov, one per data block.
#include "cif2rux/importer.h"
#include "cif2rux/output_names.h"

#include <gemmi/version.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char usage[] = "usage: cif2rux [-o DIR] [-f] FILE...\n";

const char help[] =
    "usage: cif2rux [-o DIR] [-f] FILE...\n"
    "Writes one structure file DIR/NAME.RUX for every data block of every CIF FILE that\n"
    "holds a cell and atom sites (\"-\" reads standard input).\n"
    "\n"
    "  -o DIR     write into DIR (default: the current directory)\n"
    "  -f         replace existing files (default: keep them and refuse the block)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 every block written, 1 a block refused or a file unreadable, 2 usage.\n";

bool read_all(std::FILE *f, std::string &bytes) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  return !std::ferror(f);
}

void put(const std::string &s, std::FILE *f) {
  if (!s.empty()) std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}

} // namespace

int main(int argc, char **argv) {
  cif2rux::Options options;
  std::vector<std::string> files;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options_end || a == "-" || a.empty() || a[0] != '-') {
      files.push_back(a);
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--help") {
      std::fputs(help, stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("cif2rux 1.0 (gemmi %s)\n", GEMMI_VERSION);
      return 0;
    } else if (a == "-f") {
      options.replace = true;
    } else if (a == "-o") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "cif2rux: -o needs a directory\n%s", usage);
        return 2;
      }
      options.directory = argv[++i];
    } else if (a.size() > 2 && a.compare(0, 2, "-o") == 0) {
      options.directory = a.substr(2);
    } else {
      std::fprintf(stderr, "cif2rux: unknown option %s\n%s", a.c_str(), usage);
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "cif2rux: no FILE given\n%s", usage);
    return 2;
  }
  while (options.directory.size() > 1 && options.directory.back() == '/')
    options.directory.pop_back();
  struct stat st;
  if (stat(options.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "cif2rux: %s: not a directory\n", options.directory.c_str());
    return 2;
  }
  cif2rux::NameBook names;
  bool all_written = true;
  for (const std::string &file : files) {
    std::string bytes, out, err;
    const bool from_input = file == "-";
    std::FILE *f = from_input ? stdin : std::fopen(file.c_str(), "rb");
    if (!f || !read_all(f, bytes)) {
      std::fprintf(stderr, "%s: cannot read: %s\n", file.c_str(), std::strerror(errno));
      if (f && !from_input) std::fclose(f);
      all_written = false;
      continue;
    }
    if (!from_input) std::fclose(f);
    const cif2rux::ImportOutcome o = cif2rux::import_cif(
        bytes.data(), bytes.size(), file, from_input ? std::string() : cif2rux::path_stem(file),
        options, names, out, err);
    put(out, stdout);
    put(err, stderr);
    if (o.refused > 0 || o.unreadable) all_written = false;
  }
  return all_written ? 0 : 1;
}
