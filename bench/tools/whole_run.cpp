// rux_whole_run: the whole-run benchmark. For each size it generates a structure file in a
// temporary directory and times, in the same run and interleaved, the conversion by the
// program, a cp of the same file and the I/O floor (rux_io_floor), best of a few repeats by the
// wall clock, and takes each child's peak resident memory from wait4. Then it times 500 starts
// of the program on the bundled example against 500 starts of /bin/true, and as many of the
// installed program (--installed, as `cmake --install` of the default preset puts it). It prints
// one Markdown table and the three figures against their targets; exit status 1 when a conversion
// fails or its target file has not the expected size, 0 otherwise (a missed target is reported,
// not treated as a failure).
//
// usage: rux_whole_run [--program PATH] [--floor PATH] [--generate PATH] [--examples DIR]
//                      [--sizes N,N,...] [--repeats N] [--starts N] [--installed PATH]
//                      [--dir DIR] [--keep]
#include "generator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef RUX_PROGRAM_PATH
#define RUX_PROGRAM_PATH "rux2tov"
#endif
#ifndef RUX_FLOOR_PATH
#define RUX_FLOOR_PATH "rux_io_floor"
#endif
#ifndef RUX_GENERATE_PATH
#define RUX_GENERATE_PATH "rux_generate"
#endif
#ifndef RUX_EXAMPLES_DIR
#define RUX_EXAMPLES_DIR "examples"
#endif

namespace {

struct Options {
  std::string program = RUX_PROGRAM_PATH;
  std::string floor = RUX_FLOOR_PATH;
  std::string generate = RUX_GENERATE_PATH;
  std::string examples = RUX_EXAMPLES_DIR;
  std::vector<long long> sizes = {1000, 100000, 1000000};
  int repeats = 0; // 0: by size
  int starts = 500;
  std::string installed; // the installed program, timed at the starts too when given
  std::string dir;
  bool keep = false;
};

struct Size {
  long long atoms;
  int symmetry_lines;
  char mark;
  char letter;
};

// The shape of each size: more symmetry lines and other lattices as the files grow.
Size shape_of(long long atoms) {
  if (atoms <= 1000) return {atoms, 10, 'N', 'P'};
  if (atoms <= 100000) return {atoms, 24, '-', 'C'};
  return {atoms, 48, '+', 'F'};
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Outcome {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1; // exit status, or -1 after a signal
};

// Runs `argv` in `dir` with standard input from `input_path` (or /dev/null) and standard output
// to /dev/null; the time covers the fork, the run and the wait.
Outcome run_child(const char *dir, const char *const *argv, const char *input_path) {
  Outcome out;
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(126);
    const int in = open(input_path != nullptr ? input_path : "/dev/null", O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0) _exit(126);
    dup2(in, 0);
    dup2(null, 1);
    close(in);
    close(null);
    execv(argv[0], const_cast<char *const *>(argv));
    _exit(127);
  }
  int status = 0;
  rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      std::exit(1);
    }
  }
  out.seconds = now() - start;
  out.peak_kib = usage.ru_maxrss;
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

int64_t file_size(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool write_text(const std::string &path, const char *text) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fputs(text, f) >= 0;
  return std::fclose(f) == 0 && ok;
}

bool copy_file(const std::string &from, const std::string &to) {
  std::FILE *in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) return false;
  std::FILE *out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, out);
  std::fclose(in);
  return std::fclose(out) == 0;
}

bool same_contents(const std::string &a, const std::string &b) {
  std::FILE *fa = std::fopen(a.c_str(), "rb");
  std::FILE *fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  while (same) {
    const int ca = std::fgetc(fa);
    const int cb = std::fgetc(fb);
    if (ca != cb) same = false;
    if (ca == EOF) break;
  }
  if (fa != nullptr) std::fclose(fa);
  if (fb != nullptr) std::fclose(fb);
  return same;
}

void remove_tree(const std::string &dir) {
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// Scratch files left in a directory: a conversion that deleted them leaves none.
int scratch_files_left(const std::string &dir) {
  int left = 0;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strncmp(e->d_name, "ZZ", 2) == 0) ++left;
    closedir(d);
  }
  return left;
}

std::vector<long long> parse_sizes(const char *text) {
  std::vector<long long> sizes;
  while (*text != '\0') {
    char *end = nullptr;
    sizes.push_back(std::strtoll(text, &end, 10));
    text = *end == ',' ? end + 1 : end;
    if (end == text && *end != '\0') break;
  }
  return sizes;
}

Options parse_options(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "rux_whole_run: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--program")
      o.program = value();
    else if (a == "--floor")
      o.floor = value();
    else if (a == "--generate")
      o.generate = value();
    else if (a == "--examples")
      o.examples = value();
    else if (a == "--sizes")
      o.sizes = parse_sizes(value());
    else if (a == "--repeats")
      o.repeats = std::atoi(value());
    else if (a == "--starts")
      o.starts = std::atoi(value());
    else if (a == "--installed")
      o.installed = value();
    else if (a == "--dir")
      o.dir = value();
    else if (a == "--keep")
      o.keep = true;
    else {
      std::fprintf(stderr, "usage: rux_whole_run [--program PATH] [--floor PATH] [--generate PATH] "
                           "[--examples DIR] [--sizes N,N,...] [--repeats N] [--starts N] "
                           "[--installed PATH] [--dir DIR] [--keep]\n");
      std::exit(2);
    }
  }
  return o;
}

struct Row {
  Size size;
  double megabytes = 0;
  Outcome program, copy, floor;
};

int repeats_for(const Options &o, long long atoms) {
  if (o.repeats > 0) return o.repeats;
  return atoms <= 1000 ? 21 : (atoms <= 100000 ? 15 : 11);
}

void keep_best(Outcome &best, const Outcome &o) {
  if (best.status < 0 || o.seconds < best.seconds) {
    const long peak = best.peak_kib > o.peak_kib ? best.peak_kib : o.peak_kib;
    best = o;
    best.peak_kib = peak; // the peak is the largest of all repeats
  } else if (o.peak_kib > best.peak_kib) {
    best.peak_kib = o.peak_kib;
  }
}

bool measure_size(const Options &o, const std::string &work, const Size &size, Row &row) {
  row.size = size;
  const std::string dir = work + "/atoms" + std::to_string(size.atoms);
  if (mkdir(dir.c_str(), 0755) != 0) {
    std::perror(dir.c_str());
    return false;
  }
  const std::string input = dir + "/BIG.RUX";
  const std::string target = dir + "/BIG.TOV";
  const std::string copy = dir + "/COPY.RUX";
  const std::string floor_target = dir + "/FLOOR.TOV";
  const std::string reply = work + "/reply-BIG";
  if (!write_text(reply, "BIG\n")) return false;

  const std::string atoms = std::to_string(size.atoms);
  const std::string symmetry = std::to_string(size.symmetry_lines);
  const std::string mark(1, size.mark), letter(1, size.letter);
  const char *gen_argv[] = {o.generate.c_str(), "BIG.RUX",      atoms.c_str(), symmetry.c_str(),
                            mark.c_str(),       letter.c_str(), "1",           nullptr};
  if (run_child(dir.c_str(), gen_argv, nullptr).status != 0) {
    std::fprintf(stderr, "rux_whole_run: the generator failed for %s atoms\n", atoms.c_str());
    return false;
  }
  const int64_t bytes = file_size(input);
  row.megabytes = static_cast<double>(bytes) / 1e6;
  rux_bench::StructureShape shape;
  shape.atoms = size.atoms;
  shape.symmetry_lines = size.symmetry_lines;
  shape.lattice_letter = size.letter;
  const int64_t expected = rux_bench::target_bytes(shape);

  const char *program_argv[] = {o.program.c_str(), nullptr};
  const char *cp_argv[] = {"/bin/cp", "BIG.RUX", "COPY.RUX", nullptr};
  const char *floor_argv[] = {o.floor.c_str(),  "BIG.RUX",      "FLOOR.TOV", atoms.c_str(),
                              symmetry.c_str(), letter.c_str(), nullptr};
  // One untimed conversion brings the file into the page cache and checks the result.
  const int n = repeats_for(o, size.atoms);
  for (int r = -1; r < n; ++r) {
    unlink(target.c_str());
    unlink(copy.c_str());
    unlink(floor_target.c_str());
    const Outcome p = run_child(dir.c_str(), program_argv, reply.c_str());
    // Over 999 atoms the header's count is written as asterisks: such a run ends with 3.
    const int converted = size.atoms > 999 ? 3 : 0;
    if (p.status != converted || file_size(target) != expected || scratch_files_left(dir) != 0) {
      std::fprintf(stderr,
                   "rux_whole_run: the conversion of %s atoms failed: status %d, target %lld "
                   "bytes (expected %lld), %d scratch files left\n",
                   atoms.c_str(), p.status, static_cast<long long>(file_size(target)),
                   static_cast<long long>(expected), scratch_files_left(dir));
      return false;
    }
    const Outcome c = run_child(dir.c_str(), cp_argv, nullptr);
    const Outcome f = run_child(dir.c_str(), floor_argv, nullptr);
    if (c.status != 0 || f.status != 0 || file_size(floor_target) != expected) {
      std::fprintf(stderr, "rux_whole_run: cp or the I/O floor failed for %s atoms\n",
                   atoms.c_str());
      return false;
    }
    if (r < 0) continue;
    keep_best(row.program, p);
    keep_best(row.copy, c);
    keep_best(row.floor, f);
  }
  if (!o.keep) remove_tree(dir);
  return true;
}

struct Starts {
  double program = 0, truth = 0, floor = 0, installed = 0; // seconds for all starts, best loop
  long program_peak_kib = 0;
};

bool measure_starts(const Options &o, const std::string &work, Starts &s) {
  const std::string dir = work + "/example";
  if (mkdir(dir.c_str(), 0755) != 0) return false;
  if (!copy_file(o.examples + "/QUARZ.RUX", dir + "/QUARZ.RUX")) {
    std::fprintf(stderr, "rux_whole_run: cannot copy %s/QUARZ.RUX\n", o.examples.c_str());
    return false;
  }
  const std::string reply = work + "/reply-QUARZ";
  if (!write_text(reply, "QUARZ\n")) return false;
  const char *program_argv[] = {o.program.c_str(), nullptr};
  const char *true_argv[] = {"/bin/true", nullptr};
  // The I/O floor of the example: its files made, written, read back and deleted.
  const char *floor_argv[] = {o.floor.c_str(), "QUARZ.RUX", "FLOOR.TOV", "2", "2", "P", nullptr};
  const char *installed_argv[] = {o.installed.c_str(), nullptr};
  const char *const *argvs[4] = {program_argv, true_argv, floor_argv, installed_argv};
  double *bests[4] = {&s.program, &s.truth, &s.floor, &s.installed};
  const int contestants = o.installed.empty() ? 3 : 4;
  const Outcome check = run_child(dir.c_str(), program_argv, reply.c_str());
  if (check.status != 0 || !same_contents(dir + "/QUARZ.TOV", o.examples + "/QUARZ.TOV.expected")) {
    std::fprintf(stderr, "rux_whole_run: the example does not convert to QUARZ.TOV.expected\n");
    return false;
  }
  s.program_peak_kib = check.peak_kib;
  if (contestants == 4) {
    unlink((dir + "/QUARZ.TOV").c_str());
    const Outcome installed = run_child(dir.c_str(), installed_argv, reply.c_str());
    if (installed.status != 0 ||
        !same_contents(dir + "/QUARZ.TOV", o.examples + "/QUARZ.TOV.expected")) {
      std::fprintf(stderr,
                   "rux_whole_run: the installed program %s does not convert the "
                   "example to QUARZ.TOV.expected\n",
                   o.installed.c_str());
      return false;
    }
  }
  constexpr int loops = 5;
  for (int loop = 0; loop < loops; ++loop) {
    for (int step = 0; step < contestants; ++step) {
      const int which = (step + loop) % contestants; // each goes first in turn
      double total = 0;
      for (int i = 0; i < o.starts; ++i) {
        const Outcome r = run_child(dir.c_str(), argvs[which], reply.c_str());
        if (r.status != 0) {
          std::fprintf(stderr, "rux_whole_run: a start ended with status %d\n", r.status);
          return false;
        }
        total += r.seconds;
      }
      double &best = *bests[which];
      if (loop == 0 || total < best) best = total;
    }
  }
  if (!o.keep) remove_tree(dir);
  return true;
}

const char *verdict(bool met) { return met ? "met" : "NOT met"; }

} // namespace

int main(int argc, char **argv) {
  const Options o = parse_options(argc, argv);
  std::string work = o.dir;
  if (work.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rux-whole-run-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    work = name.data();
  } else if (mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(work.c_str());
    return 1;
  }

  std::printf("program: %s\nwork directory: %s\n\n", o.program.c_str(), work.c_str());
  std::fflush(stdout);
  std::vector<Row> rows;
  for (long long atoms : o.sizes) {
    Row row;
    sync(); // each size starts with nothing of the one before still to be written back
    if (!measure_size(o, work, shape_of(atoms), row)) {
      if (!o.keep) remove_tree(work);
      return 1;
    }
    rows.push_back(row);
  }
  Starts starts;
  const bool with_starts = o.starts > 0;
  // The large files of the sizes above are still being written back; every file the starts make
  // and delete would wait for that.
  if (with_starts) sync();
  if (with_starts && !measure_starts(o, work, starts)) {
    if (!o.keep) remove_tree(work);
    return 1;
  }
  unlink((work + "/reply-BIG").c_str());
  unlink((work + "/reply-QUARZ").c_str());
  if (!o.keep) remove_tree(work);

  std::printf("| atoms | symmetry lines | input MB | program s | cp s | program/cp | I/O floor s "
              "| program/floor | floor/cp | program peak RSS KiB | floor peak RSS KiB |\n");
  std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Row &r : rows)
    std::printf("| %lld | %d | %.1f | %.4f | %.4f | %.1f | %.4f | %.2f | %.1f | %ld | %ld |\n",
                r.size.atoms, r.size.symmetry_lines, r.megabytes, r.program.seconds, r.copy.seconds,
                r.program.seconds / r.copy.seconds, r.floor.seconds,
                r.program.seconds / r.floor.seconds, r.floor.seconds / r.copy.seconds,
                r.program.peak_kib, r.floor.peak_kib);
  std::printf("\n");

  const Row *smallest = nullptr;
  const Row *million = nullptr;
  for (const Row &r : rows) {
    if (r.size.atoms == 1000) smallest = &r;
    if (r.size.atoms == 1000000) million = &r;
  }
  if (million != nullptr) {
    const double ratio = million->program.seconds / million->floor.seconds;
    std::printf("- 1,000,000 atoms: program %.3f s = %.2f x the I/O floor (target <= 1.3): %s\n",
                million->program.seconds, ratio, verdict(ratio <= 1.3));
  }
  if (million != nullptr && smallest != nullptr) {
    const double mib = 1024.0;
    const double growth =
        static_cast<double>(million->program.peak_kib - smallest->program.peak_kib) / mib;
    const double peak = static_cast<double>(million->program.peak_kib) / mib;
    std::printf("- peak RSS: %.2f MiB at 1,000,000 atoms, %.2f MiB at 1,000 atoms, growth %.2f "
                "MiB (targets: growth <= 0.5 MiB, peak < 4 MiB): %s\n",
                peak, static_cast<double>(smallest->program.peak_kib) / mib, growth,
                verdict(growth <= 0.5 && peak < 4.0));
  }
  if (with_starts) {
    const double ratio = starts.program / starts.truth;
    std::printf("- example, %d starts: program %.1f us per start, /bin/true %.1f us per start, "
                "ratio %.2f (target <= 1.5): %s; example peak RSS %ld KiB\n",
                o.starts, starts.program / o.starts * 1e6, starts.truth / o.starts * 1e6, ratio,
                verdict(ratio <= 1.5), starts.program_peak_kib);
    std::printf("  (the I/O floor of the example, which makes, writes, reads back and deletes the "
                "same files: %.1f us per start, %.2f x /bin/true)\n",
                starts.floor / o.starts * 1e6, starts.floor / starts.truth);
  }
  if (with_starts && !o.installed.empty()) {
    const double ratio = starts.installed / starts.truth;
    std::printf("- installed program %s, %d starts: %.1f us per start, ratio %.2f to /bin/true "
                "(target <= 1.5): %s\n",
                o.installed.c_str(), o.starts, starts.installed / o.starts * 1e6, ratio,
                verdict(ratio <= 1.5));
  }
  return 0;
}
