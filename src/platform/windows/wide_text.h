// UTF-8 inside, UTF-16 at the system's calls: the conversions, the handles behind the layer's
// integers, and the wide path of a name taken in a directory.
#pragma once

#include "platform/platform.h"

#include <windows.h>

#include <cstdint>

namespace rux::platform::windows {

// A path as the system's calls take it: at most the longest path the system allows, ended by 0.
struct WidePath {
  static constexpr int room = 32768;
  wchar_t text[room];
  int length = 0;
};

// The system's handle behind one of the layer's, and back: the same value.
inline HANDLE system_handle(Handle h) { return reinterpret_cast<HANDLE>(h.value); }
inline Handle layer_handle(HANDLE h) { return Handle{reinterpret_cast<intptr_t>(h)}; }

// `n` bytes of UTF-8 (n < 0: up to a 0 byte) as UTF-16 into `out` of `room` units, ended by 0;
// the units written without the 0, or -1 when the bytes are not UTF-8 or do not fit.
int utf8_to_wide(const char *text, int n, wchar_t *out, int room);
// `n` UTF-16 units as UTF-8 into `out` of `room` bytes (not ended); the bytes written, or -1.
int wide_to_utf8(const wchar_t *text, int n, char *out, int room);

// The path by which the system's calls reach the UTF-8 name `path` taken in `directory` (a
// directory handle of open_directory, or current_directory): the name itself for the current
// directory, else the directory's path joined with it (an absolute name stands alone). Long paths
// get the form that lifts the short limit. False when the name is no UTF-8 or too long.
bool wide_path(Handle directory, const char *path, WidePath &out);

} // namespace rux::platform::windows
