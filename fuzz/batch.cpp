// cif2rux's batch over several CIFs: the library's account of a run against the program's batch
// in process, on one thread and on several.
#include "batch.h"
#include "scratch_folder.h"

#include "cif2rux/batch.h"
#include "cif2rux/input_files.h"
#include "cif_import/output_names.h"
#include "cif_import/run_lines.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace rux::fuzz {

namespace {

namespace fs = std::filesystem;

// Stems that meet: repeats, one that is another's second name, case apart, a device's name.
const char *const stems[] = {"a", "a_2", "A", "b", "con", "a.b"};

// Removes what the folder holds but keeps the folder itself; errors are dropped, so a folder that
// does not exist counts as empty.
void empty(const fs::path &dir) {
  std::error_code ignored;
  for (const auto &e : fs::directory_iterator(dir, ignored)) fs::remove_all(e.path(), ignored);
}

// The map is keyed by file name, so two runs compare equal whatever order the directory lists its
// entries in; binary mode keeps the comparison exact to the byte.
std::map<std::string, std::string> files_in(const fs::path &dir) {
  std::map<std::string, std::string> files;
  for (const auto &e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// What one run leaves behind: both output streams, the exit status and the files by name. The
// account and both batches fill one each, so they compare field by field.
struct Said {
  std::string out, err;
  int status = -1;
  std::map<std::string, std::string> files;
};

std::string upper(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Looks only at the part before the first dot, in capitals: "con.x" becomes CON and matches,
// "com1" matches, "com0" and "com10" do not.
bool is_device_name(const std::string &given) {
  std::string name = upper(given);
  name = name.substr(0, name.find('.'));
  for (const char *device : {"CON", "PRN", "AUX", "NUL"})
    if (name == device) return true;
  return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

} // namespace

// Returns an empty string when everything agrees, otherwise a message naming the first difference
// found.
std::string check_batch(const uint8_t *data, size_t size) {
  // The first byte sets up the run. For example 0x95 gives quiet on, targets off, 37 % 3 = 1 and
  // so 3 threads, 9 % 3 = 0 and so a window of 1, and a budget of 0.
  const unsigned flags = size > 0 ? data[0] : 0;
  const bool quiet = (flags & 1) != 0, targets = (flags & 2) != 0;
  const int jobs = 2 + static_cast<int>((flags >> 2) % 3);
  cif2rux::BatchSettings narrow;
  narrow.window = 1 + (flags >> 4) % 3;
  narrow.budget = (flags & 0x80) != 0 ? 0 : narrow.budget;

  const fs::path &dir = scratch_folder("batch");
  empty(dir);
  const fs::path out = dir / "out";
  fs::create_directory(out);
  // The CIFs, each in a folder of its own so that stems may repeat.
  std::vector<std::string> paths, texts;
  const char *bytes = reinterpret_cast<const char *>(data);
  // Zero bytes separate the CIFs, at most 8 of them. Because `at` may equal `size`, empty data
  // still yields one empty CIF, and a closing zero byte adds another.
  for (size_t at = size > 0 ? 1 : 0; at <= size && paths.size() < 8;) {
    size_t end = at;
    while (end < size && bytes[end] != '\0') ++end;
    const size_t pick = end > at ? static_cast<unsigned char>(bytes[at]) : 0;
    const fs::path folder = dir / ("in" + std::to_string(paths.size()));
    fs::create_directory(folder);
    paths.push_back((folder / (std::string(stems[pick % std::size(stems)]) + ".cif")).string());
    // The piece's first byte has already picked the stem, so the text starts after it; the minimum
    // keeps the start from passing the end when the piece is empty.
    texts.emplace_back(bytes + std::min(end, at + 1), bytes + end);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a batch reads it.
    std::ofstream(paths.back(), std::ios::binary) << texts.back();
    at = end + 1;
  }

  // The library's account, and the names it gives.
  Said account;
  {
    cif2rux::NameBook names;
    cif2rux::JudgingMemo memo;
    cif2rux::RunCounts counts;
    // Names given so far across all the CIFs, in capitals, so that "a" and "A" collide.
    std::set<std::string> taken;
    for (size_t k = 0; k < paths.size(); ++k) {
      cif2rux::CifVerdict verdict = cif2rux::judge_cif(texts[k], paths[k], 0, &memo);
      const std::string stem = cif2rux::path_stem(paths[k]);
      // The name each structure block would take were it alone in the run: the first to come
      // takes it where no name before it is it, and only then.
      std::map<size_t, std::string> alone;
      // Counted before any name is claimed, since each claim depends on whether the file has more
      // than one structure block.
      int structure_blocks = 0;
      for (const cif2rux::BlockVerdict &v : verdict.blocks)
        structure_blocks += v.kind != cif2rux::BlockVerdict::Kind::passed_over;
      for (const cif2rux::BlockVerdict &v : verdict.blocks)
        alone[v.index] = cif2rux::NameBook().claim(stem, v.name, structure_blocks > 1);
      cif2rux::FileSaying saying =
          cif2rux::name_blocks(verdict, paths[k], stem, out.string(), names);
      if (saying.read) ++counts.files;
      for (const cif2rux::FileSaying::Entry &entry : saying.entries) {
        cif2rux::ReportLine line = entry.line;
        if (entry.job != cif2rux::FileSaying::no_job) {
          const cif2rux::BlockJob &job = saying.jobs[entry.job];
          const std::string &first = alone[job.index];
          // Both sides must agree: the block gets its first name exactly when that name is still
          // free.
          if ((taken.count(upper(first)) == 0) != (job.name == first))
            return "the name " + job.name + " where " + first + " comes first";
          // A short name, no device's: the first of it, its "_2", "_3", ... that none before is.
          if (first.size() + 4 <= cif2rux::longest_name && !is_device_name(first) &&
              !is_device_name(first.substr(0, first.size() - 1))) {
            std::string due = first;
            // With A and A_2 taken, a first name of "a" moves past a_2 to a_3.
            for (int n = 2; taken.count(upper(due)) != 0; ++n)
              due = first + "_" + std::to_string(n);
            if (job.name != due) return "the name " + job.name + " where " + due + " is due";
          }
          if (!taken.insert(upper(job.name)).second) return "the name " + job.name + " given twice";
          if (is_device_name(job.name)) return "a device's name: " + job.name;
          account.files[job.name + ".RUX"] = job.structure_text;
          line = {cif2rux::LineKind::written, job.line};
        }
        // Counted before the quiet check, so lines left unprinted still reach the summary and exit
        // status.
        cif2rux::count_line(counts, line.kind);
        if (quiet && cif2rux::left_out_when_quiet(line.kind)) continue;
        (cif2rux::on_standard_output(line.kind) ? account.out : account.err) += line.text + "\n";
      }
    }
    if (!quiet) account.err += cif2rux::summary_line(counts, false) + "\n";
    account.status = cif2rux::exit_status(counts);
  }

  // The program's batch, on one thread and as the pipeline.
  auto batch = [&](int threads, const cif2rux::BatchSettings &settings) {
    // Both batches write to the same folder, so the files of the one before must go first.
    empty(out);
    cif2rux::Options options;
    options.directory = out.string();
    options.targets = targets;
    cif2rux::RunReport report(rux::platform::no_handle, rux::platform::no_handle, quiet);
    cif2rux::run_files(cif2rux::input_files(paths), options, threads, report, settings);
    report.summary(targets);
    return Said{report.out(), report.err(), report.exit_status(), files_in(out)};
  };
  const Said alone = batch(1, {});
  const Said pipeline = batch(jobs, narrow);
  const std::string shown =
      " (" + std::to_string(jobs) + " threads, a window of " + std::to_string(narrow.window) + ")";
  if (pipeline.out != alone.out) return "standard output differs on threads" + shown;
  if (pipeline.err != alone.err) return "standard error differs on threads" + shown;
  if (pipeline.status != alone.status) return "the status differs on threads" + shown;
  if (pipeline.files != alone.files) return "the files differ on threads" + shown;
  // The account holds only the .RUX files and a summary made without targets, so with targets on
  // only the two batches are compared.
  if (targets) return "";
  if (alone.out != account.out) return "standard output is not the library's:\n" + alone.out;
  if (alone.err != account.err) return "standard error is not the library's:\n" + alone.err;
  if (alone.status != account.status) return "the status is not the library's";
  if (alone.files != account.files) return "the files are not the library's";
  return "";
}

} // namespace rux::fuzz
