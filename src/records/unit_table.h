// The unit table: the connections of a run (text files, the console and its device names) and the
// routines that make, find and close them.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace rux {

class MemoryFile;

enum class UnitKind : uint8_t { none, console, text_file, internal_record };
enum class AccessMode : uint8_t { not_given, read, write, read_write };

inline constexpr int text_buffer_size = 1024;
inline constexpr int console_buffer_size = 132;
inline constexpr int max_file_units = 20;
inline constexpr int max_name_length = 81;
// Room before a file unit's buffer for the first part of a record that runs past its end.
inline constexpr int carry_room = 256;

// One connection. Plain data; the buffer is storage of the unit table, never allocated.
struct Unit {
  int16_t number = 0;
  UnitKind kind = UnitKind::none;
  char name[max_name_length + 1] = {};
  platform::Handle in_handle = platform::no_handle;  // for reads (the console: standard input)
  platform::Handle out_handle = platform::no_handle; // for writes (the console: standard output)
  char *buffer = nullptr;
  int capacity = 0;
  int pos = 0;
  int last = -1;
  bool dirty = false;
  bool line_open = false;
  bool no_advance = false;
  bool at_end = false;
  bool scratch = false;
  bool console_alias = false; // a device name of the console: reads unit 5, writes unit 6
  bool regular = false;       // a regular file: cut before writing, tail found by size
  bool is_terminal = false;   // console input from a terminal
  AccessMode access = AccessMode::not_given;
  int64_t data_end = -1;       // regular file: offset where its data end (-1 not yet known)
  int64_t file_offset = 0;     // offset of the byte after the buffer's contents
  int held = 0;                // other files: Ctrl-Z/NUL bytes kept back behind `last`
  bool record_pending = false; // bytes delivered since the last LF (a missing LF is added)
  int32_t line_number = 0;     // records begun (read or written) since its start (for reports)
  bool by_plan = false;        // a text file whose records may be done by their formats' plans
  bool read_failed = false;    // a read for a gathered record failed: the next fill reports it
  uint64_t device = 0;         // a regular file's identity, from its opening
  uint64_t inode = 0;
  platform::Handle directory = platform::current_directory; // what `name` is relative to
  // A unit in memory: the file or the console stream read and written in place of the handles.
  MemoryFile *in_memory = nullptr;
  MemoryFile *out_memory = nullptr;
};

// What a run's statements reach on every record: the file units and the running statement's
// unit. The front of the record layer's part of the run object; the rest is the layer's own.
struct RunUnits {
  Unit files[max_file_units]; // the table's slots; unit n is usually in slot n - 1
  // The running statement's unit, its one record: set when a statement begins (the record
  // primitives act on it, an error report names it) and kept until the next one begins.
  Unit *running = nullptr;
};

// The running run's units on this thread: the one pointer to the running run, set by
// start_record_layer.
extern thread_local constinit RunUnits *running_units;

// The unit connected as `number` among the file units (not the console's 5 and 6), or nullptr.
Unit *find_unit(int number);
// The unit in slot `slot` (0 to max_file_units - 1), or nullptr for a free slot.
Unit *unit_in_slot(int slot);
// Closes one file unit as the end of the run does (pending records written out, a scratch file
// deleted) and frees its slot. Returns the code of a failed write-out or close, or 0.
int close_unit(Unit &unit);
// Connects `number` to an open handle as a text file; nullptr when no slot is free.
Unit *connect_text_unit(int number, const char *name, int name_length, platform::Handle fd,
                        AccessMode access, bool scratch);
// The same with the handle's facts already taken by the caller.
Unit *connect_text_unit(int number, const char *name, int name_length, platform::Handle fd,
                        AccessMode access, bool scratch, const platform::FileInfo &info);
// Connects `number` to a file in memory as a text file (a regular file of the file's size);
// nullptr when no slot is free.
Unit *connect_memory_unit(int number, const char *name, int name_length, MemoryFile &file,
                          AccessMode access, bool scratch);
// Connects `number` to the console (reads standard input with unit 5, writes standard output
// with unit 6); `name` is the device name used.
Unit *connect_console_alias(int number, const char *name, int name_length);
// Connects `number` to a console-like device on one handle (the error output).
Unit *connect_device_unit(int number, const char *name, int name_length, platform::Handle fd);
// Name under which a unit is connected, for error reports and the dialogue.
const char *unit_name(const Unit &unit);

} // namespace rux
