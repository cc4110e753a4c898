// A folder of the process's own for the checks that put files in place by name (never the current
// directory: the programs' units take their folder as a handle), removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace rux::fuzz {

// The folder, made on the first call under $TMPDIR (or /tmp) as rux2tov-fuzz-KIND-PID-XXXXXX;
// later calls return the same one whatever their kind. Throws when it cannot be made.
inline const std::filesystem::path &scratch_folder(const char *kind) {
  static const std::filesystem::path path = [kind] {
    const char *base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                        "/rux2tov-fuzz-" + kind + "-" + std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    static std::string for_exit = templ;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(for_exit, ignored);
    });
    return std::filesystem::path(templ);
  }();
  return path;
}

} // namespace rux::fuzz
