// Fuzz check of one whole conversion run in-process: the reply and the structure file both come
// from the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rux::fuzz {

// The input is the reply line, an LF, then the structure file's bytes. The reply is kept to names
// inside the working directory that name no device.
std::string check_whole_run(const uint8_t *data, size_t size);

} // namespace rux::fuzz
