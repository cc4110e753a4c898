// Names of the structure files a run writes: letters, digits, "_" and "-", at most 32
// characters, never a device name of the converting program's dialogue, never twice in a run.
#pragma once

#include <set>
#include <string>

namespace cif2rux {

// The stem of a CIF's path: its last component without its last extension.
std::string path_stem(const std::string &path);

class NameBook {
public:
  // The name (without ".RUX") for a block: the stem alone when the file has one structure
  // block, else stem and block name joined by "_"; made unique in this run.
  std::string claim(const std::string &stem, const std::string &block, bool several);

private:
  std::set<std::string> taken_; // upper case
};

} // namespace cif2rux
