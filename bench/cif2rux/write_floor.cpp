// The floor of writing cif2rux's files: the same names and sizes as a run left them, written
// into an empty folder by THREADS threads (each file made, written in one call and closed; no
// temporary name, nothing read, judged or converted), the files taken in the list's order.
// usage: cif_write_floor THREADS FOLDER LIST   (LIST: one "SIZE NAME" a line; prints the count)
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cif_write_floor THREADS FOLDER LIST\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  const std::string folder = argv[2];
  struct File {
    size_t size;
    std::string path;
  };
  std::vector<File> files;
  size_t largest = 0;
  std::ifstream list(argv[3]);
  for (File f; list >> f.size >> f.path;) {
    f.path = folder + "/" + f.path;
    largest = std::max(largest, f.size);
    files.push_back(std::move(f));
  }
  const std::string bytes(largest, 'x');
  std::atomic<size_t> next{0};
  std::atomic<int> faults{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < files.size();) {
      const int fd = open(files[i].path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 || write(fd, bytes.data(), files[i].size) != static_cast<ssize_t>(files[i].size) ||
          close(fd) != 0) {
        std::fprintf(stderr, "cif_write_floor: %s: %s\n", files[i].path.c_str(),
                     std::strerror(errno));
        faults.fetch_add(1);
      }
    }
  };
  std::vector<std::thread> crew;
  for (int t = 1; t < threads; ++t) crew.emplace_back(work);
  work();
  for (std::thread &t : crew) t.join();
  std::printf("%zu\n", files.size());
  return faults.load() == 0 ? 0 : 1;
}
