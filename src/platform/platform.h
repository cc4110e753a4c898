// The thin layer over the operating system: handles, files, terminals, the process id.
#pragma once

#include <cstdint>

namespace rux::platform {

// What went wrong with a call, in the terms the record layer and the opening report.
enum class IoError : uint8_t {
  none,
  not_found,      // the file or its directory does not exist
  access_denied,  // refused by permissions, a read-only file system or handle
  exists,         // exclusive creation of an existing file
  too_many_files, // the process or the system has no handle left
  invalid,        // the request itself is invalid (a bad name, a directory)
  disk_full,      // no space on the device or quota exhausted
  no_memory,      // the system has no memory for the request
  other,          // any other failure
};

struct IoResult {
  int64_t count = 0; // bytes moved, or the new handle for opens
  IoError error = IoError::none;
};

bool is_terminal(int fd);
// Reads and drops the rest of the input line a terminal has begun to deliver, up to and including
// its line end, so that none of it reaches the next program; the lines after it stay unread.
void drop_rest_of_line(int fd);

// Reads at most `size` bytes, retrying after interruptions; count 0 at the end of the file.
IoResult read_some(int fd, char *data, int size);
// Writes all `size` bytes, completing short writes and retrying after interruptions.
IoResult write_all(int fd, const char *data, int64_t size);

// The directory that names are taken in: a handle from open_directory, or current_directory for
// the process's current directory. Every call that names a file takes one, so that a run in a
// folder never needs to make it the current directory.
inline constexpr int current_directory = -2;

enum class OpenMode : uint8_t { read, write, read_write };
// Opens an existing file (`create` makes it when absent; `exclusive` requires that it be absent:
// with `create`, an exclusive opening claims the name atomically, `exists` when it was taken).
// New files get read and write permission for everybody the umask allows.
IoResult open_file_at(int directory, const char *path, OpenMode mode, bool create, bool exclusive);
IoResult open_file(const char *path, OpenMode mode, bool create, bool exclusive);
// Opens a pipe (FIFO) for writing only, without waiting for a reader: a pipe that nobody reads
// fails at once instead of blocking the run; then the handle blocks as usual.
IoResult open_pipe_for_writing_at(int directory, const char *path);
IoError close_file(int fd);
IoError delete_file_at(int directory, const char *path);
// True when something exists under the name, or when its existence cannot be tested.
bool file_exists_at(int directory, const char *path);

// An exclusive lock on an open file, held until the handle is closed (or the process ends).
// Taken without waiting: `held_elsewhere` when another handle, of this process or another,
// holds a lock on the file; `unsupported` when the file system keeps no locks.
enum class LockResult : uint8_t { locked, held_elsewhere, unsupported };
LockResult lock_exclusive(int fd);

IoResult seek_to(int fd, int64_t offset);
IoError cut_file(int fd, int64_t length);

struct FileInfo {
  bool regular = false;
  bool directory = false;
  bool pipe = false;
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};
bool file_info(int fd, FileInfo &info);
// The facts of the file a name leads to (through symbolic links).
bool path_info_at(int directory, const char *path, FileInfo &info);

// Reads at most `size` bytes at `offset` without moving the handle's position.
IoResult read_at(int fd, char *data, int size, int64_t offset);

int process_id();

// A handle on a directory, for the calls that take one; `count` is the handle. Close it with
// close_file.
IoResult open_directory(const char *path);
// A pipe: what is written to fds[1] is read from fds[0].
IoError make_pipe(int fds[2]);

// The program's arguments in UTF-8, `argc` set to their number: `argv` itself where the system
// hands them over so; where it hands them over in another encoding, its own wide record of them
// converted, kept to the end of the process.
char **utf8_arguments(int &argc, char **argv);

// The devices that the dialogue's device names stand for, by the path that opens each here.
enum class DevicePath : uint8_t { printer, serial_port, null_device };
const char *device_path(DevicePath device);

// The names that Windows gives devices of its own beyond those of the dialogue's table, which it
// takes in any letter case, with any extension and wherever they stand in a path: the other
// serial ports and printers, the console's input and output (`console`). No file meant for
// Windows can take one.
struct SystemDeviceName {
  const char *name;
  bool console;
};
inline constexpr SystemDeviceName windows_device_names[] = {
    {"COM2", false}, {"COM3", false},  {"COM4", false},   {"COM5", false}, {"COM6", false},
    {"COM7", false}, {"COM8", false},  {"COM9", false},   {"LPT2", false}, {"LPT3", false},
    {"LPT4", false}, {"LPT5", false},  {"LPT6", false},   {"LPT7", false}, {"LPT8", false},
    {"LPT9", false}, {"CONIN$", true}, {"CONOUT$", true},
};
// Whether this system takes windows_device_names for its devices; where it does, the path that
// opens the device of one that is no console, written into `path` (room for 16 bytes).
bool takes_windows_device_names();
void windows_device_path(const char *name, char *path);

// Ends the process at once with `status`; nothing is buffered above this layer.
[[noreturn]] void exit_process(int status);

} // namespace rux::platform
