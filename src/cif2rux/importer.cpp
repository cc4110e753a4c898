// Takes every structure block of a judged CIF to a structure file in the output folder.
#include "cif2rux/importer.h"

#include "cif2rux/cif_items.h"
#include "cif2rux/file_placing.h"
#include "cif2rux/kept_files.h"
#include "cif2rux/messages.h"
#include "cif2rux/output_names.h"

namespace cif2rux {

namespace {

std::string counted(size_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The block's line on standard output: the file, and what its sections hold in their own order
// and words.
std::string written_line(const std::string &shown, const BlockVerdict &v,
                         const std::string &display, const std::string &block_name) {
  return shown + ": " + counted(static_cast<size_t>(v.sites), "site") + ", centre mark " +
         v.centre_mark + ", lattice letter " + v.lattice_letter + ", " +
         counted(static_cast<size_t>(v.symmetry_lines), "symmetry line") + " (" + display +
         ", block " + block_name + ")";
}

} // namespace

ImportOutcome import_cif(const char *bytes, size_t size, const std::string &display,
                         const std::string &stem, const Options &options, NameBook &names,
                         JudgingMemo &memo, RunReport &report, TargetMaking *targets) {
  ImportOutcome outcome;
  const CifVerdict verdict =
      judge_cif(std::string_view(bytes, size), display, options.origin_choice, &memo);
  if (verdict.fault != CifVerdict::Fault::none) {
    report.say(
        {verdict.fault == CifVerdict::Fault::not_cif ? LineKind::not_cif : LineKind::cannot_read,
         verdict.fault_line});
    outcome.unreadable = true;
    return outcome;
  }
  report.file_read();
  if (!verdict.holds_structure) {
    report.say({LineKind::passed_over, verdict.note_line});
    return outcome;
  }
  int structure_blocks = 0;
  for (const BlockVerdict &v : verdict.blocks)
    structure_blocks += v.kind != BlockVerdict::Kind::passed_over;
  for (const BlockVerdict &v : verdict.blocks) {
    if (v.kind == BlockVerdict::Kind::passed_over) {
      report.note(v.message);
      continue;
    }
    for (const std::string &w : v.warnings) report.warning(w);
    if (v.kind == BlockVerdict::Kind::refused) {
      report.refused(v.message);
      ++outcome.refused;
      continue;
    }
    const std::string block_name = printable_bytes(v.name);
    const std::string head = display + ": block " + block_name + ": ";
    try {
      const std::string stem_name = names.claim(stem, v.name, structure_blocks > 1);
      const std::string name = stem_name + ".RUX";
      const std::string shown = options.directory == "." ? name : options.directory + "/" + name;
      const std::string line = written_line(shown, v, display, block_name);
      const std::string shown_target = shown.substr(0, shown.size() - 4) + ".TOV";
      if (targets != nullptr) targets->make_room(report);
      bool kept = false;
      {
        // The file and its line come together: a signal waits for both.
        SignalsHeld held;
        if (place_file(options.directory, name, v.structure_text, options.replace) ==
            Placing::exists) {
          if (!options.keep_same) refuse(0, Message::file_kept, {shown});
          if (!holds_exactly(options.directory + "/" + name, v.structure_text))
            refuse(0, Message::file_kept_differs, {shown, display, block_name});
          kept = true;
        } else {
          ++outcome.written;
          outcome.written_blocks.push_back(v.index);
          if (targets == nullptr) {
            report.written(line);
            continue;
          }
          targets->watch(stem_name);
        }
      }
      if (kept) {
        ++outcome.kept;
        report.kept();
        if (targets == nullptr) continue;
        // A kept structure file stays whatever a signal does: its target alone is made, where
        // none is, and an existing one is kept only when it is what the structure file gives.
        int status = 0;
        switch (check_kept_target(options.directory, stem_name, v.structure_text, status)) {
        case KeptTarget::current:
          continue;
        case KeptTarget::differs:
          refuse(0, Message::target_kept_differs, {shown_target, shown});
        case KeptTarget::unmade:
          refuse(0, Message::conversion_failed, {shown_target, std::to_string(status)});
        case KeptTarget::missing:
          break;
        }
        targets->start({stem_name, line, shown_target, head, LineKind::target_of_kept}, report);
        continue;
      }
      targets->start({stem_name, line, shown_target, head}, report);
    } catch (const Refusal &refusal) {
      report.refused(head + refusal.note.text);
      ++outcome.refused;
    }
  }
  return outcome;
}

} // namespace cif2rux
