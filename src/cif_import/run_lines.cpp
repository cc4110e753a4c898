// The lines of a run and its summary, in the importer's own words.
#include "cif_import/run_lines.h"

#include "cif_import/cif_items.h"

namespace cif2rux {

namespace {

// Only exactly 1 takes the singular, so zero reads "0 files" and 2 reads "2 files".
std::string counted(size_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}
// Serves the int fields of RunCounts; `n` must not be negative, since the cast would turn it into
// a huge count.
std::string counted(int n, const char *what) { return counted(static_cast<size_t>(n), what); }

// The block's line on standard output: the file, and what its sections hold in their own order
// and words.
std::string written_line(const std::string &shown, const BlockVerdict &v,
                         const std::string &display, const std::string &block_name) {
  return shown + ": " + counted(v.sites, "site") + ", centre mark " + v.centre_mark +
         ", lattice letter " + v.lattice_letter + ", " +
         counted(v.symmetry_lines, "symmetry line") + " (" + display + ", block " + block_name +
         ")";
}

} // namespace

bool on_standard_output(LineKind kind) {
  return kind == LineKind::written || kind == LineKind::target_of_kept;
}

bool left_out_when_quiet(LineKind kind) {
  return kind == LineKind::warning || kind == LineKind::note || kind == LineKind::passed_over;
}

// `files`, `targets` and `kept` have no kind that raises them here, so they must be counted apart
// from the lines.
void count_line(RunCounts &counts, LineKind kind) {
  switch (kind) {
  case LineKind::written:
    ++counts.written;
    break;
  case LineKind::target_of_kept:
  case LineKind::note:
    break;
  case LineKind::warning:
    ++counts.warnings;
    break;
  case LineKind::passed_over:
    ++counts.passed_over;
    break;
  case LineKind::refused:
    ++counts.refused;
    break;
  case LineKind::cannot_read:
    ++counts.cannot_read;
    break;
  case LineKind::not_cif:
    ++counts.not_cif;
    break;
  }
}

// The unreadable total is the sum of its two causes: 1 that cannot be read and 2 not CIF give "3
// files unreadable (1 cannot be read, 2 not CIF)".
std::string summary_line(const RunCounts &c, bool targets) {
  std::string line =
      "cif2rux: " + counted(c.files, "file") + " read, " + std::to_string(c.passed_over) +
      " passed over (no structure); " + counted(c.cannot_read + c.not_cif, "file") +
      " unreadable (" + std::to_string(c.cannot_read) + " cannot be read, " +
      std::to_string(c.not_cif) + " not CIF); " + counted(c.written, "structure file");
  if (targets) line += " and " + counted(c.targets, "target file");
  line += " written, " + std::to_string(c.kept) + " kept; " + counted(c.refused, "block") +
          " refused; " + counted(c.warnings, "warning");
  return line;
}

// Warnings, kept files and files passed over leave the status at 0.
int exit_status(const RunCounts &c) {
  return c.refused > 0 || c.cannot_read > 0 || c.not_cif > 0 ? 1 : 0;
}

std::string output_path(const std::string &directory, const std::string &name) {
  return directory == "." ? name : directory + "/" + name;
}

std::string line_with_target(const BlockJob &job, const std::string &target_path) {
  return job.line + " -> " + target_path;
}

std::string refused_line(const BlockJob &job, const std::string &reason) {
  return job.display + ": block " + job.block_name + ": " + reason;
}

FileSaying name_blocks(CifVerdict &verdict, const std::string &display, const std::string &stem,
                       const std::string &directory, NameBook &names) {
  FileSaying saying;
  auto say = [&](LineKind kind, std::string text) {
    saying.entries.push_back({{kind, std::move(text)}, FileSaying::no_job});
  };
  // Returns before `read` is set, so a file with a fault yields this one line, no jobs and no
  // count as read.
  if (verdict.fault != CifVerdict::Fault::none) {
    say(verdict.fault == CifVerdict::Fault::not_cif ? LineKind::not_cif : LineKind::cannot_read,
        verdict.fault_line);
    return saying;
  }
  saying.read = true;
  if (!verdict.holds_structure) {
    say(LineKind::passed_over, verdict.note_line);
    return saying;
  }
  // Counted before any name is claimed, refused blocks included: with stem "abc", a refused block
  // "I" and a good block "II" the count is 2, so the good one claims "abc_II", not "abc".
  int structure_blocks = 0;
  for (const BlockVerdict &v : verdict.blocks)
    structure_blocks += v.kind != BlockVerdict::Kind::passed_over;
  for (BlockVerdict &v : verdict.blocks) {
    if (v.kind == BlockVerdict::Kind::passed_over) {
      say(LineKind::note, v.message);
      continue;
    }
    // Said ahead of the refusal check, so a refused block still gives its warnings.
    for (const std::string &w : v.warnings) say(LineKind::warning, w);
    if (v.kind == BlockVerdict::Kind::refused) {
      say(LineKind::refused, v.message);
      continue;
    }
    BlockJob job;
    job.index = v.index;
    // Reached only by blocks not refused, so a refused block uses up no name. Each claim changes
    // `names`, which makes the blocks' order decide who gets a suffix such as "_2".
    job.name = names.claim(stem, v.name, structure_blocks > 1);
    job.structure_text = std::move(v.structure_text);
    job.display = display;
    job.block_name = printable_bytes(v.name);
    job.line = written_line(output_path(directory, job.name + ".RUX"), v, display, job.block_name);
    // The entry must come before the job is pushed: the size is then the index the job is about to
    // get, 0 for the first. The text stays empty because the outcome is not known yet.
    saying.entries.push_back({{LineKind::written, ""}, saying.jobs.size()});
    saying.jobs.push_back(std::move(job));
  }
  return saying;
}

} // namespace cif2rux
