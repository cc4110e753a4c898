// Files read whole through the standard library: plain ones straight into the buffer, gzip ones
// through gemmi's reader (zlib).
#include "cif_import/file_reading.h"

#include <gemmi/gz.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cif2rux {

namespace {

constexpr size_t chunk = 65536;

// Why a file is not read past the bound; `inflated` for a gzip file's content.
std::string too_large(bool inflated, ReadFailure &failure) {
  failure.too_large = true;
  return too_large_reason(inflated);
}

// Why the system refused an open or a read with `error`.
std::string system_fault(int error, ReadFailure &failure) {
  failure.system_error = error;
  return cannot_read_reason(std::strerror(error));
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

// zlib's text for the stream's fault, which it starts with the path.
std::string gzip_fault(gzFile f, const std::string &path, ReadFailure &failure) {
  int code = 0;
  std::string reason = gzerror(f, &code);
  if (code == Z_ERRNO) return system_fault(errno, failure);
  if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
  return cannot_read_reason("gzip: " + reason);
}

// The gzip stream that gemmi opens on `path`, read in chunks into the buffer; zlib reads a file
// that is not compressed as it is.
std::string read_gzip(const std::string &path, FileBytes &bytes, ReadFailure &failure) {
  bytes.size = 0;
  make_room(bytes, largest_cif); // the inflated size is known only at the end
  try {
    gemmi::MaybeGzipped input(path);
    const gzFile f = input.get_uncompressing_stream().f;
    for (;;) {
      if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
      const size_t room = std::min<size_t>(bytes.buffer.size() - bytes.size, INT_MAX);
      const int n = gzread(f, bytes.buffer.data() + bytes.size, static_cast<unsigned>(room));
      if (n < 0) return gzip_fault(f, path, failure);
      if (n == 0) break;
      bytes.size += static_cast<size_t>(n);
      if (bytes.size > largest_cif) return too_large(true, failure);
    }
    // A stream cut short ends like a whole one in gzread; gzerror tells them apart.
    int code = 0;
    gzerror(f, &code);
    if (code != Z_OK && code != Z_STREAM_END) return gzip_fault(f, path, failure);
  } catch (const std::exception &e) { return cannot_read_reason(e.what()); }
  return "";
}

} // namespace

std::string read_cif_file(const std::string &path, FileBytes &bytes, ReadFailure *failure) {
  ReadFailure ignored;
  ReadFailure &why = failure != nullptr ? *failure : ignored;
  why = ReadFailure{};
  if (path == "-") return read_stream(stdin, bytes, why);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return system_fault(errno, why);
  if (is_gzip_name(path)) {
    std::fclose(f); // opened only to say plainly why a file cannot be read
    return read_gzip(path, bytes, why);
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  size_t expected = largest_cif; // a FIFO or a device: as much as may be read
  if (!error && std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) expected = size > largest_cif ? largest_cif + 1 : static_cast<size_t>(size);
  }
  std::string reason;
  if (expected > largest_cif) {
    bytes.size = 0;
    reason = too_large(false, why);
  } else {
    reason = read_stream(f, bytes, why, expected);
  }
  std::fclose(f);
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
