// The real-data round trip: CIF, target file (cif2rux -t), CIF again (tov2cif), the last read by
// gemmi and compared with the first: the same cell and coordinates within the target's decimals,
// the same uncertainties, the same set of operations, the same atoms in the same order (named as
// the target holds them). Prints the counts.
// usage: tov2cif_round_trip CIF_FOLDER
#include "cif2rux/written_files.h"
#include "readback.h"

#include "support/run_binary.h"

#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
namespace cif = gemmi::cif;

namespace {

const char *const cell_tags[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                 "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
const char *const fract_tags[] = {"_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z"};

// How far a value may come back from its CIF value: half a unit of the structure file's last
// decimal (four for the cell, five for coordinates and uncertainties), and one unit of the
// target's last decimal for the 4-byte real between them (an uncertainty is rounded twice).
constexpr double cell_tolerance = 0.5e-4 + 1e-4;
constexpr double coordinate_tolerance = 0.5e-5 + 1e-6;
constexpr double uncertainty_tolerance = 0.5e-5 + 1e-5;

double uncertainty_of(const std::string &raw) {
  const std::string s = cif::as_string(raw);
  const size_t open = s.find('(');
  if (open == std::string::npos) return 0.0;
  const std::string number = s.substr(0, open);
  const size_t e = number.find_first_of("eE");
  const std::string mantissa = number.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::atoi(number.c_str() + e + 1);
  const size_t point = mantissa.find('.');
  const int decimals = point == std::string::npos ? 0 : int(mantissa.size() - point - 1);
  return std::strtod(s.c_str() + open + 1, nullptr) * std::pow(10.0, exponent - decimals);
}

// A triplet's decimals as the nearest 24th, as gemmi takes fractions.
std::string in_24ths(const std::string &triplet) {
  std::string out;
  for (size_t i = 0; i < triplet.size();) {
    const size_t end = std::min(triplet.find_first_not_of("0123456789.", i), triplet.size());
    const std::string number = triplet.substr(i, end - i);
    if (number.empty()) {
      out += triplet[i++];
      continue;
    }
    if (number.find('.') != std::string::npos && number != ".")
      out += std::to_string(std::lround(std::strtod(number.c_str(), nullptr) * 24)) + "/24";
    else
      out += number;
    i = end;
  }
  return out;
}

using OpSet = std::set<std::string>;

OpSet set_of(const std::vector<gemmi::Op> &ops) {
  OpSet s;
  for (const gemmi::Op &op : ops) s.insert(gemmi::Op(op).wrap().triplet());
  return s;
}

// The CIF's group: its operation list, else its Hall symbol, else its H-M symbol as gemmi finds
// it; empty when gemmi does not know the group from these.
std::vector<gemmi::Op> group_of(cif::Block &b, double alpha, double gamma) {
  std::vector<gemmi::Op> ops;
  for (const char *tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    cif::Column col = b.find_values(tag);
    if (!col.item()) continue;
    for (const std::string &v : col)
      ops.push_back(gemmi::parse_triplet(in_24ths(cif::as_string(v))).wrap());
    return ops;
  }
  try {
    for (const char *tag : {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"})
      if (const std::string *hall = b.find_value(tag); hall && !cif::is_null(*hall)) {
        for (const gemmi::Op &op : gemmi::symops_from_hall(cif::as_string(*hall).c_str()))
          ops.push_back(op);
        return ops;
      }
    for (const char *tag : {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"})
      if (const std::string *hm = b.find_value(tag); hm && !cif::is_null(*hm)) {
        if (const gemmi::SpaceGroup *sg =
                gemmi::find_spacegroup_by_name(cif::as_string(*hm), alpha, gamma))
          for (const gemmi::Op &op : sg->operations()) ops.push_back(op);
        return ops;
      }
  } catch (const std::exception &) { ops.clear(); }
  return ops;
}

// A site's label as the target holds it: cut to eight characters as the structure file holds
// it (runs of blanks as one), then its blanks removed and the first four kept. False for a
// label outside printable ASCII, whose characters the structure file changes.
bool target_name(const std::string &label, std::string &name) {
  std::string eight;
  for (char c : label) {
    if (c < ' ' || c > '~') return false;
    if (c == ' ' && (eight.empty() || eight.back() == ' ')) continue;
    eight += c;
  }
  eight.resize(std::min<size_t>(eight.size(), 8));
  name.clear();
  for (char c : eight)
    if (c != ' ' && name.size() < 4) name += c;
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tov2cif_round_trip CIF_FOLDER\n");
    return 2;
  }
  std::string templ = (fs::temp_directory_path() / "tov2cif-round-trip.XXXXXX").string();
  const fs::path scratch = mkdtemp(templ.data());

  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.arguments = {"-t", "-o", scratch.string(), argv[1]};
  run.time_limit = std::chrono::milliseconds(600000);
  const rux::test::RunOutcome made = rux::test::run_binary(run);

  int faults = 0;
  auto fault = [&](const std::string &s) {
    std::printf("FAULT: %s\n", s.c_str());
    ++faults;
  };
  std::string bad;
  const std::vector<cif2rux::test::Written> written = cif2rux::test::parse_report(made.out, bad);
  if (!bad.empty()) fault("cif2rux's standard output: " + bad);
  int compared = 0, by_list = 0, by_symbol = 0, sites = 0, names_skipped = 0;
  std::vector<std::string> groups_unknown;
  for (const cif2rux::test::Written &w : written) {
    if (w.target.empty()) continue;
    const std::string out = w.target.substr(0, w.target.size() - 4) + ".cif";
    rux::test::BinaryRun back;
    back.program = TOV2CIF_BINARY;
    back.arguments = {"-o", out, w.target};
    const rux::test::RunOutcome r = rux::test::run_binary(back);
    if (r.exit_status != 0 || !r.err.empty()) {
      fault(w.target + ": tov2cif ends with " + std::to_string(r.exit_status) + ": " + r.err);
      continue;
    }
    cif::Document first, again;
    try {
      first = cif::read_file(w.cif);
      again = cif::read_file(out);
    } catch (const std::exception &e) {
      fault(w.target + ": gemmi cannot read: " + e.what());
      continue;
    }
    const size_t found = cif2rux::test::reported_block(first, w.block);
    cif::Block *original = found < first.blocks.size() ? &first.blocks[found] : nullptr;
    cif::Block &b = again.blocks.at(0);
    if (original == nullptr) {
      fault(w.cif + ": no block " + w.block);
      continue;
    }
    auto fault_here = [&](const std::string &what) { fault(out + " (" + w.cif + "): " + what); };
    ++compared;
    double cell[6] = {};
    for (int i = 0; i < 6; ++i) {
      const std::string *was = original->find_value(cell_tags[i]);
      const std::string *is = b.find_value(cell_tags[i]);
      if (!was || !is) {
        fault_here(std::string("no ") + cell_tags[i]);
        continue;
      }
      cell[i] = cif::as_number(*was);
      if (!(std::fabs(cif::as_number(*is) - cell[i]) <= cell_tolerance))
        fault_here(std::string(cell_tags[i]) + " " + *is + ", was " + *was);
    }
    // The operations: the same set, none twice.
    std::vector<gemmi::Op> written_ops;
    for (const std::string &v : b.find_values("_space_group_symop_operation_xyz"))
      written_ops.push_back(gemmi::parse_triplet(cif::as_string(v)));
    const OpSet now = set_of(written_ops);
    if (now.size() != written_ops.size()) fault_here("an operation written twice");
    const bool listed = original->find_values("_space_group_symop_operation_xyz").item() ||
                        original->find_values("_symmetry_equiv_pos_as_xyz").item();
    const std::vector<gemmi::Op> group = group_of(*original, cell[3], cell[5]);
    if (group.empty()) {
      groups_unknown.push_back(fs::path(w.cif).filename().string());
    } else {
      ++(listed ? by_list : by_symbol);
      if (set_of(group) != now)
        fault_here(std::to_string(now.size()) + " operations, not the CIF's " +
                   std::to_string(set_of(group).size()));
    }
    // The sites: the same, in the same order.
    cif::Table was =
        original->find("_atom_site_", {"fract_x", "fract_y", "fract_z", "?label", "?type_symbol"});
    cif::Table is = b.find("_atom_site_", {"label", "fract_x", "fract_y", "fract_z"});
    if (was.length() != is.length()) {
      fault_here(std::to_string(is.length()) + " sites, not " + std::to_string(was.length()));
      continue;
    }
    for (size_t n = 0; n < was.length(); ++n) {
      ++sites;
      cif::Table::Row a = was[n], c = is[n];
      const std::string label = a.has(3)   ? cif::as_string(a[3])
                                : a.has(4) ? cif::as_string(a[4])
                                           : "X" + std::to_string(n + 1);
      std::string name;
      if (!target_name(label, name))
        ++names_skipped;
      else if (cif::as_string(c[0]) != name)
        fault_here("site " + std::to_string(n + 1) + " is " + c[0] + ", not " + name);
      for (int i = 0; i < 3; ++i) {
        const double x = cif::as_number(a[i]), y = cif::as_number(c[1 + i]);
        if (!(std::fabs(x - y) <= coordinate_tolerance))
          fault_here("site " + std::to_string(n + 1) + " " + fract_tags[i] + " " + c[1 + i] +
                     ", was " + a[i]);
        const double su = uncertainty_of(a[i]), su_now = uncertainty_of(c[1 + i]);
        if (!(std::fabs(su - su_now) <= uncertainty_tolerance))
          fault_here("site " + std::to_string(n + 1) + " " + fract_tags[i] + " uncertainty " +
                     c[1 + i] + ", was " + a[i]);
      }
    }
  }
  if (compared == 0) fault("no target file made");
  std::printf("%zu structure files from cif2rux -t; %d target files written as CIFs by tov2cif "
              "and compared with their CIFs: %d sites; operations compared with the CIF's list "
              "in %d, with its symbol's group in %d, not compared in %zu (no group gemmi knows "
              "from the block)",
              written.size(), compared, sites, by_list, by_symbol, groups_unknown.size());
  for (const std::string &f : groups_unknown) std::printf(" %s", f.c_str());
  std::printf("; %d names outside printable ASCII not compared\n", names_skipped);
  fs::remove_all(scratch);
  std::printf(faults ? "%d faults\n" : "no fault\n", faults);
  return faults ? 1 : 0;
}
