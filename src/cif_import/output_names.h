// Names of the structure files a run writes: letters, digits, "_" and "-", at most 32
// characters, never a device name of the converting program's dialogue on any system, never twice
// in a run.
#pragma once

#include <set>
#include <string>
#include <unordered_map>

namespace cif2rux {

// The longest name (without ".RUX") that the converting program's dialogue keeps whole.
inline constexpr size_t longest_name = 32;

// The stem of a CIF's path: its last component without a ".gz" end (any letter case) and then
// without its last extension.
std::string path_stem(const std::string &path);

// `text` with each character that is no letter, digit, "_" or "-" as one "_": a UTF-8 sequence
// counts as one character, any other byte outside ASCII as one each.
std::string name_characters(const std::string &text);

class NameBook {
public:
  // The name (without ".RUX") for a block: the stem alone when the file has one structure
  // block, the block name alone when there is no stem, else stem and block name joined by "_".
  // A name too long loses the end of its stem and keeps the block's part, so that the blocks of
  // one file stay told apart; a name taken before in this run gets "_2", "_3", ... in the same
  // way; a device name (names_a_device_anywhere) gets a "_".
  std::string claim(const std::string &stem, const std::string &block, bool several);

private:
  std::set<std::string> taken_; // upper case
  // By the first name tried for a stem and block (upper case): the suffix number to try next,
  // so that many blocks of one name take linear time.
  std::unordered_map<std::string, int> next_suffix_;
};

} // namespace cif2rux
