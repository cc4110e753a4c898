// What Debian's emscripten 3.1.6 lacks of C++20 and the system's sources use, given to every unit
// of the WebAssembly build (-include) so that the sources stay as they are.
#pragma once

#include <version>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From> constexpr To bit_cast(const From &from) noexcept {
  return __builtin_bit_cast(To, from);
}
} // namespace std
#endif

// Linux's renameat2, which the platform layer's Linux implementation (built here on emscripten's
// POSIX) places files with and emscripten's C library does not declare: declared here, made in
// web_platform.cpp to fail, as the page never places a file.
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
extern "C" int renameat2(int old_dir, const char *old_path, int new_dir, const char *new_path,
                         unsigned int flags);
#endif
