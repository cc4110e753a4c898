// Windows calls behind the platform layer: every handle binary, names in UTF-8 reaching the
// system as UTF-16, each system error mapped once to an IoError.
#include "platform/platform.h"

#include "platform/windows/wide_text.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace rux::platform {

using windows::system_handle;
using windows::WidePath;

namespace {

// The system's code for an exhausted quota, which mingw's headers do not name.
constexpr DWORD error_disk_quota_exceeded = 1295;
// The system's code for an operation that a folder does not support: a folder opened as a file.
constexpr DWORD error_is_a_directory = 336;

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

// The system's reason for this thread's last failure in this layer, kept apart from the
// system's own last error, which the calls that clean up after a failure overwrite.
thread_local DWORD last_failure = 0;

IoError failure(DWORD e) {
  last_failure = e;
  return map_error(e);
}
IoError failure() { return failure(GetLastError()); }
IoResult failed() { return {-1, failure()}; }
OpenResult open_failed(DWORD e) { return {no_handle, failure(e)}; }

// Only a standard handle can be a console here (the dialogue's console names take the standard
// handles): the others are never asked, as asking costs a call into the system.
bool is_console(HANDLE h) {
  if (h != GetStdHandle(STD_INPUT_HANDLE) && h != GetStdHandle(STD_OUTPUT_HANDLE) &&
      h != GetStdHandle(STD_ERROR_HANDLE))
    return false;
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

OpenResult opened(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return open_failed(GetLastError());
  return {windows::layer_handle(h), IoError::none};
}

// The wide path of a name; false, said as the system's invalid name, for one no file can have.
bool wide_name(Handle directory, const char *path, WidePath &wide) {
  if (windows::wide_path(directory, path, wide)) return true;
  last_failure = ERROR_INVALID_NAME;
  return false;
}

void fill_info(const BY_HANDLE_FILE_INFORMATION &about, FileInfo &info) {
  info.directory = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.directory;
  info.size =
      static_cast<int64_t>((static_cast<uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow);
  info.device = about.dwVolumeSerialNumber;
  info.inode = (static_cast<uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
}

// A named pipe is known by its name: opening it to look would take one of its instances.
bool names_a_pipe(const WidePath &wide) {
  auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  return wide.length > 9 && separator(wide.text[0]) && separator(wide.text[1]) &&
         wide.text[2] == L'.' && separator(wide.text[3]) &&
         _wcsnicmp(wide.text + 4, L"pipe", 4) == 0 && separator(wide.text[8]);
}

// The facts of what `wide` names, the entry itself (`entry`, a link as a link) or where it leads.
IoError info_of_path(const WidePath &wide, FileInfo &info, bool entry) {
  info = FileInfo{};
  if (names_a_pipe(wide)) {
    info.pipe = true;
    return IoError::none;
  }
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (entry) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE h = CreateFileW(wide.text, 0, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure();
  const bool known = file_info(windows::layer_handle(h), info);
  const DWORD error = GetLastError();
  if (entry && known) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      info.link = true;
      info.regular = false;
      info.directory = false;
    }
  }
  CloseHandle(h);
  return known ? IoError::none : failure(error);
}

} // namespace

Handle descriptor_handle(int descriptor) {
  const intptr_t h = _get_osfhandle(descriptor);
  return h == -1 || h == -2 ? no_handle : Handle{h};
}

int handle_descriptor(Handle h) {
  const int descriptor = _open_osfhandle(h.value, _O_RDONLY | _O_BINARY);
  if (descriptor < 0) last_failure = ERROR_TOO_MANY_OPEN_FILES;
  return descriptor;
}

void close_descriptor(int descriptor) { (void)_close(descriptor); }

Handle standard_input() { return windows::layer_handle(GetStdHandle(STD_INPUT_HANDLE)); }
Handle standard_output() { return windows::layer_handle(GetStdHandle(STD_OUTPUT_HANDLE)); }
Handle standard_error() { return windows::layer_handle(GetStdHandle(STD_ERROR_HANDLE)); }

int last_system_error() { return static_cast<int>(last_failure); }

namespace {

// The reasons that both systems know, in the words that the C library gives them on the other:
// a message names the same reason in the same bytes wherever the program runs.
struct SharedReason {
  DWORD error;
  const char *text;
};
constexpr SharedReason shared_reasons[] = {
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_INVALID_DRIVE, "No such file or directory"},
    {ERROR_BAD_NETPATH, "No such file or directory"},
    {ERROR_BAD_NET_NAME, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_NETWORK_ACCESS_DENIED, "Permission denied"},
    {ERROR_WRITE_PROTECT, "Read-only file system"},
    {ERROR_FILE_EXISTS, "File exists"},
    {ERROR_ALREADY_EXISTS, "File exists"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"},
    {ERROR_DISK_FULL, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, "No space left on device"},
    {error_disk_quota_exceeded, "Disk quota exceeded"},
    {ERROR_NOT_ENOUGH_MEMORY, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, "Cannot allocate memory"},
    {ERROR_INVALID_NAME, "Invalid argument"},
    {ERROR_BAD_PATHNAME, "Invalid argument"},
    {ERROR_INVALID_PARAMETER, "Invalid argument"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_DIRECTORY, "Not a directory"},
    {error_is_a_directory, "Is a directory"},
    {ERROR_DIR_NOT_EMPTY, "Directory not empty"},
    {ERROR_BROKEN_PIPE, "Broken pipe"},
    {ERROR_NO_DATA, "Broken pipe"},
    {ERROR_NOT_SAME_DEVICE, "Invalid cross-device link"},
    {ERROR_NOT_SUPPORTED, "Operation not supported"},
};

} // namespace

const char *error_text(int system_error) {
  for (const SharedReason &r : shared_reasons)
    if (r.error == static_cast<DWORD>(system_error)) return r.text;
  // A reason of this system's own (a file that another program holds, a lock): the system's own
  // sentence, in UTF-8, without the line end and the full stop it closes with.
  thread_local char text[1024];
  wchar_t wide[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(system_error), 0, wide, 512, nullptr);
  while (n > 0 && (wide[n - 1] == L'\r' || wide[n - 1] == L'\n' || wide[n - 1] == L' ' ||
                   wide[n - 1] == L'.'))
    --n;
  const int bytes = n > 0 ? windows::wide_to_utf8(wide, static_cast<int>(n), text, 1023) : -1;
  if (bytes <= 0) {
    std::snprintf(text, sizeof text, "system error %d", system_error);
    return text;
  }
  text[bytes] = '\0';
  return text;
}

bool is_terminal(Handle h) { return is_console(system_handle(h)); }

// The console's control events run their handler on a thread of its own and interrupt no call
// here: a wait goes on until the handler ends the process, and a hook is never asked.
IoResult read_some(Handle h, char *data, int size, WaitHook) { return read_some(h, data, size); }

IoResult read_some(Handle handle, char *data, int size) {
  const HANDLE h = system_handle(handle);
  if (is_console(h)) return read_console(h, data, size);
  DWORD got = 0;
  if (ReadFile(h, data, static_cast<DWORD>(size), &got, nullptr)) return {got, IoError::none};
  // The writer of a pipe has gone: the end of its data.
  if (GetLastError() == ERROR_BROKEN_PIPE) return {0, IoError::none};
  return failed();
}

void drop_rest_of_line(Handle handle) {
  const HANDLE h = system_handle(handle);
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

IoResult write_all(Handle handle, const char *data, int64_t size) {
  const HANDLE h = system_handle(handle);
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
    if (wrote == 0) return {done, failure(ERROR_DISK_FULL)};
    done += wrote;
  }
  return {done, IoError::none};
}

OpenResult open_file_at(Handle directory, const char *path, OpenMode mode, bool create,
                        bool exclusive) {
  WidePath wide;
  if (!wide_name(directory, path, wide)) return OpenResult{no_handle, IoError::invalid};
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
  if (e == ERROR_ACCESS_DENIED && is_directory(wide.text)) {
    last_failure = error_is_a_directory;
    return {no_handle, IoError::invalid};
  }
  return open_failed(e);
}

OpenResult open_file(const char *path, OpenMode mode, bool create, bool exclusive) {
  return open_file_at(current_directory, path, mode, create, exclusive);
}

OpenResult open_file(const char *path, OpenMode mode, bool create, bool exclusive, WaitHook) {
  return open_file(path, mode, create, exclusive); // as read_some: no event interrupts it
}

OpenResult open_pipe_for_writing_at(Handle directory, const char *path) {
  // A named pipe without a server, or whose instances are all taken, fails at once.
  return open_file_at(directory, path, OpenMode::write, false, false);
}

IoError close_file(Handle h) {
  if (CloseHandle(system_handle(h))) return IoError::none;
  return failure();
}

IoError delete_file_at(Handle directory, const char *path) {
  WidePath wide;
  if (!wide_name(directory, path, wide)) return IoError::invalid;
  if (DeleteFileW(wide.text)) return IoError::none;
  return failure();
}

bool file_exists_at(Handle directory, const char *path) {
  WidePath wide;
  if (!wide_name(directory, path, wide)) return true;
  if (GetFileAttributesW(wide.text) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = GetLastError();
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

OpenResult create_nameless_file_at(Handle, const char *) {
  // No file is made without a name here: the caller takes a temporary name of its own.
  last_failure = ERROR_NOT_SUPPORTED;
  return {no_handle, IoError::unsupported};
}

IoError link_nameless_file_at(Handle, Handle, const char *, NamelessLink) {
  last_failure = ERROR_NOT_SUPPORTED;
  return IoError::unsupported;
}

IoError link_file_at(Handle directory, const char *from, const char *to) {
  WidePath source;
  if (!wide_name(directory, from, source)) return IoError::invalid;
  WidePath link;
  if (!wide_name(directory, to, link)) return IoError::invalid;
  if (CreateHardLinkW(link.text, source.text, nullptr)) return IoError::none;
  const DWORD e = GetLastError();
  if (e == ERROR_INVALID_FUNCTION || e == ERROR_NOT_SUPPORTED || e == ERROR_NOT_SAME_DEVICE) {
    last_failure = e;
    return IoError::unsupported;
  }
  return failure(e);
}

IoError rename_file_at(Handle directory, const char *from, const char *to, bool replace) {
  WidePath source;
  if (!wide_name(directory, from, source)) return IoError::invalid;
  WidePath target;
  if (!wide_name(directory, to, target)) return IoError::invalid;
  // One step of the file system either way: without replacing, a file of the name stays.
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  if (MoveFileExW(source.text, target.text, flags)) return IoError::none;
  const DWORD e = GetLastError();
  if (replace && e == ERROR_ACCESS_DENIED && is_directory(target.text)) {
    last_failure = e;
    return IoError::invalid; // a folder of the name is never replaced
  }
  return failure(e);
}

LockResult lock_exclusive(Handle h) {
  // Locks on this system bar other handles from the bytes they cover: the lock takes the last
  // byte a file can have, which no record ever reaches, so that it only marks the file as held.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  if (LockFileEx(system_handle(h), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at))
    return LockResult::locked;
  const DWORD e = GetLastError();
  last_failure = e;
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return LockResult::held_elsewhere;
  return LockResult::unsupported;
}

IoResult seek_to(Handle h, int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  LARGE_INTEGER now;
  if (!SetFilePointerEx(system_handle(h), to, &now, FILE_BEGIN)) return failed();
  return {now.QuadPart, IoError::none};
}

IoError cut_file(Handle handle, int64_t length) {
  // The end is set where the handle stands: it goes there and back, as a cut leaves the position.
  const HANDLE h = system_handle(handle);
  LARGE_INTEGER zero{};
  LARGE_INTEGER was;
  if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT)) return failure();
  LARGE_INTEGER to;
  to.QuadPart = length;
  IoError e = IoError::none;
  if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) e = failure();
  SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
  return e;
}

bool file_info(Handle handle, FileInfo &info) {
  const HANDLE h = system_handle(handle);
  info = FileInfo{};
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    (void)failure();
    return false;
  }
  if (type == FILE_TYPE_PIPE) {
    info.pipe = true;
    return true;
  }
  if (type != FILE_TYPE_DISK) return true; // a console or another device
  BY_HANDLE_FILE_INFORMATION about;
  if (!GetFileInformationByHandle(h, &about)) {
    (void)failure();
    return false;
  }
  fill_info(about, info);
  return true;
}

IoError path_info_at(Handle directory, const char *path, FileInfo &info) {
  WidePath wide;
  if (!wide_name(directory, path, wide)) return IoError::invalid;
  return info_of_path(wide, info, false);
}

IoError entry_info_at(Handle directory, const char *path, FileInfo &info) {
  WidePath wide;
  if (!wide_name(directory, path, wide)) return IoError::invalid;
  // An entry's kind and size from its folder, without opening it (a folder's search asks this of
  // every name); a reparse point is opened to tell a link from the rest, and so is whatever
  // needs its identity.
  WIN32_FILE_ATTRIBUTE_DATA about;
  if (names_a_pipe(wide) || !GetFileAttributesExW(wide.text, GetFileExInfoStandard, &about) ||
      (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return info_of_path(wide, info, true);
  info = FileInfo{};
  info.directory = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.regular = !info.directory && (about.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  info.size =
      static_cast<int64_t>((static_cast<uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow);
  return IoError::none;
}

IoError list_folder(const char *path, std::vector<std::string> &names) {
  WidePath wide;
  const std::string pattern = std::string(path) + "\\*";
  if (!windows::wide_path(current_directory, pattern.c_str(), wide)) {
    last_failure = ERROR_INVALID_NAME;
    return IoError::invalid;
  }
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(wide.text, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return failure();
  DWORD error = ERROR_SUCCESS;
  do {
    const wchar_t *n = found.cFileName;
    if ((n[0] == L'.' && n[1] == L'\0') || (n[0] == L'.' && n[1] == L'.' && n[2] == L'\0'))
      continue;
    char name[MAX_PATH * 4];
    const int bytes = windows::wide_to_utf8(n, static_cast<int>(wcslen(n)), name, sizeof name);
    if (bytes > 0) names.emplace_back(name, static_cast<size_t>(bytes));
  } while (FindNextFileW(search, &found));
  error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? IoError::none : failure(error);
}

namespace {

// The reparse data of a symbolic link as the file system hands it over: the tag, the names'
// places in the buffer of UTF-16 units behind (the name the system follows and the one shown),
// and whether the name is relative to the link's folder.
struct SymbolicLinkData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset; // in bytes, from `names`
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  ULONG flags;
  WCHAR names[1];
};
constexpr ULONG link_relative = 1;

} // namespace

std::string link_text_at(Handle directory, const char *path) {
  WidePath wide;
  if (!wide_name(directory, path, wide)) return std::string();
  const HANDLE h = CreateFileW(wide.text, 0, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    (void)failure();
    return std::string();
  }
  alignas(8) static thread_local unsigned char buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  DWORD got = 0;
  const bool read = DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer,
                                    &got, nullptr) != 0;
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!read) {
    (void)failure(error); // no reparse point: no link
    return std::string();
  }
  const auto *link = reinterpret_cast<const SymbolicLinkData *>(buffer);
  const size_t names_at = offsetof(SymbolicLinkData, names);
  if (got < names_at || link->tag != IO_REPARSE_TAG_SYMLINK) {
    last_failure = ERROR_NOT_SUPPORTED; // a junction or another kind of reparse point
    return std::string();
  }
  // The name as it was written: the shown one, else the followed one without the prefix of the
  // system's namespace.
  size_t offset = link->print_offset, length = link->print_length;
  if (length == 0) {
    offset = link->substitute_offset;
    length = link->substitute_length;
  }
  if (names_at + offset + length > got) {
    last_failure = ERROR_INVALID_DATA;
    return std::string();
  }
  const wchar_t *units = link->names + offset / sizeof(wchar_t);
  int count = static_cast<int>(length / sizeof(wchar_t));
  if ((link->flags & link_relative) == 0 && count >= 4 && wcsncmp(units, L"\\??\\", 4) == 0) {
    units += 4;
    count -= 4;
  }
  std::string text(static_cast<size_t>(count) * 3 + 1, '\0');
  const int bytes = windows::wide_to_utf8(units, count, text.data(), static_cast<int>(text.size()));
  if (bytes <= 0) {
    last_failure = ERROR_INVALID_DATA;
    return std::string();
  }
  text.resize(static_cast<size_t>(bytes));
  // The same separator as the names the programs join it to.
  for (char &c : text)
    if (c == '\\') c = '/';
  return text;
}

IoResult read_at(Handle handle, char *data, int size, int64_t offset) {
  // A read at a place moves a handle's position on this system: it is put back.
  const HANDLE h = system_handle(handle);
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

int processors_online() {
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n < 1 ? 1 : n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

OpenResult open_directory(const char *path) {
  WidePath wide;
  if (!wide_name(current_directory, path, wide)) return OpenResult{no_handle, IoError::invalid};
  // The handle keeps the folder itself: names are taken in it wherever it is moved meanwhile.
  const HANDLE h = CreateFileW(wide.text, 0, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return open_failed(GetLastError());
  if (!is_directory(wide.text)) {
    CloseHandle(h);
    return open_failed(ERROR_DIRECTORY);
  }
  return {windows::layer_handle(h), IoError::none};
}

IoError make_pipe(Handle ends[2]) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return failure();
  ends[0] = windows::layer_handle(read_end);
  ends[1] = windows::layer_handle(write_end);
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
