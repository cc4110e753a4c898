// The two ways of giving a nameless file its name, timed against each other: COUNT files of 1 KiB
// made nameless in FOLDER, written and linked, by the handle alone and through the process's
// view of its open files, ROUNDS times each, interleaved; the processor time (this thread's
// clock) per file of the best and the median round, in microseconds.
// usage: cif_nameless_links FOLDER [COUNT [ROUNDS]]
#include "platform/platform.h"
#include "program_support/whole_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace pf = rux::platform;

namespace {

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Makes and links `count` files named PREFIXn in `folder`, removes them again (untimed); the
// processor time of the making, or -1 when a link failed.
double round_of(const std::string &folder, int count, pf::NamelessLink way, const char *prefix) {
  const std::string bytes(1024, 'x');
  const double start = thread_seconds();
  for (int n = 0; n < count; ++n) {
    const pf::OpenResult made = pf::create_nameless_file_at(pf::current_directory, folder.c_str());
    if (made.error != pf::IoError::none) return -1;
    const std::string path = folder + "/" + prefix + std::to_string(n);
    const bool linked = rux::program_support::write_whole(made.handle, bytes) == 0 &&
                        pf::link_nameless_file_at(made.handle, pf::current_directory, path.c_str(),
                                                  way) == pf::IoError::none;
    (void)pf::close_file(made.handle);
    if (!linked) return -1;
  }
  const double spent = thread_seconds() - start;
  for (int n = 0; n < count; ++n)
    (void)pf::delete_file_at(pf::current_directory,
                             (folder + "/" + prefix + std::to_string(n)).c_str());
  return spent;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: cif_nameless_links FOLDER [COUNT [ROUNDS]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  struct Way {
    pf::NamelessLink way;
    const char *name, *prefix;
    std::vector<double> seconds;
  } ways[] = {{pf::NamelessLink::by_handle, "by the handle (AT_EMPTY_PATH)", "h", {}},
              {pf::NamelessLink::by_open_files, "through /proc/self/fd", "p", {}}};
  for (int r = 0; r < rounds; ++r)
    for (Way &w : ways) {
      const double s = round_of(folder, count, w.way, w.prefix);
      if (s < 0) {
        std::fprintf(stderr, "cif_nameless_links: %s: a file could not be made or linked\n",
                     w.name);
        return 1;
      }
      w.seconds.push_back(s);
    }
  std::printf("| way | µs a file, best | median |\n|---|---:|---:|\n");
  for (Way &w : ways) {
    std::sort(w.seconds.begin(), w.seconds.end());
    std::printf("| %s | %.2f | %.2f |\n", w.name, w.seconds.front() * 1e6 / count,
                w.seconds[w.seconds.size() / 2] * 1e6 / count);
  }
  return 0;
}
