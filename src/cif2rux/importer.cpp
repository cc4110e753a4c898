// Takes every structure block of a judged CIF to its files in the output folder.
#include "cif2rux/importer.h"

#include "cif2rux/file_placing.h"
#include "cif2rux/kept_files.h"
#include "cif_import/messages.h"
#include "cif_import/target_making.h"
#include "platform/platform.h"
#include "platform/signals.h"

namespace cif2rux {

namespace {

// Whether a folder has the name `path`: place_file keeps it and refuses the block.
bool folder_at(const std::string &path) {
  rux::platform::FileInfo info;
  return rux::platform::entry_info_at(rux::platform::current_directory, path.c_str(), info) ==
             rux::platform::IoError::none &&
         info.directory;
}

} // namespace

BlockOutcome make_block(const BlockJob &job, const Options &options) {
  BlockOutcome outcome;
  const std::string &directory = options.directory;
  const std::string shown = output_path(directory, job.name + ".RUX");
  const std::string shown_target = output_path(directory, job.name + ".TOV");
  LineKind kind = LineKind::written;
  bool line_due = false; // the block's line is to be said, before a refusal of its target
  const std::string *placing = &shown; // the name place_file works on, which refuses a folder
  try {
    const Placing structure =
        place_file(directory, job.name + ".RUX", job.structure_text, options.replace);
    placing = nullptr;
    if (structure == Placing::exists) {
      ++outcome.kept; // it stays as it was, whatever becomes of the block
      if (!options.keep_same) refuse<Message::file_kept>(0, shown);
      if (!holds_exactly(shown, job.structure_text))
        refuse<Message::file_kept_differs>(0, shown, job.display, job.block_name);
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
    // A failed run refuses the block with what the conversion said, if anything.
    auto refuse_failed_run = [&]() { throw Refusal{{0, conversion_failure(run, shown_target)}}; };
    if (options.keep_same) {
      // An existing target stays whatever a signal does; it is kept without a word only when it
      // is what the structure file gives.
      const KeptTarget kept = kept_target(shown_target, run.target);
      if (kept != KeptTarget::missing) {
        ++outcome.kept;
        if (run.status != 0) refuse_failed_run();
        if (kept == KeptTarget::differs)
          refuse<Message::target_kept_differs>(0, shown_target, shown);
        if (line_due) outcome.lines.push_back({kind, line_with_target(job, shown_target)});
        return outcome;
      }
      line_due = true;
    }
    // A failed run's target is placed as far as the run got (empty for a run stopped before its
    // first record): the names given here always pass the dialogue, which makes the target. An
    // existing one is replaced only with -f.
    placing = &shown_target;
    const Placing target =
        place_file(directory, job.name + ".TOV", run.target, options.replace, true);
    placing = nullptr;
    if (target == Placing::exists) {
      ++outcome.kept;
      refuse<Message::file_kept>(0, shown_target);
    }
    outcome.placed.push_back(shown_target);
    if (run.status == 0) {
      outcome.target_made = true;
      outcome.lines.push_back({kind, line_with_target(job, shown_target)});
      return outcome;
    }
    // The structure file stays, and is said; its target is the block's fault.
    refuse_failed_run();
  } catch (const Refusal &refusal) {
    if (placing != nullptr && folder_at(*placing)) ++outcome.kept; // it stays, as it is said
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
  report.kept(outcome.kept);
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
