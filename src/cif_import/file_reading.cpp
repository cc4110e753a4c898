// Files read whole through the platform layer: plain ones straight into the buffer, gzip ones
// through zlib.
#include "cif_import/file_reading.h"

#include "cif_import/cif_import.h"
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
std::string too_large(bool inflated, ReadFailure &failure) {
  failure.too_large = true;
  return too_large_reason(inflated);
}

// Why the C library (standard input, zlib's reads) failed with `error`, its errno.
std::string system_fault(int error, ReadFailure &failure) {
  failure.system_error = error;
  return cannot_read_reason(std::strerror(error));
}

// Why the platform layer's open or read failed with `error`, its last_system_error.
std::string platform_fault(int error, ReadFailure &failure) {
  failure.system_error = error;
  return cannot_read_reason(pf::error_text(error));
}

// Room for `expected` bytes and a chunk beyond, taken at once where the buffer has less: a buffer
// grown step by step would at the bound hold its old copy beside the new one, twice the bound. An
// allocation this large is only claimed, and only the pages the bytes fill are used.
void make_room(FileBytes &bytes, size_t expected) {
  const size_t room = std::min(expected, largest_cif) + chunk;
  if (bytes.buffer.capacity() >= room) return;
  std::vector<char>().swap(bytes.buffer); // nothing of the last file is copied
  bytes.buffer.reserve(room);
}

// A stream read to its end in chunks, `expected` bytes long as far as is known (largest_cif when
// nothing is); standard input keeps its end once met ("-" given twice). Never holds more than the
// bound and a chunk.
std::string read_stream(std::FILE *f, FileBytes &bytes, ReadFailure &failure,
                        size_t expected = largest_cif) {
  bytes.size = 0;
  make_room(bytes, expected);
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const size_t n = std::fread(bytes.buffer.data() + bytes.size, 1, chunk, f);
    bytes.size += n;
    if (bytes.size > largest_cif) return too_large(false, failure);
    if (n < chunk) break;
  }
  if (std::ferror(f)) return system_fault(errno, failure);
  return "";
}

// zlib's text for the fault of the stream on `descriptor`, which it starts with its name for it.
std::string gzip_fault(gzFile f, int descriptor, ReadFailure &failure) {
  int code = 0;
  std::string reason = gzerror(f, &code);
  if (code == Z_ERRNO) return system_fault(errno, failure);
  const std::string name = "<fd:" + std::to_string(descriptor) + ">: ";
  if (reason.compare(0, name.size(), name) == 0) reason.erase(0, name.size());
  return cannot_read_reason("gzip: " + reason);
}

// The gzip stream on the open file `file`, read in chunks into the buffer; zlib reads a file that
// is not compressed as it is. The stream takes the file over and closes it.
std::string read_gzip(pf::Handle file, FileBytes &bytes, ReadFailure &failure) {
  bytes.size = 0;
  const int descriptor = pf::handle_descriptor(file);
  if (descriptor < 0) {
    const int why = pf::last_system_error();
    (void)pf::close_file(file);
    return platform_fault(why, failure);
  }
  const gzFile f = gzdopen(descriptor, "rb");
  if (f == nullptr) {
    pf::close_descriptor(descriptor);
    return cannot_read_reason("gzip: out of memory");
  }
  gzbuffer(f, 64 * 1024);
  make_room(bytes, largest_cif); // the inflated size is known only at the end
  std::string reason;
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const size_t room = std::min<size_t>(bytes.buffer.size() - bytes.size, INT_MAX);
    const int n = gzread(f, bytes.buffer.data() + bytes.size, static_cast<unsigned>(room));
    if (n < 0) {
      reason = gzip_fault(f, descriptor, failure);
      break;
    }
    if (n == 0) {
      // A stream cut short ends like a whole one in gzread; gzerror tells them apart.
      int code = 0;
      gzerror(f, &code);
      if (code != Z_OK && code != Z_STREAM_END) reason = gzip_fault(f, descriptor, failure);
      break;
    }
    bytes.size += static_cast<size_t>(n);
    if (bytes.size > largest_cif) {
      reason = too_large(true, failure);
      break;
    }
  }
  gzclose(f);
  return reason;
}

// A plain file read whole from its handle, never more than the bound: a regular file larger
// than it is refused before it is read, and a FIFO or a device is read as far as the bound.
std::string read_plain(pf::Handle file, FileBytes &bytes, ReadFailure &failure) {
  bytes.size = 0;
  size_t expected = largest_cif;
  pf::FileInfo info;
  if (pf::file_info(file, info) && info.regular) {
    if (static_cast<uint64_t>(info.size) > largest_cif) return too_large(false, failure);
    expected = static_cast<size_t>(info.size);
  }
  make_room(bytes, expected);
  for (;;) {
    if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
    const size_t room = std::min<size_t>(bytes.buffer.size() - bytes.size, INT_MAX);
    const pf::IoResult r =
        pf::read_some(file, bytes.buffer.data() + bytes.size, static_cast<int>(room));
    if (r.error != pf::IoError::none) return platform_fault(pf::last_system_error(), failure);
    if (r.count == 0) return "";
    bytes.size += static_cast<size_t>(r.count);
    if (bytes.size > largest_cif) return too_large(false, failure);
  }
}

} // namespace

std::string read_cif_file(const std::string &path, FileBytes &bytes, ReadFailure *failure) {
  ReadFailure ignored;
  ReadFailure &why = failure != nullptr ? *failure : ignored;
  why = ReadFailure{};
  if (path == "-") return read_stream(stdin, bytes, why);
  // Opened by the platform, which takes the name as UTF-8 on every system.
  const pf::OpenResult opened = pf::open_file(path.c_str(), pf::OpenMode::read, false, false);
  if (opened.error != pf::IoError::none) {
    bytes.size = 0;
    return platform_fault(pf::last_system_error(), why);
  }
  if (is_gzip_name(path)) return read_gzip(opened.handle, bytes, why);
  const std::string reason = read_plain(opened.handle, bytes, why);
  (void)pf::close_file(opened.handle);
  return reason;
}

CifVerdict judge_cif_file(const std::string &path, int origin_choice, JudgingMemo *memo) {
  FileBytes bytes;
  ReadFailure failure;
  const std::string reason = read_cif_file(path, bytes, &failure);
  if (!reason.empty()) {
    CifVerdict verdict = unread_verdict(path, reason,
                                        failure.too_large ? CifVerdict::Fault::too_large
                                                          : CifVerdict::Fault::cannot_read);
    verdict.system_error = failure.system_error;
    return verdict;
  }
  return judge_cif(std::string_view(bytes.buffer.data(), bytes.size), path, origin_choice, memo);
}

} // namespace cif2rux
