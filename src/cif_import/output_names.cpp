// Structure file names that the converting program's dialogue keeps whole.
#include "cif_import/output_names.h"

#include "conversion/conversion.h"

#include <algorithm>

namespace cif2rux {

namespace {

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool ends_with_gz(const std::string &s) {
  return s.size() > 3 && s[s.size() - 3] == '.' && (s[s.size() - 2] | 0x20) == 'g' &&
         (s[s.size() - 1] | 0x20) == 'z';
}

// The bytes of the UTF-8 sequence that starts at `text[i]`, or 1 where none does.
size_t sequence_length(const std::string &text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  const size_t n = lead >= 0xF0 && lead <= 0xF4   ? 4
                   : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                                  : 1;
  if (n == 1 || i + n > text.size()) return 1;
  for (size_t k = i + 1; k < i + n; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xBF) return 1;
  return n;
}

} // namespace

std::string path_stem(const std::string &path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  if (ends_with_gz(base)) base.resize(base.size() - 3);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

std::string name_characters(const std::string &text) {
  std::string s;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    s += kept ? c : '_';
    i += kept ? 1 : sequence_length(text, i);
  }
  return s;
}

std::string NameBook::claim(const std::string &stem, const std::string &block, bool several) {
  // `head` may lose its end; `tail`, the block's part, is kept whole where it can be.
  std::string head = name_characters(stem.empty() ? block : stem);
  const std::string block_part = several && !stem.empty() ? name_characters(block) : "";
  if (head.empty() && block_part.empty()) head = "cif";
  auto name_for = [&](int n) {
    std::string suffix;
    if (n > 1) suffix.append("_").append(std::to_string(n));
    const size_t room = longest_name - suffix.size();
    std::string tail;
    if (!block_part.empty()) {
      // At least one character of the stem stays; a block name too long keeps its end.
      const size_t kept = std::min(block_part.size(), room - 2);
      tail.append("_").append(block_part, block_part.size() - kept, kept);
    }
    std::string name = head.substr(0, std::min(head.size(), room - tail.size())) + tail + suffix;
    // Nor one that either system takes for a device, so that the file serves on both.
    if (rux::names_a_device_anywhere(name.c_str(), static_cast<int>(name.size()))) name += "_";
    return name;
  };
  int &next = next_suffix_[upper(name_for(1))];
  for (int n = std::max(next, 1);; ++n) {
    const std::string name = name_for(n);
    if (taken_.insert(upper(name)).second) {
      next = n + 1;
      return name;
    }
  }
}

} // namespace cif2rux
