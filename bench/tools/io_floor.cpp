// rux_io_floor: the I/O floor of a conversion. Moves the same bytes through the same files and
// buffer sizes as converting the structure file would, and converts nothing:
//   - the structure file is read from start to end in 1024-byte reads (after one read of its
//     last 1024 bytes, as the program looks at the tail of a file before reading it);
//   - the target file and two scratch files ZZnnnnnn, ZZannnnn are made in the current
//     directory; a file that is not empty is cut before its first write (a file that is empty
//     needs no cut: on ext4 cutting a file to zero also makes its closing start the write-back
//     of everything written to it, which a scratch file that is deleted next does not need);
//   - while the structure file is read, each scratch file receives one 62-byte record per atom,
//     spread over the input as the atom lines are, through a 1024-byte buffer;
//   - both scratch files are written out, set back to their start and read back in 1024-byte
//     reads, and for every atom an 80-byte record goes into the target file's 1024-byte buffer;
//   - the target file receives its title, header, cell, centring and symmetry records too, and
//     the scratch files are deleted at the end.
// usage: rux_io_floor STRUCTURE_FILE TARGET_FILE ATOMS SYMMETRY_LINES LATTICE_LETTER
#include "generator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int buffer_size = 1024;

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "rux_io_floor: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// A file written through a 1024-byte buffer, then read back through it.
struct File {
  const char *name = nullptr;
  int fd = -1;
  char buffer[buffer_size];
  int pos = 0;
  int last = -1;
  bool cut = false; // set when the file needs no cut, or has been cut

  void put(const char *bytes, int count) {
    if (!cut) {
      if (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0) fail(name);
      cut = true;
    }
    while (count > 0) {
      const int room = buffer_size - pos;
      const int n = count < room ? count : room;
      std::memcpy(buffer + pos, bytes, static_cast<size_t>(n));
      pos += n;
      bytes += n;
      count -= n;
      if (pos == buffer_size) flush();
    }
  }
  void flush() {
    if (pos > 0 && ::write(fd, buffer, static_cast<size_t>(pos)) != pos) fail(name);
    pos = 0;
  }
  void rewind() {
    flush();
    if (::lseek(fd, 0, SEEK_SET) < 0) fail(name);
    pos = 0;
    last = -1;
  }
  // Takes `count` bytes of the next record into `out`; false at the end of the file.
  bool take(char *out, int count) {
    while (count > 0) {
      if (pos > last) {
        const ssize_t n = ::read(fd, buffer, buffer_size);
        if (n < 0) fail(name);
        if (n == 0) return false;
        pos = 0;
        last = static_cast<int>(n) - 1;
      }
      const int have = last - pos + 1;
      const int m = count < have ? count : have;
      std::memcpy(out, buffer + pos, static_cast<size_t>(m));
      pos += m;
      out += m;
      count -= m;
    }
    return true;
  }
};

int create_exclusive(const char *name) {
  const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(name);
  return fd;
}

// A record of `length` characters (the first `filled` of them from `from`) and CR LF.
void put_record(File &f, const char *from, int filled, int length) {
  char record[96];
  std::memset(record, ' ', sizeof record);
  std::memcpy(record, from, static_cast<size_t>(filled));
  record[length] = '\r';
  record[length + 1] = '\n';
  f.put(record, length + 2);
}

File input, target, coordinates, deviations;

} // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: rux_io_floor STRUCTURE_FILE TARGET_FILE ATOMS SYMMETRY_LINES "
                         "LATTICE_LETTER\n");
    return 2;
  }
  rux_bench::StructureShape shape;
  shape.atoms = std::atoll(argv[3]);
  shape.symmetry_lines = std::atoi(argv[4]);
  shape.lattice_letter = argv[5][0];

  input.name = argv[1];
  input.fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (input.fd < 0) fail(argv[1]);
  struct stat info;
  if (::fstat(input.fd, &info) != 0) fail(argv[1]);
  const int64_t input_bytes = info.st_size;

  target.name = argv[2];
  target.fd = ::open(argv[2], O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (target.fd < 0) fail(argv[2]);
  if (::fstat(target.fd, &info) != 0) fail(argv[2]);
  target.cut = info.st_size == 0;
  static char names[2][16];
  const unsigned id = static_cast<unsigned>(::getpid()) % 1000000u;
  std::snprintf(names[0], sizeof names[0], "ZZ%06u", id);
  std::snprintf(names[1], sizeof names[1], "ZZa%05u", id % 100000u);
  coordinates.name = names[0];
  coordinates.fd = create_exclusive(names[0]);
  coordinates.cut = true; // made empty
  deviations.name = names[1];
  deviations.fd = create_exclusive(names[1]);
  deviations.cut = true;

  // The tail of the structure file, then the file from its start.
  char tail[buffer_size];
  if (input_bytes > 0 && ::pread(input.fd, tail, buffer_size,
                                 input_bytes > buffer_size ? input_bytes - buffer_size : 0) < 0)
    fail(argv[1]);
  char record[96];
  std::memset(record, ' ', sizeof record);
  put_record(target, record, 0, 80); // the title record

  int64_t read_so_far = 0;
  int64_t atoms_written = 0;
  for (;;) {
    const ssize_t n = ::read(input.fd, input.buffer, buffer_size);
    if (n < 0) fail(argv[1]);
    if (n == 0) break;
    read_so_far += n;
    // The atom lines seen so far, in proportion to the bytes read.
    const int64_t due = input_bytes > 0 ? read_so_far * shape.atoms / input_bytes : shape.atoms;
    for (; atoms_written < due; ++atoms_written) {
      put_record(coordinates, input.buffer, 60, 60);
      put_record(deviations, input.buffer + 40, 60, 60);
    }
  }
  for (; atoms_written < shape.atoms; ++atoms_written) {
    put_record(coordinates, input.buffer, 60, 60);
    put_record(deviations, input.buffer, 60, 60);
  }
  coordinates.rewind();
  deviations.rewind();

  put_record(target, record, 0, 71); // header
  put_record(target, record, 0, 60); // cell
  char first[96], second[96];
  for (int64_t i = 0; i < shape.atoms; ++i) {
    if (!coordinates.take(first, 62) || !deviations.take(second, 62)) {
      std::fprintf(stderr, "rux_io_floor: a scratch file ended early\n");
      return 1;
    }
    std::memcpy(first + 60, second + 30, 18);
    put_record(target, first, 78, 78);
  }
  for (int k = 0; k < rux_bench::centring_count(shape.lattice_letter); ++k)
    put_record(target, record, 0, 30);
  for (int s = 0; s < shape.symmetry_lines; ++s) put_record(target, record, 0, 72);

  target.flush();
  if (::close(target.fd) != 0 || ::close(input.fd) != 0) fail("close");
  for (File *f : {&coordinates, &deviations}) {
    ::close(f->fd);
    ::unlink(f->name);
  }
  return 0;
}
