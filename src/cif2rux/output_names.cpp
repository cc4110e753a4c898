// Structure file names that the converting program's dialogue keeps whole.
#include "cif2rux/output_names.h"

#include <algorithm>

namespace cif2rux {

namespace {

// Turns a CIF's path and block name into a file name unique in the run. A name is cleaned, cut to
// this length, moved off device names and only then numbered, so the later steps see the text that
// will be used.
constexpr size_t longest = 32;

// Names the dialogue would take for a device instead of a file.
const char *const device_names[] = {"CON",  "USER", "ERR",  "PRN", "LPT1",
                                    "COM1", "AUX",  "LINE", "NUL"};

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string clean(const std::string &text) {
  std::string s;
  for (char c : text) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    s += kept ? c : '_';
  }
  return s;
}

} // namespace

std::string path_stem(const std::string &path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  const size_t dot = base.find_last_of('.');
  // A leading dot starts no extension: ".cif" stays whole, while "a.b.cif" gives "a.b".
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

std::string NameBook::claim(const std::string &stem, const std::string &block, bool several) {
  std::string base = clean(stem.empty() ? block : several ? stem + "_" + block : stem);
  if (base.empty()) base = "cif";
  base.resize(std::min(base.size(), longest));
  for (const char *device : device_names)
    if (upper(base) == device) base += "_";
  std::string name = base;
  // Upper case makes "Quartz" and "QUARTZ" clash, the second becoming "QUARTZ_2". The base gives
  // way to the suffix: 32 characters keep their first 30 before "_2".
  for (int n = 2; taken_.count(upper(name)); ++n) {
    std::string suffix(1, '_');
    suffix += std::to_string(n);
    name = base.substr(0, std::min(base.size(), longest - suffix.size())) + suffix;
  }
  taken_.insert(upper(name));
  return name;
}

} // namespace cif2rux
