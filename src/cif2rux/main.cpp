// cif2rux: CIF files to structure files (.RUX) for rux2tov, one per data block.
#include "cif2rux/importer.h"
#include "cif2rux/output_names.h"
#include "cif2rux/run_memo.h"
#include "conversion/conversion.h"

#include <gemmi/version.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

// Standard input through stdio, which keeps its end once met ("-" given twice).
bool read_all(std::FILE *f, std::vector<char> &buffer, size_t &size) {
  char chunk[65536];
  size_t n;
  size = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (buffer.size() < size + n) buffer.resize(size + n);
    std::memcpy(buffer.data() + size, chunk, n);
    size += n;
  }
  return !std::ferror(f);
}

// A named file straight into the buffer, which stays from file to file and only grows.
bool read_all(int fd, std::vector<char> &buffer, size_t &size) {
  size = 0;
  for (;;) {
    if (buffer.size() < size + 65536) buffer.resize(size + 65536);
    const ssize_t n = read(fd, buffer.data() + size, buffer.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    size += static_cast<size_t>(n);
  }
}

// Standard output is flushed only before standard error is written to, so that where both go
// to one place their lines come in the same order as ever.
void put(const std::string &out, const std::string &err) {
  if (!out.empty()) std::fwrite(out.data(), 1, out.size(), stdout);
  if (err.empty()) return;
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stderr);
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
  rux::remove_files_on_signals();
  cif2rux::NameBook names;
  cif2rux::RunMemo memo;
  bool all_written = true;
  std::vector<char> bytes(65536);
  std::string out, err;
  for (const std::string &file : files) {
    out.clear();
    err.clear();
    const bool from_input = file == "-";
    size_t size = 0;
    bool read_whole = false;
    if (from_input) {
      read_whole = read_all(stdin, bytes, size);
    } else if (const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      read_whole = read_all(fd, bytes, size);
      const int read_error = errno;
      close(fd);
      errno = read_error;
    }
    if (!read_whole) {
      const char *reason = std::strerror(errno);
      std::fflush(stdout);
      std::fprintf(stderr, "%s: cannot read: %s\n", file.c_str(), reason);
      all_written = false;
      continue;
    }
    const cif2rux::ImportOutcome o = cif2rux::import_cif(
        bytes.data(), size, file, from_input ? std::string() : cif2rux::path_stem(file), options,
        names, memo, out, err);
    put(out, err);
    if (o.refused > 0 || o.unreadable) all_written = false;
  }
  return all_written ? 0 : 1;
}
