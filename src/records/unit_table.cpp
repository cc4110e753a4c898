// The unit table: the console units a run starts with, the file units' slots, and connecting,
// finding and closing units.
#include "records/unit_table.h"

#include "platform/platform.h"
#include "platform/signals.h"
#include "records/memory_files.h"
#include "records/record_layer.h"
#include "records/unit_buffers.h"

#include <cstring>
#include <new>

namespace rux {

namespace pf = platform;

// Keeps the units of the thread's current run: one console unit or two, and a fixed array of file
// slots. Starting a run builds a fresh record layer inside room the caller supplies and points
// running_units at it; the lookups, connects and closes then work on that layer, so the start must
// come first. A connect takes the first slot whose kind is none and makes it live by setting the
// kind. Closing resets the whole slot, which frees it for the next connect.
thread_local constinit RunUnits *running_units = nullptr;

namespace {

void init_console(Unit &u, const RunSetup &setup, char *buffer, bool input_is_terminal) {
  u = Unit{};
  u.number = 6;
  u.kind = UnitKind::console;
  // Four bytes are the three letters and their closing NUL.
  std::memcpy(u.name, "CON", 4);
  u.in_handle = setup.input_handle;
  u.out_handle = setup.output_handle;
  u.in_memory = setup.input;
  u.out_memory = setup.output;
  u.buffer = buffer;
  u.capacity = console_buffer_size;
  u.is_terminal = input_is_terminal;
}

} // namespace

void start_record_layer(RecordLayerRoom &room, const RunSetup &setup, void *run) {
  // A run before in this room is only dropped: what it held was closed at its end.
  RecordLayer &layer = *new (room.bytes) RecordLayer{};
  running_units = &layer;
  layer.room = &room;
  layer.run = run;
  layer.setup = setup;
  // Input from memory or without a handle is settled first, so the platform is asked only about a
  // real handle.
  const bool input_is_terminal = setup.input == nullptr && setup.input_handle != pf::no_handle &&
                                 pf::is_terminal(setup.input_handle);
  // When both ends are terminals, one unit serves reading and writing, so both directions share
  // its buffer and its open-line state. Otherwise, for example with input redirected from a file,
  // the output gets a unit and buffer of its own.
  const bool single = input_is_terminal && pf::is_terminal(setup.output_handle);
  init_console(layer.console_in, setup, layer.console_in_buffer, input_is_terminal);
  // Replaces the 6 that init_console gives; with a single console unit, that unit therefore
  // carries 5.
  layer.console_in.number = 5;
  layer.console_input = &layer.console_in;
  if (single) {
    layer.console_output = &layer.console_in;
  } else {
    init_console(layer.console_out, setup, layer.console_out_buffer, false);
    layer.console_output = &layer.console_out;
  }
  layer.internal.kind = UnitKind::internal_record;
  std::memcpy(layer.internal.name, "internal", 9);
  // Gives the running pointer a real unit before the first statement begins.
  layer.running = layer.console_output;
}

const RunSetup &run_setup() { return layer().setup; }

void *running_run() { return layer().run; }

RecordLayerRoom *running_record_layer() {
  return running_units == nullptr ? nullptr : layer().room;
}

// Makes a layer remembered through running_record_layer() current again on this thread. Nothing is
// rebuilt, so the room must still hold a started layer; null leaves the thread without one.
void resume_record_layer(RecordLayerRoom *room) {
  running_units =
      room == nullptr ? nullptr : std::launder(reinterpret_cast<RecordLayer *>(room->bytes));
}

// Returns 0 or the error code. The reset wipes the name as well, so a caller that reports the
// failure must copy it beforehand, as close_all_units does.
int close_unit(Unit &u) {
  // An alias has no handles or buffered file data of its own to finish, so only its slot is
  // released.
  if (u.console_alias) {
    u = Unit{};
    return 0;
  }
  int code = 0;
  if (u.line_open) {
    if (u.kind == UnitKind::console)
      console_write(u.out_handle, u.out_memory, crlf, 2);
    else if (!u.scratch && u.dirty)
      code = flush_text_buffer(u);
  }
  if (u.kind == UnitKind::text_file && u.in_memory != nullptr) {
    if (u.scratch) layer().setup.folder->remove(u.name);
  } else if (u.kind == UnitKind::text_file) {
    const pf::IoError e = pf::close_file(u.in_handle);
    // A failed close counts only where kept data may be lost, and never replaces the code of an
    // earlier failed flush.
    if (e != pf::IoError::none && code == 0 && !u.scratch && u.access != AccessMode::read)
      code = write_error_code(u, e);
    if (u.scratch) {
      (void)pf::delete_file_at(u.directory, u.name);
      pf::forget_scratch_path(u.directory, u.name);
    }
  }
  u = Unit{};
  return code;
}

Unit *unit_in_slot(int slot) {
  // The range is tested before the slot is indexed.
  if (slot < 0 || slot >= max_file_units || layer().files[slot].kind == UnitKind::none)
    return nullptr;
  return &layer().files[slot];
}

Unit *find_unit(int number) {
  // Units are connected into the first free slots, so unit n usually sits in slot n - 1; a number
  // is connected once at most, so the guess, where it holds, is the unit.
  if (number >= 1 && number <= max_file_units) {
    Unit &guess = layer().files[number - 1];
    if (guess.kind != UnitKind::none && guess.number == number) return &guess;
  }
  // If unit 7 is connected first, it sits in slot 0 while the guess looked at slot 6; this scan
  // finds it.
  for (Unit &u : layer().files)
    if (u.kind != UnitKind::none && u.number == number) return &u;
  return nullptr;
}

namespace {
// The slot returned still has kind none: the caller must set the kind before another connect, or
// the same slot is handed out again. Longer names are cut to max_name_length.
Unit *free_slot(int number, const char *name, int name_length) {
  for (int i = 0; i < max_file_units; ++i) {
    Unit &u = layer().files[i];
    if (u.kind != UnitKind::none) continue;
    u = Unit{};
    u.number = static_cast<int16_t>(number);
    const int n = name_length < max_name_length ? name_length : max_name_length;
    std::memcpy(u.name, name, static_cast<size_t>(n));
    u.name[n] = '\0';
    // The carry_room bytes kept free before the buffer let gather_record put the first part of a
    // split record there, at negative positions.
    u.buffer = layer().file_buffers[i] + carry_room;
    u.capacity = text_buffer_size;
    u.directory = layer().setup.directory;
    return &u;
  }
  return nullptr;
}
} // namespace

Unit *connect_text_unit(int number, const char *name, int name_length, pf::Handle fd,
                        AccessMode access, bool scratch) {
  pf::FileInfo info;
  // A failed query falls back to default values, so nothing half-filled is used.
  if (!pf::file_info(fd, info)) info = pf::FileInfo{};
  return connect_text_unit(number, name, name_length, fd, access, scratch, info);
}

Unit *connect_text_unit(int number, const char *name, int name_length, pf::Handle fd,
                        AccessMode access, bool scratch, const pf::FileInfo &info) {
  Unit *u = free_slot(number, name, name_length);
  // With all slots taken, nullptr is returned and the handle stays open, still the caller's.
  if (u == nullptr) return nullptr;
  u->kind = UnitKind::text_file;
  u->in_handle = fd;
  u->out_handle = fd;
  u->access = access;
  u->scratch = scratch;
  u->by_plan = !layer().setup.walk_only;
  u->regular = info.regular;
  u->device = info.device;
  u->inode = info.inode;
  return u;
}

Unit *connect_memory_unit(int number, const char *name, int name_length, MemoryFile &file,
                          AccessMode access, bool scratch) {
  Unit *u = free_slot(number, name, name_length);
  if (u == nullptr) return nullptr;
  u->kind = UnitKind::text_file;
  u->in_memory = &file;
  u->out_memory = &file;
  u->access = access;
  u->scratch = scratch;
  u->by_plan = !layer().setup.walk_only;
  u->regular = true;
  // The file's place in memory is its identity, as a file's on disk is its device and inode.
  u->inode = reinterpret_cast<uintptr_t>(&file);
  return u;
}

Unit *connect_console_alias(int number, const char *name, int name_length) {
  Unit *u = free_slot(number, name, name_length);
  if (u == nullptr) return nullptr;
  u->kind = UnitKind::console;
  u->console_alias = true;
  return u;
}

Unit *connect_device_unit(int number, const char *name, int name_length, pf::Handle fd) {
  Unit *u = free_slot(number, name, name_length);
  if (u == nullptr) return nullptr;
  u->kind = UnitKind::console;
  u->in_handle = fd;
  u->out_handle = fd;
  // Replaces the text file capacity from free_slot: show_console copies the buffer into a local
  // array sized by console_buffer_size, which a fuller buffer could overrun.
  u->capacity = console_buffer_size;
  return u;
}

const char *unit_name(const Unit &unit) { return unit.name; }

} // namespace rux
