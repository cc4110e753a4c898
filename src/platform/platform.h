// The thin layer over the operating system: handles, files, folders, terminals, the process. One
// interface, one implementation per system (src/platform/<system>/); nothing of a system's own
// headers or types shows here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rux::platform {

// A handle on an open file, pipe, terminal or folder, wide enough for any system's own (a
// descriptor, or a Windows HANDLE). Compared by value; its value means something to this layer
// alone, but a POSIX descriptor is its value there.
struct Handle {
  std::intptr_t value = -1;
  friend constexpr bool operator==(Handle a, Handle b) { return a.value == b.value; }
  friend constexpr bool operator!=(Handle a, Handle b) { return a.value != b.value; }
};

// No handle: what a failed opening gives, and what a caller that has none passes.
inline constexpr Handle no_handle{-1};
// The directory that names are taken in: a handle from open_directory, or current_directory for
// the process's current directory. Every call that names a file takes one, so that a run in a
// folder never needs to make it the current directory.
inline constexpr Handle current_directory{-2};

// The handle behind a descriptor of the C library (as public calls that show no system's types
// take an output: 1 for the standard output); no_handle for none.
Handle descriptor_handle(int descriptor);

// A descriptor of the C library that takes `h` over (closing it closes the handle), for a
// library that reads through descriptors; -1 when none can be had. close_descriptor closes one.
int handle_descriptor(Handle h);
void close_descriptor(int descriptor);

// The process's standard input, output and error.
Handle standard_input();
Handle standard_output();
Handle standard_error();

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
  unsupported,    // the file system cannot do it (a link, a nameless file, a kind of rename)
  other,          // any other failure
};

struct IoResult {
  int64_t count = 0; // bytes moved
  IoError error = IoError::none;
};

struct OpenResult {
  Handle handle = no_handle;
  IoError error = IoError::none;
};

// The system's own number for why the last failing call of this layer on this thread failed (a
// result other than none, false or no_handle), and its text in the system's words ("No such file
// or directory"), for messages that say the system's reason.
int last_system_error();
const char *error_text(int system_error);

bool is_terminal(Handle h);
// Reads and drops the rest of the input line a terminal has begun to deliver, up to and including
// its line end, so that none of it reaches the next program; the lines after it stay unread.
void drop_rest_of_line(Handle h);

// Reads at most `size` bytes, retrying after interruptions; count 0 at the end of the file.
IoResult read_some(Handle h, char *data, int size);

// Asked after a signal interrupts a call that waits (the opening of a FIFO without a writer, a
// read from a pipe without bytes): true to wait on, false to end the call, which then fails as
// `other` with the system's reason for an interrupted call. For a caller that must hand a
// signal on at once (an interpreter's handlers); the calls without it wait on.
struct WaitHook {
  bool (*keep_waiting)(void *context) = nullptr;
  void *context = nullptr;
};
IoResult read_some(Handle h, char *data, int size, WaitHook hook);
// Writes all `size` bytes, completing short writes and retrying after interruptions; a write
// that takes nothing fails as disk_full (last_system_error: no space). Async-signal-safe.
IoResult write_all(Handle h, const char *data, int64_t size);

enum class OpenMode : uint8_t { read, write, read_write };
// Opens an existing file (`create` makes it when absent; `exclusive` requires that it be absent:
// with `create`, an exclusive opening claims the name atomically, `exists` when it was taken).
// New files get read and write permission for everybody the umask allows.
OpenResult open_file_at(Handle directory, const char *path, OpenMode mode, bool create,
                        bool exclusive);
OpenResult open_file(const char *path, OpenMode mode, bool create, bool exclusive);
OpenResult open_file(const char *path, OpenMode mode, bool create, bool exclusive, WaitHook hook);
// Opens a pipe (FIFO) for writing only, without waiting for a reader: a pipe that nobody reads
// fails at once instead of blocking the run; then the handle blocks as usual.
OpenResult open_pipe_for_writing_at(Handle directory, const char *path);
IoError close_file(Handle h);
IoError delete_file_at(Handle directory, const char *path);
// True when something exists under the name (a symbolic link as itself), or when its existence
// cannot be tested.
bool file_exists_at(Handle directory, const char *path);

// A file without a name in the folder `folder` (named in `directory`), open for writing, for
// link_nameless_file_at to give it its name once it is whole: nothing is left behind if the
// process ends before. `unsupported` (or another error) where the system or the file system makes
// no such file.
OpenResult create_nameless_file_at(Handle directory, const char *folder);
// The ways to give a nameless file its name: by its handle alone (the quicker one, which a system
// may allow only some users), through the process's view of its own open files, or the first of
// these two that the system allows.
enum class NamelessLink { either, by_handle, by_open_files };
// Gives the nameless file `file` the name `path` (in `directory`) in the way `way`; `exists`
// where a file of that name is, which stays as it was.
IoError link_nameless_file_at(Handle file, Handle directory, const char *path,
                              NamelessLink way = NamelessLink::either);
// Gives the file `from` the name `to` as well (both in `directory`); `exists` where a file of
// that name is, `unsupported` where the file system keeps no such links.
IoError link_file_at(Handle directory, const char *from, const char *to);
// Renames `from` to `to` (both in `directory`) at once: with `replace` a file of that name is
// replaced (a folder is not: `invalid`); without, it stays as it was (`exists`), `unsupported`
// where the file system cannot rename on that condition.
IoError rename_file_at(Handle directory, const char *from, const char *to, bool replace);

// An exclusive lock on an open file, held until the handle is closed (or the process ends).
// Taken without waiting: `held_elsewhere` when another handle, of this process or another,
// holds a lock on the file; `unsupported` when the file system keeps no locks.
enum class LockResult : uint8_t { locked, held_elsewhere, unsupported };
LockResult lock_exclusive(Handle h);

IoResult seek_to(Handle h, int64_t offset);
IoError cut_file(Handle h, int64_t length);

struct FileInfo {
  bool regular = false;
  bool directory = false;
  bool pipe = false;
  bool link = false; // a symbolic link (only from entry_info_at)
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
};
bool file_info(Handle h, FileInfo &info);
// The facts of the file a name leads to (through symbolic links).
IoError path_info_at(Handle directory, const char *path, FileInfo &info);
// The facts of the entry a name is (a symbolic link as a link); its device and inode only where
// the system gives them without opening the entry (not on Windows, where a search asks this of
// every name).
IoError entry_info_at(Handle directory, const char *path, FileInfo &info);

// The names in the folder `path` but "." and "..", in the order the system lists them.
IoError list_folder(const char *path, std::vector<std::string> &names);
// What the symbolic link `path` (in `directory`) holds: the name it leads to, as it was written
// (relative to the link's folder unless absolute); "" when `path` is no link or cannot be read.
std::string link_text_at(Handle directory, const char *path);

// Reads at most `size` bytes at `offset` without moving the handle's position.
IoResult read_at(Handle h, char *data, int size, int64_t offset);

int process_id();
// The processors online, at least 1.
int processors_online();

// A handle on a directory, for the calls that take one. Close it with close_file.
OpenResult open_directory(const char *path);
// A pipe: what is written to ends[1] is read from ends[0].
IoError make_pipe(Handle ends[2]);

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
