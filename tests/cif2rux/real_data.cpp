// The real-data check: cif2rux over a folder of CIFs in one run; every structure file it writes
// must read back as its block and convert with rux2tov, and every block of every CIF must be
// either written or refused with a reason, and the refusals must be those listed below. Prints
// the refusals, grouped by reason. Every CIF is also judged in-process with the importer's quick
// checks and with its full ones, each way twice (the second time through what its memo kept):
// the same verdicts, byte for byte.
// usage: cif2rux_real_data CIF_FOLDER
#include "readback.h"
#include "written_files.h"

#include "cif_import/cif_import.h"
#include "cif_import/file_reading.h"
#include "support/run_binary.h"

#include <gemmi/cif.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The refusals the data holds, each with its reason as the report groups it (quoted parts as
// '…'): a refusal not listed, or a listed one that no longer comes, is a fault.
struct ExpectedRefusal {
  const char *file; // the CIF's file name
  const char *reason;
};
const ExpectedRefusal expected_refusals[] = {
    // gemmi cannot parse these files: each is counted as not CIF (before, as "unreadable" with
    // the files that hold no structure, of which this data has none).
    {"Bi2S3-Bismuthinite.cif", "Wrong number of values in the loop"},
    {"Er-Erbium.cif", "parse error"},
    {"Eu-Europium.cif", "Wrong number of values in the loop"},
    {"Se-Selenium.cif", "Wrong number of values in the loop"},
    // No operation list, Hall symbol, H-M symbol or number.
    {"AlCl3.cif", "no symmetry: no operation list, Hall symbol or H-M symbol"},
    // 'R 3 c {rhombohedral axes}' with a hexagonal cell: the block contradicts itself.
    {"LiNbO3-LithiumNiobate.cif", "H-M symbol '…' says rhombohedral axes, but the cell is not "
                                  "rhombohedral (a = b = c, alpha = beta = gamma)"},
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cif2rux_real_data CIF_FOLDER\n");
    return 2;
  }
  std::vector<std::string> cifs;
  for (const auto &e : fs::recursive_directory_iterator(argv[1]))
    if (e.is_regular_file() && e.path().extension() == ".cif") cifs.push_back(e.path().string());
  std::sort(cifs.begin(), cifs.end());
  if (cifs.empty()) {
    std::fprintf(stderr, "no CIF under %s\n", argv[1]);
    return 1;
  }
  std::string templ = (fs::temp_directory_path() / "cif2rux-data.XXXXXX").string();
  const std::string out_dir = mkdtemp(templ.data());

  rux::test::BinaryRun run;
  run.program = CIF2RUX_BINARY;
  run.arguments = {"-o", out_dir};
  run.arguments.insert(run.arguments.end(), cifs.begin(), cifs.end());
  run.time_limit = std::chrono::milliseconds(600000);
  const rux::test::RunOutcome r = rux::test::run_binary(run);

  int faults = 0;
  auto fault = [&](const std::string &s) {
    std::printf("FAULT: %s\n", s.c_str());
    ++faults;
  };
  std::string bad;
  const std::vector<cif2rux::test::Written> written = cif2rux::test::parse_report(r.out, bad);
  if (!bad.empty()) fault("standard output line: " + bad);
  std::set<std::string> converted_files;
  for (const cif2rux::test::Written &w : written) {
    const std::string f = cif2rux::test::check_written(w, ".");
    if (!f.empty()) fault(f);
    converted_files.insert(w.cif);
  }
  // Every CIF is written or named on standard error; the refusals grouped by reason.
  std::map<std::string, std::vector<std::string>> refusals;
  std::set<std::string> named;
  std::istringstream err(r.err);
  std::string line;
  int warnings = 0, not_cif = 0, block_refusals = 0;
  std::string summary;
  while (std::getline(err, line)) {
    if (line.rfind("cif2rux: ", 0) == 0) { // the summary
      summary = line;
      continue;
    }
    cif2rux::test::MessageLine m;
    if (!cif2rux::test::parse_message_line(line, m)) {
      fault("standard error line: " + line);
      continue;
    }
    if (m.reason.rfind("warning: ", 0) == 0) {
      ++warnings;
      continue;
    }
    if (m.reason.rfind("note: ", 0) == 0) continue; // a block passed over, not a refusal
    named.insert(m.file);
    (m.block.empty() ? not_cif : block_refusals) += 1;
    // Group by the reason's kind: its text without quoted parts.
    std::string reason;
    bool quoted = false;
    for (char c : m.reason) {
      if (c == '\'') {
        reason += quoted ? "…'" : "'";
        quoted = !quoted;
      } else if (!quoted) {
        reason += c;
      }
    }
    refusals[reason].push_back(fs::path(m.file).filename().string());
  }
  int unaccounted = 0;
  for (const std::string &c : cifs)
    if (!converted_files.count(c) && !named.count(c)) {
      fault(c + ": neither written nor refused");
      ++unaccounted;
    }
  int refused = 0;
  for (const auto &[reason, files] : refusals) refused += static_cast<int>(files.size());
  std::set<std::pair<std::string, std::string>> expected, found;
  for (const ExpectedRefusal &e : expected_refusals) expected.insert({e.file, e.reason});
  for (const auto &[reason, files] : refusals)
    for (const std::string &f : files) found.insert({f, reason});
  for (const auto &[file, reason] : found)
    if (!expected.count({file, reason}))
      fault("a refusal not in the list: " + file + ": " + reason);
  for (const auto &[file, reason] : expected)
    if (!found.count({file, reason}))
      fault("a listed refusal that did not come: " + file + ": " + reason);
  std::printf("%zu CIFs: %zu structure files written from %zu of them (each read back and "
              "converted by rux2tov); %d refusals, %d warnings; exit status %d\n",
              cifs.size(), written.size(), converted_files.size(), refused, warnings,
              r.exit_status);
  for (const auto &[reason, files] : refusals) {
    std::printf("  %zu × %s:", files.size(), reason.c_str());
    for (const std::string &f : files) std::printf(" %s", f.c_str());
    std::printf("\n");
  }
  if (r.exit_status != (refused > 0 ? 1 : 0)) fault("exit status " + std::to_string(r.exit_status));
  // The summary's counts are those of the lines above it.
  const std::string counts =
      "cif2rux: " + std::to_string(cifs.size() - not_cif) +
      " files read, 0 passed over (no "
      "structure); " +
      std::to_string(not_cif) + " files unreadable (0 cannot be read, " + std::to_string(not_cif) +
      " not CIF); " + std::to_string(written.size()) + " structure files written, 0 kept; " +
      std::to_string(block_refusals) + " blocks refused; " + std::to_string(warnings) + " warnings";
  if (summary != counts) fault("summary '" + summary + "', not '" + counts + "'");
  fs::remove_all(out_dir);
  cif2rux::JudgingMemo quick, full;
  full.check_in_full();
  auto verdict_text = [](const cif2rux::CifVerdict &v) {
    std::string t = v.fault_line + "\n" + v.note_line + "\n";
    for (const cif2rux::BlockVerdict &b : v.blocks) {
      t += b.name + "\n" + std::to_string(static_cast<int>(b.kind)) + "\n" + b.message + "\n";
      for (const std::string &w : b.warnings) t += w + "\n";
      t += b.structure_text;
    }
    return t;
  };
  for (int round = 0; round < 2; ++round)
    for (const std::string &c : cifs)
      if (verdict_text(cif2rux::judge_cif_file(c, 0, &quick)) !=
          verdict_text(cif2rux::judge_cif_file(c, 0, &full)))
        fault(c + ": the quick checks' verdict is not the full checks'");
  std::printf(faults ? "%d faults\n" : "no fault\n", faults);
  return faults ? 1 : 0;
}
