// Connects units to files and devices: the name rules, statuses and access attempts, the identity
// check against files already connected, and the run's scratch files.
#include "dialogue/opening.h"

#include "dialogue/dialogue_run.h"

#include "platform/platform.h"
#include "platform/signals.h"
#include "records/error_table.h"
#include "records/format.h"
#include "records/memory_files.h"
#include "records/record_io.h"
#include "records/text_helpers.h"

#include <cstring>

namespace rux {

namespace pf = platform;

namespace {

constexpr int argument_length = 80;
constexpr int answer_length = 80;

constexpr Format blank_name_question =
    parse_format("(' File name missing or blank - please enter file name'/' UNIT ',A,'? ',$)");

struct Name {
  char text[max_name_length + 1] = {};
  int length = 0;
};

// What a device name stands for on this platform.
enum class Device : unsigned char { none, console, error_output, by_path };

struct DeviceName {
  const char *name;
  Device device;
  pf::DevicePath path;
};

// The printer and the serial port have no standard handle, so they are opened by the platform's
// path like any file; an absent device is then an ordinary failure of the opening.
constexpr DeviceName device_names[] = {
    {"CON", Device::console, {}},
    {"USER", Device::console, {}},
    {"ERR", Device::error_output, {}},
    {"PRN", Device::by_path, pf::DevicePath::printer},
    {"LPT1", Device::by_path, pf::DevicePath::printer},
    {"COM1", Device::by_path, pf::DevicePath::serial_port},
    {"AUX", Device::by_path, pf::DevicePath::serial_port},
    {"LINE", Device::by_path, pf::DevicePath::serial_port},
    {"NUL", Device::by_path, pf::DevicePath::null_device},
};

// A name found among the devices: the table's, or one of the system's own beyond it.
struct FoundDevice {
  Device device = Device::none;
  const char *table_path = nullptr;
  char own_path[16] = {}; // the system's own device, by its path there
  const char *path() const { return own_path[0] != '\0' ? own_path : table_path; }
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_text_ignoring_case(const char *a, int a_length, const char *b, int b_length) {
  if (a_length != b_length) return false;
  for (int i = 0; i < a_length; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

void set_trimmed(Name &out, const char *text, int length) {
  int first = 0;
  int end = length;
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;
  out.length = end - first;
  std::memcpy(out.text, text + first, static_cast<size_t>(out.length));
  out.text[out.length] = '\0';
}

// Asks on the console until a non-blank name is typed. The console read asks for no end of file,
// so input that ends here ends the run instead of asking for ever.
void ask_for_name(int unit, Name &out) {
  char digits[integer_text_room + 1];
  const int d = integer_text(unit, 1, digits);
  char answer[answer_length];
  do {
    write_record(6, blank_name_question, {chars(digits, d)});
    read_record(5, formats::reply, {chars(answer, answer_length)});
    set_trimmed(out, answer, answer_length);
  } while (out.length == 0);
}

void take_blank_name(int unit, Name &out) {
  const RunSetup &setup = run_setup();
  OpeningState &opening = dialogue_run().opening;
  while (out.length == 0 && opening.next_argument < setup.argc && setup.argv != nullptr) {
    const char *argument = setup.argv[opening.next_argument++];
    const size_t full = argument != nullptr ? std::strlen(argument) : 0;
    const int length = full < argument_length ? static_cast<int>(full) : argument_length;
    set_trimmed(out, argument != nullptr ? argument : "", length);
  }
  if (out.length == 0) ask_for_name(unit, out);
}

// The device that the part of `text` before its last "." names (Device::none for a file);
// `part` receives that part's length. The table's names have 3 or 4 characters; Windows' own names
// beyond it are taken as that system takes them, where it runs or where `windows_names` asks.
FoundDevice device_named(const char *text, int length, int &part,
                         bool windows_names = pf::takes_windows_device_names()) {
  part = length;
  for (int i = 0; i < length; ++i)
    if (text[i] == '.') part = i;
  FoundDevice found;
  if (part == 3 || part == 4) {
    for (const DeviceName &d : device_names)
      if (same_text_ignoring_case(text, part, d.name, static_cast<int>(std::strlen(d.name)))) {
        found.device = d.device;
        if (d.device == Device::by_path) found.table_path = pf::device_path(d.path);
        return found;
      }
  }
  if (!windows_names) return found;
  for (const pf::SystemDeviceName &d : pf::windows_device_names)
    if (same_text_ignoring_case(text, part, d.name, static_cast<int>(std::strlen(d.name)))) {
      found.device = d.console ? Device::console : Device::by_path;
      if (!d.console) pf::windows_device_path(d.name, found.own_path);
      return found;
    }
  return found;
}

// A name whose part before its last "." is a device name is cut to that part.
FoundDevice find_device(Name &name) {
  int part = 0;
  const FoundDevice d = device_named(name.text, name.length, part);
  if (d.device != Device::none) {
    name.length = part;
    name.text[part] = '\0';
  }
  return d;
}

bool may_be_shared(const Name &name) {
  return same_text_ignoring_case(name.text, name.length, "NUL", 3) ||
         same_text_ignoring_case(name.text, name.length, "CON", 3);
}

// Another connected unit under the same name, letter case aside.
bool name_connected_elsewhere(int unit, const Name &name) {
  for (int slot = 0; slot < max_file_units; ++slot) {
    const Unit *u = unit_in_slot(slot);
    if (u == nullptr || u->number == unit) continue;
    const char *other = unit_name(*u);
    if (same_text_ignoring_case(other, static_cast<int>(std::strlen(other)), name.text,
                                name.length))
      return true;
  }
  return false;
}

// Another connected unit on the same regular file, reached under whatever name.
bool file_connected_elsewhere(int unit, const pf::FileInfo &info) {
  for (int slot = 0; slot < max_file_units; ++slot) {
    const Unit *u = unit_in_slot(slot);
    if (u == nullptr || u->number == unit || u->kind != UnitKind::text_file) continue;
    // A handle's file never changes: the identity taken at its opening is the file's.
    if (u->regular && u->device == info.device && u->inode == info.inode) return true;
  }
  return false;
}

int open_failure_code(pf::IoError e) {
  switch (e) {
  case pf::IoError::not_found:
    return code_file_not_found;
  case pf::IoError::access_denied:
    return code_access_denied;
  case pf::IoError::disk_full:
    return code_access_denied; // the disk refuses the creation
  case pf::IoError::exists:
    return code_file_exists;
  case pf::IoError::too_many_files:
    return code_too_many_files;
  case pf::IoError::invalid:
    return code_invalid_request;
  case pf::IoError::no_memory:
    return code_no_memory;
  case pf::IoError::none:
  case pf::IoError::unsupported:
  case pf::IoError::other:
    break;
  }
  return code_open_failed;
}

AccessMode access_of(pf::OpenMode mode) {
  switch (mode) {
  case pf::OpenMode::read:
    return AccessMode::read;
  case pf::OpenMode::write:
    return AccessMode::write;
  case pf::OpenMode::read_write:
    break;
  }
  return AccessMode::read_write;
}

[[noreturn]] void refuse(int code, const Name &name) { fail_run(code, "OPEN", name.text); }

// The directory the run's names are taken in.
pf::Handle run_directory() { return run_setup().directory; }

// Whether a file of the name exists where the run takes its names.
bool name_exists(const char *name) {
  if (MemoryFolder *folder = run_setup().folder) return folder->find(name) != nullptr;
  return pf::file_exists_at(run_directory(), name);
}

// Opens `path` with the attempts the access mode allows; the last attempt's failure ends the run.
// With `may_exist`, a file that another process makes between the test for it and its creation
// is opened as an existing one, and `create` is cleared. With `may_be_taken`, a name that another
// run claims between the test and the exclusive creation gives no handle instead, for the next
// name.
pf::Handle open_with_attempts(const char *path, const Name &name, OpenAccess access, bool &create,
                              pf::OpenMode &succeeded, bool may_exist = false,
                              bool may_be_taken = false) {
  pf::OpenMode attempts[3] = {pf::OpenMode::read_write, pf::OpenMode::read, pf::OpenMode::write};
  int count = 3;
  if (access == OpenAccess::read) attempts[0] = pf::OpenMode::read;
  if (access == OpenAccess::write) attempts[0] = pf::OpenMode::write;
  if (access != OpenAccess::not_given) count = 1;
  pf::IoError last = pf::IoError::other;
  const pf::Handle directory = run_directory();
  // Read and write on a pipe would make the run its own reader and block it once the pipe is
  // full: a pipe to be written is opened for writing only, and only while somebody reads it.
  pf::FileInfo info;
  if (!create && access != OpenAccess::read &&
      pf::path_info_at(directory, path, info) == pf::IoError::none && info.pipe) {
    const pf::OpenResult r = pf::open_pipe_for_writing_at(directory, path);
    if (r.error != pf::IoError::none) refuse(open_failure_code(r.error), name);
    succeeded = pf::OpenMode::write;
    return r.handle;
  }
  for (int i = 0; i < count; ++i) {
    const pf::OpenResult r = pf::open_file_at(directory, path, attempts[i], create, create);
    if (r.error == pf::IoError::none) {
      succeeded = attempts[i];
      return r.handle;
    }
    if (create && r.error == pf::IoError::exists) {
      if (may_be_taken) return pf::no_handle;
      if (may_exist) {
        create = false;
        i = -1;
        continue;
      }
    }
    last = r.error;
  }
  refuse(open_failure_code(last), name);
}

void connect_device(int unit, const FoundDevice &device, const Name &name, OpenAccess access) {
  if (device.device == Device::console || device.device == Device::error_output) {
    const Unit *u =
        device.device == Device::console
            ? connect_console_alias(unit, name.text, name.length)
            : connect_device_unit(unit, name.text, name.length, run_setup().error_handle);
    if (u == nullptr) refuse(code_no_free_unit, name);
    return;
  }
  pf::OpenMode mode = pf::OpenMode::read;
  bool create = false;
  const pf::Handle fd = open_with_attempts(device.path(), name, access, create, mode);
  if (connect_text_unit(unit, name.text, name.length, fd, access_of(mode), false) == nullptr) {
    (void)pf::close_file(fd);
    refuse(code_no_free_unit, name);
  }
}

// With `may_be_taken`, false for a name that another run claimed first: nothing is then connected
// or made, and the next name is tried.
bool connect_file(int unit, const Name &name, OpenStatus status, OpenAccess access,
                  bool may_be_taken) {
  const pf::Handle directory = run_directory();
  bool create = status == OpenStatus::new_file || status == OpenStatus::scratch;
  if (status == OpenStatus::open_or_create) create = !pf::file_exists_at(directory, name.text);
  const bool scratch = status == OpenStatus::scratch;
  pf::OpenMode mode = pf::OpenMode::read;
  pf::Handle fd = pf::no_handle;
  {
    // A signal between a scratch file's creation and its registration would leave the file
    // behind: the cleanup signals wait until both are done.
    const pf::CleanupSignalsHeld held(scratch);
    fd = open_with_attempts(name.text, name, access, create, mode,
                            status == OpenStatus::open_or_create, may_be_taken);
    if (fd == pf::no_handle) return false;
    // A full registry only loses the deletion at a signal; the closing still deletes the file.
    if (scratch) (void)pf::register_scratch_path(directory, name.text);
  }
  // From here on a failure must leave neither a handle nor a file made by this opening.
  auto undo = [&](int code) {
    (void)pf::close_file(fd);
    if (create) (void)pf::delete_file_at(directory, name.text);
    if (scratch) pf::forget_scratch_path(directory, name.text);
    refuse(code, name);
  };
  pf::FileInfo info;
  if (!pf::file_info(fd, info)) undo(code_open_failed);
  // A directory can never give or take records: refused at its opening, so that a structure
  // file that is a directory ends the run before any target file is made.
  if (info.directory) undo(code_invalid_request);
  if (info.regular && file_connected_elsewhere(unit, info)) undo(code_connected_elsewhere);
  // Two runs writing one file would interleave their records: a file this run may write and keep
  // is locked until the run's end, before anything can cut it.
  if (info.regular && !scratch && mode != pf::OpenMode::read &&
      pf::lock_exclusive(fd) == pf::LockResult::held_elsewhere) {
    // The other run may already write the file, even one this opening made: it stays.
    (void)pf::close_file(fd);
    refuse(code_file_in_use, name);
  }
  if (connect_text_unit(unit, name.text, name.length, fd, access_of(mode), scratch, info) ==
      nullptr)
    undo(code_no_free_unit);
  return true;
}

// connect_file for a run in memory: the same statuses and access attempts on the folder's files.
bool connect_memory_file(int unit, const Name &name, OpenStatus status, OpenAccess access,
                         bool may_be_taken) {
  MemoryFolder &folder = *run_setup().folder;
  const bool scratch = status == OpenStatus::scratch;
  MemoryFile *file = folder.find(name.text);
  if (file == nullptr && status == OpenStatus::existing) refuse(code_file_not_found, name);
  if (file != nullptr && (scratch || status == OpenStatus::new_file)) {
    if (may_be_taken) return false;
    refuse(code_file_exists, name);
  }
  const bool made = file == nullptr;
  if (made && (file = folder.make(name.text, scratch)) == nullptr) refuse(code_no_memory, name);
  // The attempts of open_with_attempts: a file that may only be read is connected for reading
  // when no access mode is given, and refused when one to write is.
  AccessMode mode = AccessMode::read;
  if (access == OpenAccess::write || access == OpenAccess::read_write ||
      (access == OpenAccess::not_given && file->may_write()))
    mode = access == OpenAccess::write ? AccessMode::write : AccessMode::read_write;
  if (mode != AccessMode::read && !file->may_write()) refuse(code_access_denied, name);
  if (connect_memory_unit(unit, name.text, name.length, *file, mode, scratch) == nullptr) {
    if (made) folder.remove(name.text);
    refuse(code_no_free_unit, name);
  }
  return true;
}

// The scratch name tried in place `index`, as a handled name.
void scratch_name(int index, Name &out) {
  scratch_candidate(pf::process_id(), index, out.text);
  out.length = scratch_name_length;
  out.text[out.length] = '\0';
}

// Connects `handled` once the checks against the run's other connections have passed. False as
// connect_file.
bool connect_name(int unit, Name &handled, OpenStatus status, OpenAccess access, bool formatted,
                  bool may_be_taken) {
  const FoundDevice device = find_device(handled);
  if (!may_be_shared(handled) && name_connected_elsewhere(unit, handled))
    refuse(code_connected_elsewhere, handled);
  if (Unit *current = find_unit(unit)) {
    const char *current_name = unit_name(*current);
    if (same_text_ignoring_case(current_name, static_cast<int>(std::strlen(current_name)),
                                handled.text, handled.length)) {
      // Every connection is formatted: an unformatted one is refused before it is made.
      if (!formatted) refuse(code_other_form, handled);
      return true; // blanks in numeric fields are always ignored: nothing else to renew
    }
    char closed[max_name_length + 1];
    std::memcpy(closed, current->name, sizeof closed);
    if (const int code = close_unit(*current)) fail_run(code, "CLOSE", closed);
  }
  // Nothing in the system reads or writes unformatted records.
  if (!formatted) refuse(code_invalid_request, handled);

  if (run_setup().folder != nullptr) {
    // A run in memory reaches no device: the name says another place for the bytes.
    if (device.device != Device::none) refuse(code_device_in_memory, handled);
    return connect_memory_file(unit, handled, status, access, may_be_taken);
  }
  if (device.device == Device::none)
    return connect_file(unit, handled, status, access, may_be_taken);
  connect_device(unit, device, handled, access);
  return true;
}

} // namespace

void start_opening() {
  OpeningState &opening = dialogue_run().opening;
  opening.next_argument = 1;
}

void scratch_candidate(int process_id, int index, char out[scratch_name_length]) {
  out[0] = 'Z';
  out[1] = 'Z';
  unsigned v = static_cast<unsigned>(process_id) % 1000000u;
  for (int i = scratch_name_length - 1; i >= 2; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  if (index > 0) out[2] = static_cast<char>('a' + index - 1);
}

void open_unit(int unit, const char *name, int name_length, OpenStatus status, OpenAccess access,
               bool formatted) {
  Name handled;
  if (name == nullptr) {
    if (unit < -32767 || unit > 32767) refuse(code_invalid_request, handled);
    // The first candidate that names nothing in the directory, claimed by its exclusive creation:
    // a name that another run claims between the test and the creation is passed over as one
    // that exists.
    for (int i = 0; i < scratch_candidates; ++i) {
      scratch_name(i, handled);
      if (name_exists(handled.text)) continue;
      if (connect_name(unit, handled, OpenStatus::scratch, access, formatted, true)) return;
    }
    refuse(code_no_scratch_name, handled);
  }
  set_trimmed(handled, name, name_length < max_name_length ? name_length : max_name_length);
  if (unit < -32767 || unit > 32767) refuse(code_invalid_request, handled);
  if (handled.length == 0) take_blank_name(unit, handled);
  if (std::memchr(handled.text, '\0', static_cast<size_t>(handled.length)) != nullptr)
    refuse(code_invalid_request, handled); // the platform cannot name such a file
  (void)connect_name(unit, handled, status, access, formatted, false);
}

void open_scratch_units() {
  open_unit(3, nullptr, 0, OpenStatus::scratch, OpenAccess::not_given, true);
  open_unit(4, nullptr, 0, OpenStatus::scratch, OpenAccess::not_given, true);
}

void connected_name(int unit, char *out, int size) {
  const char *name = "UNKNOWN";
  if (unit == 5 || unit == 6)
    name = "CON";
  else if (const Unit *u = find_unit(unit))
    name = unit_name(*u);
  const int length = static_cast<int>(std::strlen(name));
  for (int i = 0; i < size; ++i) out[i] = i < length ? name[i] : ' ';
}

bool is_device_name(const char *name, int length) {
  int part = 0;
  return device_named(name, length, part).device != Device::none;
}

bool is_device_name_anywhere(const char *name, int length) {
  int part = 0;
  return device_named(name, length, part, true).device != Device::none;
}

} // namespace rux
