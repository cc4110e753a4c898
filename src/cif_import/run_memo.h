// What one importer run keeps from file to file, because file after file lists the same groups
// the same way: made by the run's owner (as NameBook is), handed down, gone with the run.
#pragma once

#include "cif_import/symmetry_reduction.h"

#include <gemmi/symmetry.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace cif2rux {

// An operation list read without a fault: its operations, their keys, and the places of the
// operations it lists twice (for the warnings).
struct ReadList {
  std::vector<gemmi::Op> operations;
  std::vector<uint64_t> keys;
  std::vector<size_t> listed_twice;
};

struct RunMemo {
  // A table that reaches this size is emptied before it takes another entry, so that a run over
  // thousands of different groups stays flat in memory.
  static constexpr size_t most_entries = 4096;

  std::unordered_map<std::string, gemmi::Op> operations; // by the operation's text
  std::unordered_map<std::string, ReadList> lists;       // by the texts, each led by its length
  std::map<std::vector<uint64_t>, Reduction> reductions; // by the list's keys in its order
  std::set<std::vector<uint64_t>> closed_sets;           // sorted keys of sets found closed
  std::map<std::vector<uint64_t>, std::string> sections; // the checked SYMMETRY sections
  // By the H-M symbol, the cell's shape and the sorted keys: the symbol that replaces it.
  std::unordered_map<std::string, std::optional<std::string>> symbol_checks;
  // Every check made in full and no checked result taken from the tables (the tests compare
  // this plain way with the quick one).
  bool full_checks = false;

  template <class Table, class Key, class Value> static void keep(Table &t, Key &&k, Value &&v) {
    if (t.size() >= most_entries) t.clear();
    t.emplace(std::forward<Key>(k), std::forward<Value>(v));
  }
};

} // namespace cif2rux
