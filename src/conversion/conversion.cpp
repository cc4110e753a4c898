// The conversion as other programs take it: a whole run in a folder, the target's limits, the
// signal cleanup; each on the conversion's own routines.
#include "conversion/conversion.h"

#include "conversion/driver.h"
#include "dialogue/opening.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "records/numeric/numeric_fields.h"
#include "records/record_io.h"

#include <cstring>

namespace rux {

namespace pf = platform;

bool names_a_device(const char *name, int length) { return is_device_name(name, length); }

namespace {

// One field of the way a value goes: its width and decimals.
struct Field {
  int width;
  int decimals;
};

// Read under the first field, then written and read back under each further one; false when a
// written field is asterisks or a read fails.
bool passes(const char *text, int length, const Field *steps, int count) {
  float value = 0;
  int consumed = 0;
  if (read_real_text(text, length, steps[0].width, steps[0].decimals, value, consumed) != 0)
    return false;
  char field[32];
  for (int k = 1; k < count; ++k) {
    edit_real_field(value, steps[k].width, steps[k].decimals, field);
    if (field[0] == '*') return false;
    if (k + 1 < count && read_real_text(field, steps[k].width, steps[k].width, steps[k].decimals,
                                        value, consumed) != 0)
      return false;
  }
  return true;
}

} // namespace

bool reaches_target(TargetValue what, const char *field, int length) {
  // The structure file's field, then the scratch file's for an atom, then the target's.
  static constexpr Field edge[] = {{10, 4}, {10, 4}};
  static constexpr Field angle[] = {{10, 4}, {10, 6}};
  static constexpr Field coordinate[] = {{8, 5}, {10, 6}, {10, 6}};
  static constexpr Field deviation[] = {{8, 5}, {10, 6}, {6, 5}};
  switch (what) {
  case TargetValue::cell_edge:
    return passes(field, length, edge, 2);
  case TargetValue::cell_angle:
    return passes(field, length, angle, 2);
  case TargetValue::coordinate:
    return passes(field, length, coordinate, 3);
  case TargetValue::deviation:
    return passes(field, length, deviation, 3);
  }
  return false;
}

int convert_in_directory(const char *directory, const char *name, int console_fd, int error_fd,
                         bool remove_target_on_signal) {
  // The reply comes through a pipe, as a scripted dialogue's does; it fits the pipe's buffer.
  char reply[512];
  const size_t length = std::strlen(name);
  if (length + 1 > sizeof reply) return 1;
  std::memcpy(reply, name, length);
  reply[length] = '\n';
  int fds[2];
  if (pf::make_pipe(fds) != pf::IoError::none) return 1;
  const bool sent =
      pf::write_all(fds[1], reply, static_cast<int64_t>(length + 1)).error == pf::IoError::none;
  pf::close_file(fds[1]);
  const pf::IoResult here = pf::open_directory(".");
  const pf::IoResult there = pf::open_directory(directory);
  int status = 1;
  if (sent && here.error == pf::IoError::none && there.error == pf::IoError::none &&
      pf::enter_directory(static_cast<int>(there.count)) == pf::IoError::none) {
    char target[512 + 8];
    std::memcpy(target, name, length);
    std::memcpy(target + length, ".TOV", 5);
    const bool registered = remove_target_on_signal && pf::register_scratch_path(target);
    RunSetup setup;
    setup.input_fd = fds[0];
    setup.output_fd = console_fd;
    setup.error_fd = error_fd;
    status = run_conversion(setup);
    if (registered) pf::forget_scratch_path(target);
    pf::enter_directory(static_cast<int>(here.count));
  }
  if (here.error == pf::IoError::none) pf::close_file(static_cast<int>(here.count));
  if (there.error == pf::IoError::none) pf::close_file(static_cast<int>(there.count));
  pf::close_file(fds[0]);
  return status;
}

void remove_files_on_signals() { pf::install_signal_cleanup(); }
bool remove_on_signal(const char *path) { return pf::register_scratch_path(path); }
void keep_on_signal(const char *path) { pf::forget_scratch_path(path); }

} // namespace rux
