// The units' buffered bytes: a file's or the console's next chunk, a file's buffer written out, a
// console buffer shown, the cut before a file's first written record.
#include "records/unit_buffers.h"

#include "records/error_table.h"
#include "records/memory_files.h"
#include "records/run_end.h"

#include <cstring>

namespace rux {

namespace pf = platform;

namespace {

// The platform's calls on a unit's handles, or their likes on its file in memory.

pf::IoResult read_unit(const Unit &u, char *data, int size) {
  if (u.in_memory == nullptr) return pf::read_some(u.in_handle, data, size);
  return {u.in_memory->read_at(u.file_offset, data, size), pf::IoError::none};
}

pf::IoResult read_unit_at(const Unit &u, char *data, int size, int64_t offset) {
  if (u.in_memory == nullptr) return pf::read_at(u.in_handle, data, size, offset);
  return {u.in_memory->read_at(offset, data, size), pf::IoError::none};
}

// The size of the file on the handle `fd`, or in `memory`; -1 when it cannot be had.
int64_t file_size(pf::Handle fd, const MemoryFile *memory) {
  if (memory != nullptr) return memory->size();
  pf::FileInfo info;
  return pf::file_info(fd, info) ? info.size : -1;
}

pf::IoResult write_unit(const Unit &u, const char *data, int size) {
  if (u.out_memory == nullptr) return pf::write_all(u.out_handle, data, size);
  if (!u.out_memory->may_write()) return {0, pf::IoError::access_denied};
  if (!u.out_memory->write_at(u.file_offset, data, size)) return {0, pf::IoError::disk_full};
  return {size, pf::IoError::none};
}

// Cuts the file a unit writes at `at`, its position then there.
pf::IoError cut_unit(const Unit &u, int64_t at, bool move, bool cut) {
  if (u.out_memory != nullptr) {
    if (!cut) return pf::IoError::none;
    if (!u.out_memory->may_write()) return pf::IoError::access_denied;
    u.out_memory->cut(at);
    return pf::IoError::none;
  }
  if (move && pf::seek_to(u.out_handle, at).error != pf::IoError::none) return pf::IoError::other;
  return cut ? pf::cut_file(u.out_handle, at) : pf::IoError::none;
}

int trailing_tail_bytes(const char *b, int n) {
  int t = 0;
  while (t < n && (b[n - 1 - t] == 0x1A || b[n - 1 - t] == 0x00)) ++t;
  return t;
}

// Finds a regular file's data end before a closing run of Ctrl-Z and NUL bytes; false when a
// read failed.
bool find_data_end(Unit &u, int64_t &data_end) {
  int64_t end = file_size(u.in_handle, u.in_memory);
  if (end < 0) {
    data_end = 0;
    return true;
  }
  char block[text_buffer_size];
  while (end > 0) {
    const int want = end < text_buffer_size ? static_cast<int>(end) : text_buffer_size;
    const pf::IoResult r = read_unit_at(u, block, want, end - want);
    if (r.error != pf::IoError::none) return false;
    if (r.count < want) break; // the file shrank; read what is there
    const int t = trailing_tail_bytes(block, want);
    end -= t;
    if (t < want) break;
  }
  data_end = end;
  return true;
}

bool console_chunk_is_end(const Unit &u, const char *b, int n) {
  if (u.kind != UnitKind::console) return false;
  // A line typed with Ctrl-Z as its last character, ended by CR LF or by a plain LF.
  if (n >= 3 && b[n - 3] == 0x1A) return true;
  return n >= 2 && b[n - 2] == 0x1A && b[n - 1] == '\n';
}

} // namespace

void console_write(pf::Handle fd, MemoryFile *memory, const char *bytes, int64_t n) {
  if (n <= 0) return;
  if (memory != nullptr)
    (void)memory->write_at(memory->size(), bytes, n);
  else
    (void)pf::write_all(fd, bytes, n);
}

int write_error_code(const Unit &u, pf::IoError e) {
  if (e == pf::IoError::disk_full) return code_disk_full;
  if (e == pf::IoError::access_denied || u.access == AccessMode::read) return code_write_refused;
  return code_write_failed;
}

int flush_text_buffer(Unit &u) {
  const int n = u.pos;
  u.pos = 0;
  u.dirty = false;
  if (n == 0) return 0;
  const pf::IoResult r = write_unit(u, u.buffer, n);
  u.file_offset += r.count > 0 ? r.count : 0;
  if (r.error != pf::IoError::none) return write_error_code(u, r.error);
  return 0;
}

void write_out(Unit &u) {
  if (const int code = flush_text_buffer(u)) fail_statement(code);
}

void show_console(Unit &u) {
  char out[8 + console_buffer_size];
  int n = 0;
  int from = 0;
  if (!u.no_advance && u.pos > 0) {
    const char c = u.buffer[0];
    from = 1;
    if (c == '0') {
      if (u.line_open) {
        std::memcpy(out, "\r\n\r\n", 4);
        n = 4;
      } else {
        std::memcpy(out, crlf, 2);
        n = 2;
      }
    } else if (c == '1') {
      std::memcpy(out, "\r\n\f\b \r", 6);
      n = 6;
    } else if (c == '+') {
      out[n++] = '\r';
    } else if (u.line_open) {
      std::memcpy(out, crlf, 2);
      n = 2;
    }
  }
  std::memcpy(out + n, u.buffer + from, static_cast<size_t>(u.pos - from));
  n += u.pos - from;
  console_write(u.out_handle, u.out_memory, out, n);
  u.no_advance = true;
  u.pos = 0;
  u.dirty = false;
}

bool fill_buffer(Unit &u, bool defer) {
  int delivered = 0;
  if (u.regular) {
    if (u.read_failed) fail_statement(code_read_failed);
    if (u.data_end < 0 || u.file_offset < u.data_end) {
      const pf::IoResult r = read_unit(u, u.buffer, u.capacity);
      bool failed = r.error != pf::IoError::none;
      if (!failed) {
        delivered = static_cast<int>(r.count);
        u.file_offset += r.count;
        // Only a chunk that ends in Ctrl-Z or NUL bytes can hold the file's tail: then find
        // where the data end, once per reading pass.
        if (u.data_end < 0 && delivered > 0 &&
            (u.buffer[delivered - 1] == 0x1A || u.buffer[delivered - 1] == 0x00))
          failed = !find_data_end(u, u.data_end);
      }
      if (failed) {
        if (!defer) fail_statement(code_read_failed);
        u.read_failed = true;
        return false;
      }
      if (u.data_end >= 0 && u.file_offset > u.data_end) {
        const int64_t over = u.file_offset - u.data_end;
        delivered = over >= delivered ? 0 : delivered - static_cast<int>(over);
      }
    }
  } else {
    int h = u.held;
    if (h > 0) std::memmove(u.buffer, u.buffer + u.last + 1, static_cast<size_t>(h));
    u.held = 0;
    for (;;) {
      const pf::IoResult r = read_unit(u, u.buffer + h, u.capacity - h);
      if (r.error != pf::IoError::none) fail_statement(code_read_failed);
      u.file_offset += r.count; // what a console in memory has delivered
      if (r.count == 0) break;  // held Ctrl-Z and NUL bytes reached the end: not data
      const int n = static_cast<int>(r.count);
      if (u.kind == UnitKind::console && u.is_terminal && n == u.capacity &&
          u.buffer[n - 1] != '\n') {
        // The rest of the typed line was the reply, not a command.
        pf::drop_rest_of_line(u.in_handle);
        fail_statement(code_console_line_too_long);
      }
      const int total = h + n;
      int t = trailing_tail_bytes(u.buffer, total);
      if (t < total || total == u.capacity) {
        if (t == total) t = 0; // a run filling the whole buffer is delivered as data
        // A typed line ending in Ctrl-Z is the console's end; looked for in the data only, so
        // a Ctrl-Z tail held back above never hides the lines before it.
        if (console_chunk_is_end(u, u.buffer, total - t)) break;
        delivered = total - t;
        u.held = t;
        break;
      }
      h = total;
    }
  }
  if (delivered == 0) {
    if (u.record_pending) {
      u.buffer[0] = '\n';
      u.pos = 0;
      u.last = 0;
      u.held = 0;
      u.record_pending = false;
      return true;
    }
    u.pos = 0;
    u.last = -1;
    u.at_end = true;
    return false;
  }
  u.pos = 0;
  u.last = delivered - 1;
  u.record_pending = u.buffer[u.last] != '\n';
  return true;
}

void prepare_text_write(Unit &u) {
  if (u.line_open) return;
  if (u.regular) {
    int64_t at = u.file_offset;
    if (u.last >= u.pos) at -= u.last - u.pos + 1 + u.held;
    // A fresh file has nothing behind its start: cutting it would only cost the file system.
    const int64_t size = file_size(u.out_handle, u.out_memory);
    // A connection for reading only is refused by the cut, at its first record, as it must be.
    const bool something_after = u.access == AccessMode::read || size < 0 || size > at;
    const pf::IoError e = cut_unit(u, at, at != u.file_offset, something_after);
    if (e != pf::IoError::none) fail_statement(write_error_code(u, e));
    u.file_offset = at;
    u.data_end = -1;
  }
  u.pos = 0;
  u.last = -1;
  u.held = 0;
  u.line_open = true;
}

} // namespace rux
