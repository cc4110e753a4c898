// The system calls that emscripten's C library lacks and the linked units name: none is ever made
// in the WebAssembly build, which writes no file; each says so.
#include <cerrno>

extern "C" int renameat2(int, const char *, int, const char *, unsigned int) {
  errno = ENOSYS;
  return -1;
}
