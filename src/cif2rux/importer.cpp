// Takes every structure block of a judged CIF to its files in the output folder.
#include "cif2rux/importer.h"

#include "cif2rux/file_placing.h"
#include "cif2rux/kept_files.h"
#include "cif2rux/target_making.h"
#include "cif_import/messages.h"
#include "platform/signals.h"

namespace cif2rux {

BlockOutcome make_block(const BlockJob &job, const Options &options) {
  BlockOutcome outcome;
  const std::string &directory = options.directory;
  const std::string shown = output_path(directory, job.name + ".RUX");
  const std::string shown_target = output_path(directory, job.name + ".TOV");
  LineKind kind = LineKind::written;
  bool line_due = false; // the block's line is to be said, before a refusal of its target
  try {
    if (place_file(directory, job.name + ".RUX", job.structure_text, options.replace) ==
        Placing::exists) {
      if (!options.keep_same) refuse<Message::file_kept>(0, shown);
      if (!holds_exactly(shown, job.structure_text))
        refuse<Message::file_kept_differs>(0, shown, job.display, job.block_name);
      outcome.kept = true;
      kind = LineKind::target_of_kept;
    } else {
      outcome.written = true;
      outcome.placed.push_back(shown);
      line_due = true;
    }
    if (!options.targets) {
      if (line_due) outcome.lines.push_back({kind, job.line});
      return outcome;
    }
    const TargetRun run = make_target(job.structure_text, job.name);
    const std::string status = std::to_string(run.status);
    if (outcome.kept) {
      // A kept structure file stays whatever a signal does: its target alone is made, where
      // none is, and an existing one is kept only when it is what the structure file gives.
      const KeptTarget kept = kept_target(shown_target, run.target);
      if (kept != KeptTarget::missing && run.status != 0)
        refuse<Message::conversion_failed>(0, shown_target, status);
      if (kept == KeptTarget::current) return outcome;
      if (kept == KeptTarget::differs) refuse<Message::target_kept_differs>(0, shown_target, shown);
      line_due = true;
    }
    // A failed run's target is placed as far as the run got (empty for a run stopped before its
    // first record): the names given here always pass the dialogue, which makes the target.
    place_file(directory, job.name + ".TOV", run.target, true, true);
    outcome.placed.push_back(shown_target);
    if (run.status == 0) {
      outcome.target_made = true;
      outcome.lines.push_back({kind, line_with_target(job, shown_target)});
      return outcome;
    }
    // The structure file stays, and is said; its target is the block's fault.
    if (run.said.empty()) refuse<Message::conversion_failed>(0, shown_target, status);
    refuse<Message::conversion_failed_said>(0, shown_target, status, run.said);
  } catch (const Refusal &refusal) {
    if (line_due) outcome.lines.push_back({kind, job.line});
    outcome.lines.push_back({LineKind::refused, refused_line(job, refusal.note.text)});
  }
  return outcome;
}

bool say_block(BlockOutcome &outcome, RunReport &report) {
  bool said = false;
  {
    const rux::platform::CleanupSignalsHeld held; // the lines and the files they say come together
    for (ReportLine &line : outcome.lines) report.say(std::move(line));
    said = !report.closed();
    if (said)
      for (const std::string &path : outcome.placed)
        rux::platform::forget_scratch_path(path.c_str());
  }
  if (outcome.kept) report.kept();
  if (outcome.target_made) report.target_made();
  return said;
}

ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         JudgingMemo &memo, RunReport &report) {
  ImportOutcome outcome;
  const int refused_before = report.counts().refused;
  CifVerdict verdict =
      judge_cif(std::string_view(bytes, size), display, options.origin_choice, &memo);
  outcome.unreadable = verdict.fault != CifVerdict::Fault::none;
  FileSaying saying = name_blocks(verdict, display, stem, options.directory, names);
  say_file(saying, report, [&](size_t j) {
    BlockOutcome made = make_block(saying.jobs[j], options);
    outcome.written += made.written;
    outcome.kept += made.kept;
    if (made.written) outcome.written_blocks.push_back(saying.jobs[j].index);
    return made;
  });
  outcome.refused = report.counts().refused - refused_before;
  return outcome;
}

} // namespace cif2rux
