// Files read whole through the standard library: plain ones straight into the buffer, gzip ones
// through gemmi's reader (zlib).
#include "cif_import/file_reading.h"

#include "cif_import/messages.h"

#include <gemmi/gz.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cif2rux {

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

// zlib's text for the stream's fault, which it starts with the path.
std::string gzip_fault(gzFile f, const std::string &path) {
  int code = 0;
  std::string reason = gzerror(f, &code);
  if (code == Z_ERRNO) return cannot_read(std::strerror(errno));
  if (reason.compare(0, path.size() + 2, path + ": ") == 0) reason.erase(0, path.size() + 2);
  return cannot_read("gzip: " + reason);
}

// The gzip stream that gemmi opens on `path`, read in chunks into the buffer; zlib reads a file
// that is not compressed as it is.
std::string read_gzip(const std::string &path, FileBytes &bytes) {
  bytes.size = 0;
  try {
    gemmi::MaybeGzipped input(path);
    const gzFile f = input.get_uncompressing_stream().f;
    for (;;) {
      if (bytes.buffer.size() < bytes.size + chunk) bytes.buffer.resize(bytes.size + chunk);
      const size_t room = std::min<size_t>(bytes.buffer.size() - bytes.size, INT_MAX);
      const int n = gzread(f, bytes.buffer.data() + bytes.size, static_cast<unsigned>(room));
      if (n < 0) return gzip_fault(f, path);
      if (n == 0) break;
      bytes.size += static_cast<size_t>(n);
      if (bytes.size > largest_cif) return too_large(true);
    }
    // A stream cut short ends like a whole one in gzread; gzerror tells them apart.
    int code = 0;
    gzerror(f, &code);
    if (code != Z_OK && code != Z_STREAM_END) return gzip_fault(f, path);
  } catch (const std::exception &e) { return cannot_read(e.what()); }
  return "";
}

} // namespace

bool is_cif_name(const std::string &name) {
  return ends_with_any_case(name, ".cif") || ends_with_any_case(name, ".cif.gz");
}

std::string read_cif_file(const std::string &path, FileBytes &bytes) {
  if (path == "-") return read_stream(stdin, bytes);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return cannot_read(std::strerror(errno));
  if (ends_with_any_case(path, ".gz")) {
    std::fclose(f); // opened only to say plainly why a file cannot be read
    return read_gzip(path, bytes);
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  std::string reason;
  if (!error && std::filesystem::is_regular_file(status) &&
      std::filesystem::file_size(path, error) > largest_cif && !error) {
    bytes.size = 0;
    reason = too_large(false);
  } else {
    reason = read_stream(f, bytes);
  }
  std::fclose(f);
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
