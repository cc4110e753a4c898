// The conversion as other programs take it: a whole run in memory or in a folder, the target's
// limits, the signal cleanup; each on the conversion's own routines. The stores of a run in
// memory grow here, outside the conversion, as the run hands each full buffer over.
#include "conversion/conversion.h"

#include "conversion/driver.h"
#include "dialogue/opening.h"
#include "platform/platform.h"
#include "platform/signals.h"
#include "records/memory_files.h"
#include "records/numeric/numeric_fields.h"
#include "records/record_io.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace rux {

namespace pf = platform;

bool names_a_device(const char *name, int length) { return is_device_name(name, length); }
bool names_a_device_anywhere(const char *name, int length) {
  return is_device_name_anywhere(name, length);
}

bool looks_like_structure_file(std::string_view bytes) {
  static const char *const keywords[] = {"TITLE ", "CELL D", "SG NAM", "SYMMET", "ATOMS "};
  bool seen[5] = {};
  int found = 0;
  for (size_t start = 0; start < bytes.size() && found < 3;) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    // A record's data end at its CR or LF, and a short record reads as filled with blanks.
    char head[7] = "      ";
    for (size_t i = start; i < end && i < start + 6 && bytes[i] != '\r'; ++i)
      head[i - start] = bytes[i];
    for (int k = 0; k < 5; ++k)
      if (!seen[k] && std::strcmp(head, keywords[k]) == 0) {
        seen[k] = true;
        ++found;
      }
    start = end + 1;
  }
  return found >= 3;
}

bool looks_like_target_file(std::string_view bytes) {
  const size_t first = bytes.find('\n');
  if (first == std::string_view::npos) return false;
  std::string_view header = bytes.substr(first + 1);
  header = header.substr(0, header.find('\n'));
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  return header.size() == 71 && header.substr(0, 10) == "      3.50" &&
         header.substr(22, 22) == " -1      2.00  1  3  1" &&
         header.substr(44, 26).find_first_not_of(' ') == std::string_view::npos &&
         header[70] == '1';
}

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

namespace {

// The caller's bytes, only read: the structure file and the console's input.
class ReadBytes final : public MemoryFile {
public:
  explicit ReadBytes(std::string_view bytes) : bytes_(bytes) {}
  int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t read_at(int64_t offset, char *out, int64_t n) const override {
    const int64_t left = size() - offset;
    const int64_t k = left < n ? (left > 0 ? left : 0) : n;
    if (k > 0) std::memcpy(out, bytes_.data() + offset, static_cast<size_t>(k));
    return k;
  }
  bool may_write() const override { return false; }
  bool write_at(int64_t, const char *, int64_t) override { return false; }
  void cut(int64_t) override {}

private:
  std::string_view bytes_;
};

// A file the run writes: the target, a scratch file, the console's output and errors.
class GrownBytes final : public MemoryFile {
public:
  std::string bytes;

  int64_t size() const override { return static_cast<int64_t>(bytes.size()); }
  int64_t read_at(int64_t offset, char *out, int64_t n) const override {
    return ReadBytes(bytes).read_at(offset, out, n);
  }
  bool may_write() const override { return true; }
  bool write_at(int64_t offset, const char *data, int64_t n) override {
    const size_t end = static_cast<size_t>(offset + n);
    try {
      if (end > bytes.size()) bytes.resize(end);
    } catch (const std::bad_alloc &) { return false; } // the run reports it as a full disk
    std::memcpy(bytes.data() + offset, data, static_cast<size_t>(n));
    return true;
  }
  void cut(int64_t length) override { bytes.resize(static_cast<size_t>(length)); }
};

// The folder of one run on text: the structure file under its name, and the files the run makes
// (the target and the two scratch files; one more, as a run makes no other).
class TextFolder final : public MemoryFolder {
public:
  TextFolder(std::string name, std::string_view structure)
      : structure_name_(std::move(name)), structure_(structure) {}

  MemoryFile *find(const char *name) override {
    if (structure_name_ == name) return &structure_;
    for (Made &m : made_)
      if (m.present && m.name == name) return &m.file;
    return nullptr;
  }
  MemoryFile *make(const char *name, bool scratch) override {
    for (Made &m : made_) {
      if (m.present) continue;
      try {
        m.name = name;
      } catch (const std::bad_alloc &) { return nullptr; }
      m.file.bytes.clear();
      m.present = true;
      m.scratch = scratch;
      return &m.file;
    }
    return nullptr;
  }
  void remove(const char *name) override {
    for (Made &m : made_)
      if (m.present && m.name == name) m = Made{};
  }

  // What the run left of the target file it made ("" when it made none).
  std::string take_target() {
    for (Made &m : made_)
      if (m.present && !m.scratch) return std::move(m.file.bytes);
    return {};
  }

private:
  struct Made {
    std::string name;
    GrownBytes file;
    bool present = false;
    bool scratch = false;
  };
  std::string structure_name_;
  ReadBytes structure_;
  Made made_[4];
};

} // namespace

TextRun convert_text(std::string_view structure_text, std::string_view name) {
  std::string file_name(name);
  if (file_name.find('.') == std::string::npos) file_name += ".RUX";
  TextFolder folder(std::move(file_name), structure_text);
  std::string reply(name);
  reply += '\n';
  ReadBytes input(reply);
  GrownBytes output;
  GrownBytes errors;
  RunSetup setup;
  setup.folder = &folder;
  setup.input = &input;
  setup.output = &output;
  setup.errors = &errors;
  Run run;
  const int status = run_conversion(run, setup);
  return {status, folder.take_target(), std::move(output.bytes), std::move(errors.bytes)};
}

int convert_in_directory(const char *directory, const char *name, int console_fd, int error_fd,
                         bool remove_target_on_signal) {
  // The reply comes through a pipe, as a scripted dialogue's does; it fits the pipe's buffer.
  char reply[512];
  const size_t length = std::strlen(name);
  if (length + 1 > sizeof reply) return 1;
  std::memcpy(reply, name, length);
  reply[length] = '\n';
  pf::Handle fds[2];
  if (pf::make_pipe(fds) != pf::IoError::none) return 1;
  const bool sent =
      pf::write_all(fds[1], reply, static_cast<int64_t>(length + 1)).error == pf::IoError::none;
  pf::close_file(fds[1]);
  const pf::OpenResult there = pf::open_directory(directory);
  int status = 1;
  if (sent && there.error == pf::IoError::none) {
    const pf::Handle folder = there.handle;
    char target[512 + 8];
    std::memcpy(target, name, length);
    std::memcpy(target + length, ".TOV", 5);
    const bool registered = remove_target_on_signal && pf::register_scratch_path(folder, target);
    RunSetup setup;
    setup.input_handle = fds[0];
    setup.output_handle = pf::descriptor_handle(console_fd);
    setup.error_handle = pf::descriptor_handle(error_fd);
    setup.directory = folder;
    status = run_conversion(setup);
    if (registered) pf::forget_scratch_path(folder, target);
    pf::close_file(folder);
  }
  pf::close_file(fds[0]);
  return status;
}

} // namespace rux
