// The real-data check of -t: cif2rux -t over the folder of real CIFs in one run; every target
// file it makes must equal byte for byte what rux2tov makes of the same structure file, and so
// must what the conversion's run in memory (rux::convert_text) makes of it, with rux2tov's status,
// console and error texts; the output folder must hold nothing else than the files reported; and
// the run on eight threads must give byte for byte the files, lines and status of the run on one.
// usage: cif2rux_real_targets CIF_FOLDER
#include "written_files.h"

#include "conversion/conversion.h"

#include "support/files.h"
#include "support/run_binary.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cif2rux_real_targets CIF_FOLDER\n");
    return 2;
  }
  std::string templ = (fs::temp_directory_path() / "cif2rux-targets.XXXXXX").string();
  const fs::path scratch = mkdtemp(templ.data());
  const fs::path out = scratch / "out", alone = scratch / "alone", again = scratch / "again";
  fs::create_directory(out);
  fs::create_directory(alone);
  fs::create_directory(again);

  int faults = 0;
  auto fault = [&](const std::string &s) {
    std::printf("FAULT: %s\n", s.c_str());
    ++faults;
  };
  auto files_in = [](const fs::path &dir) {
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(dir))
      files[e.path().filename().string()] = rux::test::read_file(e.path().string());
    return files;
  };
  // The same run on one thread and on eight, each output folder named alike ("out") in a folder
  // of its own, so that the lines compare as they are.
  rux::test::RunOutcome runs[2];
  for (int i = 0; i < 2; ++i) {
    rux::test::BinaryRun run;
    run.program = CIF2RUX_BINARY;
    run.directory = (i == 0 ? alone : scratch).string();
    if (i == 0) fs::create_directory(alone / "out");
    run.arguments = {"-t", "-j", i == 0 ? "1" : "8", "-o", "out", argv[1]};
    run.time_limit = std::chrono::milliseconds(600000);
    runs[i] = rux::test::run_binary(run);
  }
  const rux::test::RunOutcome &r = runs[1];
  if (r.exit_status != runs[0].exit_status || r.out != runs[0].out || r.err != runs[0].err)
    fault("the run on eight threads says other than the run on one");
  if (files_in(out) != files_in(alone / "out"))
    fault("the run on eight threads makes other files than the run on one");
  std::string bad;
  const std::vector<cif2rux::test::Written> written = cif2rux::test::parse_report(r.out, bad);
  if (!bad.empty()) fault("standard output line: " + bad);
  std::set<std::string> reported;
  for (const cif2rux::test::Written &w : written) {
    const fs::path rux = scratch / w.path, tov = scratch / w.target;
    reported.insert(rux.filename().string());
    if (w.target.empty()) {
      fault(w.path + ": no target file");
      continue;
    }
    reported.insert(tov.filename().string());
    // rux2tov on a copy of the structure file in a folder of its own.
    const std::string name = rux.stem().string();
    fs::copy_file(rux, again / rux.filename());
    rux::test::BinaryRun convert;
    convert.directory = again.string();
    convert.input = name + "\n";
    const rux::test::RunOutcome c = rux::test::run_binary(convert);
    if (c.exit_status != 0) fault(w.path + ": rux2tov ends with " + std::to_string(c.exit_status));
    const std::string made = rux::test::read_file(tov.string());
    const std::string expected = rux::test::read_file((again / (name + ".TOV")).string());
    if (made.empty() || made != expected) fault(w.target + ": differs from rux2tov's target file");
    const rux::TextRun in_memory = rux::convert_text(rux::test::read_file(rux.string()), name);
    if (in_memory.status != c.exit_status || in_memory.target != expected ||
        in_memory.console != c.out || in_memory.errors != c.err)
      fault(w.path + ": the run in memory differs from rux2tov's");
    fs::remove(again / rux.filename());
    fs::remove(again / (name + ".TOV"));
  }
  // Nothing else in the folder: no temporary file, no scratch file, no target unreported.
  for (const auto &e : fs::directory_iterator(out))
    if (!reported.count(e.path().filename().string()))
      fault(e.path().filename().string() + ": left in the output folder, not reported");
  const size_t summary = r.err.rfind("cif2rux: ");
  const std::string summary_line = summary == std::string::npos ? "" : r.err.substr(summary);
  std::printf("%zu target files made by cif2rux -t, each compared with rux2tov's, on eight threads "
              "as on one; exit status %d; %s",
              written.size(), r.exit_status, summary_line.c_str());
  fs::remove_all(scratch);
  std::printf(faults ? "%d faults\n" : "no fault\n", faults);
  return faults ? 1 : 0;
}
