// Windows calls behind the platform layer: every handle binary, names in UTF-8 reaching the
// system as UTF-16, each system error mapped once to an IoError.
#include "platform/platform.h"

#include "platform/windows/wide_text.h"

#include <shellapi.h>

#include <cstring>

namespace rux::platform {

using windows::system_handle;
using windows::WidePath;

namespace {

// The system's code for an exhausted quota, which mingw's headers do not name.
constexpr DWORD error_disk_quota_exceeded = 1295;

IoError map_error(DWORD e) {
  switch (e) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_BAD_UNIT:
    return IoError::not_found;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_WRITE_PROTECT:
  case ERROR_INVALID_HANDLE:
  case ERROR_NETWORK_ACCESS_DENIED:
  case ERROR_DELETE_PENDING:
    return IoError::access_denied;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return IoError::exists;
  case ERROR_TOO_MANY_OPEN_FILES:
  case ERROR_NO_SYSTEM_RESOURCES:
    return IoError::too_many_files;
  case ERROR_INVALID_NAME:
  case ERROR_INVALID_PARAMETER:
  case ERROR_FILENAME_EXCED_RANGE:
  case ERROR_DIRECTORY:
  case ERROR_BAD_PATHNAME:
  case ERROR_INVALID_FUNCTION:
  case ERROR_NOT_SUPPORTED:
    return IoError::invalid;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
  case error_disk_quota_exceeded:
    return IoError::disk_full;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
    return IoError::no_memory;
  default:
    return IoError::other;
  }
}

IoResult failed() { return {-1, map_error(GetLastError())}; }

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

// Every opening shares reading, writing and deleting: the platform's default of no sharing
// restriction, and the removal on an interruption can delete files that are still open.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_directory(const wchar_t *path) {
  const DWORD a = GetFileAttributesW(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Typed lines read from the console ahead of the caller, as UTF-8: a line's bytes beyond what one
// read could take. The console is the process's one, so what it delivered belongs to the process.
struct ConsoleAhead {
  char bytes[4 * 1024];
  int first = 0;
  int end = 0;
};
ConsoleAhead console_ahead;

// Reads what the console delivers of a typed line (UTF-16, through the console's own line
// editing) into console_ahead as UTF-8; false on a failure, with no bytes at the end of input.
bool read_console_line(HANDLE h) {
  wchar_t units[1024];
  DWORD got = 0;
  if (!ReadConsoleW(h, units, 1024 - 1, &got, nullptr)) return false;
  // A pair of surrogates is never split between two reads.
  if (got > 0 && units[got - 1] >= 0xD800 && units[got - 1] <= 0xDBFF) {
    DWORD more = 0;
    if (ReadConsoleW(h, units + got, 1, &more, nullptr)) got += more;
  }
  console_ahead.first = 0;
  console_ahead.end = 0;
  if (got == 0) return true;
  const int n = windows::wide_to_utf8(units, static_cast<int>(got), console_ahead.bytes,
                                      static_cast<int>(sizeof console_ahead.bytes));
  if (n < 0) return false;
  console_ahead.end = n;
  return true;
}

IoResult read_console(HANDLE h, char *data, int size) {
  if (console_ahead.first == console_ahead.end && !read_console_line(h)) return failed();
  int n = console_ahead.end - console_ahead.first;
  if (n > size) n = size;
  std::memcpy(data, console_ahead.bytes + console_ahead.first, static_cast<size_t>(n));
  console_ahead.first += n;
  return {n, IoError::none};
}

// UTF-8 bytes shown on the console as the characters they are, whatever its code page. A
// character cut between two writes waits for its rest.
struct ConsoleCarry {
  char bytes[4];
  int count = 0;
};
ConsoleCarry console_carry;

int utf8_sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

IoResult write_console(HANDLE h, const char *data, int64_t size) {
  char piece[1024 + 4];
  wchar_t units[1024 + 4];
  int64_t done = 0;
  while (done < size) {
    int n = console_carry.count;
    std::memcpy(piece, console_carry.bytes, static_cast<size_t>(n));
    const int64_t take = size - done < 1024 ? size - done : 1024;
    std::memcpy(piece + n, data + done, static_cast<size_t>(take));
    n += static_cast<int>(take);
    done += take;
    // Holds back the start of a character whose last bytes are still to come.
    int cut = n;
    for (int back = 1; back <= 3 && back <= n; ++back) {
      const unsigned char c = static_cast<unsigned char>(piece[n - back]);
      if ((c & 0xC0) == 0x80) continue;
      if (c >= 0xC0 && utf8_sequence_length(c) > back) cut = n - back;
      break;
    }
    console_carry.count = n - cut;
    std::memcpy(console_carry.bytes, piece + cut, static_cast<size_t>(n - cut));
    if (cut == 0) continue;
    // Bytes that are no UTF-8 are shown as the replacement character, as a terminal would.
    const int w = MultiByteToWideChar(CP_UTF8, 0, piece, cut, units, 1024 + 4);
    int shown = 0;
    while (shown < w) {
      DWORD wrote = 0;
      if (!WriteConsoleW(h, units + shown, static_cast<DWORD>(w - shown), &wrote, nullptr) ||
          wrote == 0) {
        IoResult r = failed();
        r.count = done;
        return r;
      }
      shown += static_cast<int>(wrote);
    }
  }
  return {done, IoError::none};
}

IoResult opened(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return failed();
  return {windows::layer_handle(h), IoError::none};
}

} // namespace

bool is_terminal(int fd) { return is_console(system_handle(fd)); }

IoResult read_some(int fd, char *data, int size) {
  const HANDLE h = system_handle(fd);
  if (is_console(h)) return read_console(h, data, size);
  DWORD got = 0;
  if (ReadFile(h, data, static_cast<DWORD>(size), &got, nullptr)) return {got, IoError::none};
  // The writer of a pipe has gone: the end of its data.
  if (GetLastError() == ERROR_BROKEN_PIPE) return {0, IoError::none};
  return failed();
}

void drop_rest_of_line(int fd) {
  const HANDLE h = system_handle(fd);
  if (!is_console(h)) return;
  for (;;) {
    if (console_ahead.first == console_ahead.end && !read_console_line(h)) return;
    if (console_ahead.first == console_ahead.end) return;
    const char *from = console_ahead.bytes + console_ahead.first;
    const void *lf =
        std::memchr(from, '\n', static_cast<size_t>(console_ahead.end - console_ahead.first));
    if (lf != nullptr) {
      console_ahead.first += static_cast<int>(static_cast<const char *>(lf) - from) + 1;
      return;
    }
    console_ahead.first = console_ahead.end;
  }
}

IoResult write_all(int fd, const char *data, int64_t size) {
  const HANDLE h = system_handle(fd);
  if (is_console(h)) return write_console(h, data, size);
  int64_t done = 0;
  while (done < size) {
    const int64_t left = size - done;
    const DWORD want = left < (1 << 30) ? static_cast<DWORD>(left) : (1u << 30);
    DWORD wrote = 0;
    if (!WriteFile(h, data + done, want, &wrote, nullptr)) {
      IoResult r = failed();
      r.count = done;
      return r;
    }
    if (wrote == 0) return {done, IoError::disk_full};
    done += wrote;
  }
  return {done, IoError::none};
}

IoResult open_file_at(int directory, const char *path, OpenMode mode, bool create, bool exclusive) {
  WidePath wide;
  if (!windows::wide_path(directory, path, wide)) return {-1, IoError::invalid};
  DWORD access = 0;
  switch (mode) {
  case OpenMode::read:
    access = GENERIC_READ;
    break;
  case OpenMode::write:
    access = GENERIC_WRITE;
    break;
  case OpenMode::read_write:
    access = GENERIC_READ | GENERIC_WRITE;
    break;
  }
  DWORD disposition = OPEN_EXISTING;
  if (create) disposition = exclusive ? CREATE_NEW : OPEN_ALWAYS;
  const HANDLE h = CreateFileW(wide.text, access, share_all, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) return opened(h);
  const DWORD e = GetLastError();
  // A folder cannot be opened as a file: an invalid request, as where folders can be opened.
  if (e == ERROR_ACCESS_DENIED && is_directory(wide.text)) return {-1, IoError::invalid};
  return {-1, map_error(e)};
}

IoResult open_file(const char *path, OpenMode mode, bool create, bool exclusive) {
  return open_file_at(current_directory, path, mode, create, exclusive);
}

IoResult open_pipe_for_writing_at(int directory, const char *path) {
  // A named pipe without a server, or whose instances are all taken, fails at once.
  return open_file_at(directory, path, OpenMode::write, false, false);
}

IoError close_file(int fd) {
  if (fd >= 0 && fd <= 2) return IoError::none; // the standard handles stay the process's
  if (CloseHandle(system_handle(fd))) return IoError::none;
  return map_error(GetLastError());
}

IoError delete_file_at(int directory, const char *path) {
  WidePath wide;
  if (!windows::wide_path(directory, path, wide)) return IoError::invalid;
  if (DeleteFileW(wide.text)) return IoError::none;
  return map_error(GetLastError());
}

bool file_exists_at(int directory, const char *path) {
  WidePath wide;
  if (!windows::wide_path(directory, path, wide)) return true;
  if (GetFileAttributesW(wide.text) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = GetLastError();
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

LockResult lock_exclusive(int fd) {
  // Locks on this system bar other handles from the bytes they cover: the lock takes the last
  // byte a file can have, which no record ever reaches, so that it only marks the file as held.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  if (LockFileEx(system_handle(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at))
    return LockResult::locked;
  const DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return LockResult::held_elsewhere;
  return LockResult::unsupported;
}

IoResult seek_to(int fd, int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  LARGE_INTEGER now;
  if (!SetFilePointerEx(system_handle(fd), to, &now, FILE_BEGIN)) return failed();
  return {now.QuadPart, IoError::none};
}

IoError cut_file(int fd, int64_t length) {
  // The end is set where the handle stands: it goes there and back, as a cut leaves the position.
  const HANDLE h = system_handle(fd);
  LARGE_INTEGER zero{};
  LARGE_INTEGER was;
  if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) return map_error(GetLastError());
  LARGE_INTEGER to;
  to.QuadPart = length;
  IoError e = IoError::none;
  if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
    e = map_error(GetLastError());
  SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
  return e;
}

bool file_info(int fd, FileInfo &info) {
  const HANDLE h = system_handle(fd);
  info = FileInfo{};
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
  if (type == FILE_TYPE_PIPE) {
    info.pipe = true;
    return true;
  }
  if (type != FILE_TYPE_DISK) return true; // a console or another device
  BY_HANDLE_FILE_INFORMATION about;
  if (!GetFileInformationByHandle(h, &about)) return false;
  info.directory = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.directory;
  info.size =
      static_cast<int64_t>((static_cast<uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow);
  info.device = about.dwVolumeSerialNumber;
  info.inode = (static_cast<uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
  return true;
}

bool path_info_at(int directory, const char *path, FileInfo &info) {
  WidePath wide;
  if (!windows::wide_path(directory, path, wide)) return false;
  // A named pipe is known by its name: opening it to look would take one of its instances.
  if (wide.length > 9 && (wide.text[0] == L'\\' || wide.text[0] == L'/') &&
      (wide.text[1] == L'\\' || wide.text[1] == L'/') && wide.text[2] == L'.' &&
      _wcsnicmp(wide.text + 4, L"pipe", 4) == 0 &&
      (wide.text[8] == L'\\' || wide.text[8] == L'/')) {
    info = FileInfo{};
    info.pipe = true;
    return true;
  }
  const HANDLE h = CreateFileW(wide.text, 0, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = file_info(static_cast<int>(windows::layer_handle(h)), info);
  CloseHandle(h);
  return known;
}

IoResult read_at(int fd, char *data, int size, int64_t offset) {
  // A read at a place moves a handle's position on this system: it is put back.
  const HANDLE h = system_handle(fd);
  LARGE_INTEGER zero{};
  LARGE_INTEGER was;
  if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) return failed();
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  IoResult r{0, IoError::none};
  if (ReadFile(h, data, static_cast<DWORD>(size), &got, &at))
    r.count = got;
  else if (GetLastError() != ERROR_HANDLE_EOF)
    r = failed();
  SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
  return r;
}

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

IoResult open_directory(const char *path) {
  WidePath wide;
  if (!windows::wide_path(current_directory, path, wide)) return {0, IoError::invalid};
  // The handle keeps the folder itself: names are taken in it wherever it is moved meanwhile.
  const HANDLE h = CreateFileW(wide.text, 0, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {0, map_error(GetLastError())};
  if (!is_directory(wide.text)) {
    CloseHandle(h);
    return {0, IoError::not_found};
  }
  return {windows::layer_handle(h), IoError::none};
}

IoError make_pipe(int fds[2]) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return map_error(GetLastError());
  fds[0] = static_cast<int>(windows::layer_handle(read_end));
  fds[1] = static_cast<int>(windows::layer_handle(write_end));
  return IoError::none;
}

const char *device_path(DevicePath device) {
  switch (device) {
  case DevicePath::printer:
    return "\\\\.\\LPT1";
  case DevicePath::serial_port:
    return "\\\\.\\COM1";
  case DevicePath::null_device:
    break;
  }
  return "\\\\.\\NUL";
}

bool takes_windows_device_names() { return true; }

void windows_device_path(const char *name, char *path) {
  // The device itself, in the system's namespace of devices, whatever the current folder.
  std::memcpy(path, "\\\\.\\", 4);
  int n = 4;
  for (; name[n - 4] != '\0' && n < 15; ++n) {
    const char c = name[n - 4];
    path[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  path[n] = '\0';
}

char **utf8_arguments(int &argc, char **argv) {
  // The C run-time's arguments are in the ANSI code page, which cannot hold every name: the wide
  // command line, split by the system's rules, in UTF-8.
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return argv;
  size_t bytes = sizeof(char *) * static_cast<size_t>(count + 1);
  for (int i = 0; i < count; ++i)
    bytes += static_cast<size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr));
  // Kept to the end of the process, as the system keeps the arguments it hands over.
  char *block = static_cast<char *>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (block == nullptr) {
    LocalFree(wide);
    return argv;
  }
  char **list = reinterpret_cast<char **>(block);
  char *text = block + sizeof(char *) * static_cast<size_t>(count + 1);
  const char *end = block + bytes;
  for (int i = 0; i < count; ++i) {
    list[i] = text;
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, static_cast<int>(end - text),
                                      nullptr, nullptr);
    text += n > 0 ? n : 0;
    if (n <= 0) *text++ = '\0';
  }
  list[count] = nullptr;
  LocalFree(wide);
  argc = count;
  return list;
}

void exit_process(int status) { ExitProcess(static_cast<UINT>(status)); }

} // namespace rux::platform
