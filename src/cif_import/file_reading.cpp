// Files read whole through the platform layer: plain ones straight into the buffer, gzip ones
// through zlib.
#include "cif_import/file_reading.h"

#include "cif_import/messages.h"
#include "platform/platform.h"

#include <gemmi/gz.hpp> // zlib, as gemmi's gzip reader brings it

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace cif2rux {

namespace pf = rux::platform;

namespace {

constexpr size_t chunk = 65536;

// Why a file is not read past the bound; `inflated` for a gzip file's content.
std::string too_large(bool inflated) {
  return message_text<Message::file_too_large>(inflated ? " once inflated" : "");
}

std::string cannot_read(const std::string &reason) { return "cannot read: " + reason; }

bool ends_with_any_case(const std::string &name, const char *end) {
  const size_t n = std::strlen(end);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// A stream read to its end in chunks; standard input keeps its end once met ("-" given twice).
std::string read_stream(std::FILE *f, FileBytes &bytes) {
  bytes.size = 0;
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const size_t n = std::fread(bytes.buffer.data() + bytes.size, 1, chunk, f);
    bytes.size += n;
    if (bytes.size > largest_cif) return too_large(false);
    if (n < chunk) break;
  }
  if (std::ferror(f)) return cannot_read(std::strerror(errno));
  return "";
}

// zlib's text for the fault of the stream on `descriptor`, which it starts with its name for it.
std::string gzip_fault(gzFile f, int descriptor) {
  int code = 0;
  std::string reason = gzerror(f, &code);
  if (code == Z_ERRNO) return cannot_read(std::strerror(errno));
  const std::string name = "<fd:" + std::to_string(descriptor) + ">: ";
  if (reason.compare(0, name.size(), name) == 0) reason.erase(0, name.size());
  return cannot_read("gzip: " + reason);
}

// The gzip stream on the open file `file`, read in chunks into the buffer; zlib reads a file that
// is not compressed as it is. The stream takes the file over and closes it.
std::string read_gzip(pf::Handle file, FileBytes &bytes) {
  bytes.size = 0;
  const int descriptor = pf::handle_descriptor(file);
  if (descriptor < 0) {
    (void)pf::close_file(file);
    return cannot_read(pf::error_text(pf::last_system_error()));
  }
  const gzFile f = gzdopen(descriptor, "rb");
  if (f == nullptr) {
    pf::close_descriptor(descriptor);
    return cannot_read("gzip: out of memory");
  }
  gzbuffer(f, 64 * 1024);
  std::string reason;
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const size_t room = std::min<size_t>(bytes.buffer.size() - bytes.size, INT_MAX);
    const int n = gzread(f, bytes.buffer.data() + bytes.size, static_cast<unsigned>(room));
    if (n < 0) {
      reason = gzip_fault(f, descriptor);
      break;
    }
    if (n == 0) {
      // A stream cut short ends like a whole one in gzread; gzerror tells them apart.
      int code = 0;
      gzerror(f, &code);
      if (code != Z_OK && code != Z_STREAM_END) reason = gzip_fault(f, descriptor);
      break;
    }
    bytes.size += static_cast<size_t>(n);
    if (bytes.size > largest_cif) {
      reason = too_large(true);
      break;
    }
  }
  gzclose(f);
  return reason;
}

// A plain file read whole from its handle, never more than the bound.
std::string read_plain(pf::Handle file, FileBytes &bytes) {
  bytes.size = 0;
  pf::FileInfo info;
  if (pf::file_info(file, info) && info.regular && static_cast<uint64_t>(info.size) > largest_cif)
    return too_large(false);
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const size_t room = std::min<size_t>(bytes.buffer.size() - bytes.size, INT_MAX);
    const pf::IoResult r =
        pf::read_some(file, bytes.buffer.data() + bytes.size, static_cast<int>(room));
    if (r.error != pf::IoError::none) return cannot_read(pf::error_text(pf::last_system_error()));
    if (r.count == 0) return "";
    bytes.size += static_cast<size_t>(r.count);
    if (bytes.size > largest_cif) return too_large(false);
  }
}

} // namespace

bool is_cif_name(const std::string &name) {
  return ends_with_any_case(name, ".cif") || ends_with_any_case(name, ".cif.gz");
}

std::string read_cif_file(const std::string &path, FileBytes &bytes) {
  if (path == "-") return read_stream(stdin, bytes);
  // Opened by the platform, which takes the name as UTF-8 on every system.
  const pf::OpenResult opened = pf::open_file(path.c_str(), pf::OpenMode::read, false, false);
  if (opened.error != pf::IoError::none) {
    bytes.size = 0;
    return cannot_read(pf::error_text(pf::last_system_error()));
  }
  if (ends_with_any_case(path, ".gz")) return read_gzip(opened.handle, bytes);
  const std::string reason = read_plain(opened.handle, bytes);
  (void)pf::close_file(opened.handle);
  return reason;
}

CifVerdict judge_cif_file(const std::string &path, int origin_choice, JudgingMemo *memo) {
  FileBytes bytes;
  const std::string reason = read_cif_file(path, bytes);
  if (!reason.empty()) {
    CifVerdict verdict;
    verdict.fault = CifVerdict::Fault::cannot_read;
    verdict.fault_line = path + ": " + reason;
    return verdict;
  }
  return judge_cif(std::string_view(bytes.buffer.data(), bytes.size), path, origin_choice, memo);
}

} // namespace cif2rux
