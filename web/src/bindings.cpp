// The library as JavaScript sees it (WebAssembly, embind): the conversion in memory, the
// importer's judging of a CIF, a run over several CIFs named and said as cif2rux names and says
// it, and the target reader with its listing and its CIF. Bytes come and go as Uint8Array, lines
// as strings; nothing throws into JavaScript: a fault is a value that web/js/rux2tov.mjs turns
// into its exception.
#include "cif_import/cif_import.h"
#include "cif_import/output_names.h"
#include "cif_import/run_lines.h"
#include "cif_import/target_making.h"
#include "cif_writing/cif_writing.h"
#include "cif_writing/messages.h"
#include "conversion/conversion.h"
#include "target_reading/target_listing.h"
#include "target_reading/target_reader.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <vector>

using emscripten::val;

namespace {

// A copy of `bytes` as a Uint8Array of its own.
val bytes_value(const std::string &bytes) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(bytes.size(),
                                          reinterpret_cast<const unsigned char *>(bytes.data())));
}

// The bytes of a Uint8Array, copied in one step.
std::string bytes_of(const val &array) {
  std::string bytes(array["length"].as<size_t>(), '\0');
  val(emscripten::typed_memory_view(bytes.size(), reinterpret_cast<unsigned char *>(bytes.data())))
      .call<void>("set", array);
  return bytes;
}

val strings_value(const std::vector<std::string> &lines) {
  val list = val::array();
  for (const std::string &line : lines) list.call<void>("push", line);
  return list;
}

const char *fault_name(cif2rux::CifVerdict::Fault fault) {
  switch (fault) {
  case cif2rux::CifVerdict::Fault::cannot_read:
    return "cannot_read";
  case cif2rux::CifVerdict::Fault::not_cif:
    return "not_cif";
  case cif2rux::CifVerdict::Fault::too_large:
    return "too_large";
  case cif2rux::CifVerdict::Fault::none:
    break;
  }
  return "none";
}

const char *kind_name(cif2rux::BlockVerdict::Kind kind) {
  switch (kind) {
  case cif2rux::BlockVerdict::Kind::structure:
    return "structure";
  case cif2rux::BlockVerdict::Kind::refused:
    return "refused";
  case cif2rux::BlockVerdict::Kind::passed_over:
    break;
  }
  return "passed_over";
}

const char *line_kind_name(cif2rux::LineKind kind) {
  using cif2rux::LineKind;
  switch (kind) {
  case LineKind::written:
    return "written";
  case LineKind::target_of_kept:
    return "target_of_kept";
  case LineKind::warning:
    return "warning";
  case LineKind::note:
    return "note";
  case LineKind::passed_over:
    return "passed_over";
  case LineKind::refused:
    return "refused";
  case LineKind::cannot_read:
    return "cannot_read";
  case LineKind::not_cif:
    break;
  }
  return "not_cif";
}

// The conversion of a structure file's text as rux2tov does for the reply `name`.
val convert(const val &text, const std::string &name) {
  const rux::TextRun run = rux::convert_text(bytes_of(text), name);
  val result = val::object();
  result.set("status", run.status);
  result.set("target", bytes_value(run.target));
  result.set("console", bytes_value(run.console));
  result.set("errors", bytes_value(run.errors));
  return result;
}

val block_value(const cif2rux::BlockVerdict &b) {
  using Kind = cif2rux::BlockVerdict::Kind;
  val block = val::object();
  block.set("name", b.name);
  block.set("index", static_cast<double>(b.index));
  block.set("kind", std::string(kind_name(b.kind)));
  block.set("structureBytes",
            b.kind == Kind::structure ? bytes_value(b.structure_text) : val::null());
  block.set("refusal", b.kind == Kind::refused ? val(b.message) : val::null());
  block.set("note", b.kind == Kind::passed_over ? val(b.message) : val::null());
  block.set("warnings", strings_value(b.warnings));
  if (b.kind == Kind::structure) {
    block.set("sites", b.sites);
    block.set("centreMark", std::string(1, b.centre_mark));
    block.set("latticeLetter", std::string(1, b.lattice_letter));
    block.set("symmetryLines", b.symmetry_lines);
  }
  return block;
}

// The judging of one CIF's bytes, `display` naming it in the lines.
val import_cif(const val &data, const std::string &display, int origin_choice) {
  const cif2rux::CifVerdict verdict = cif2rux::judge_cif(bytes_of(data), display, origin_choice);
  val result = val::object();
  result.set("fault", std::string(fault_name(verdict.fault)));
  result.set("faultLine", verdict.fault_line);
  result.set("holdsStructure", verdict.holds_structure);
  result.set("noteLine", verdict.note_line);
  val blocks = val::array();
  for (const cif2rux::BlockVerdict &b : verdict.blocks) blocks.call<void>("push", block_value(b));
  result.set("blocks", blocks);
  return result;
}

val line_value(const cif2rux::ReportLine &line) {
  val value = val::object();
  value.set("kind", std::string(line_kind_name(line.kind)));
  value.set("stream", std::string(cif2rux::on_standard_output(line.kind) ? "out" : "err"));
  value.set("text", line.text);
  return value;
}

// A run over CIFs in their order into one output folder that holds none of its files before,
// as `cif2rux [-t] [-o FOLDER] [--origin-choice N] FILES...`: the same names, lines and summary,
// through the importer's run lines.
class Batch {
public:
  Batch(const std::string &folder, bool targets, int origin_choice)
      : folder_(folder.empty() ? "." : folder), targets_(targets), origin_choice_(origin_choice) {}

  // One CIF, `display` naming it as its path does in cif2rux's lines.
  val add(const std::string &display, const val &data) {
    cif2rux::CifVerdict verdict =
        cif2rux::judge_cif(bytes_of(data), display, origin_choice_, &memo_);
    return take(verdict, display);
  }

  // A file that could not be read, `why` (the system's or the inflating's reason) after
  // "cannot read: ".
  val add_unreadable(const std::string &display, const std::string &why) {
    cif2rux::CifVerdict verdict =
        cif2rux::unread_verdict(display, cif2rux::cannot_read_reason(why));
    return take(verdict, display);
  }

  // A CIF whose inflated bytes pass the bound of what is judged.
  val add_too_large(const std::string &display) {
    cif2rux::CifVerdict verdict = cif2rux::unread_verdict(display, cif2rux::too_large_reason(true),
                                                          cif2rux::CifVerdict::Fault::too_large);
    return take(verdict, display);
  }

  std::string summary() const { return cif2rux::summary_line(counts_, targets_); }
  int status() const { return cif2rux::exit_status(counts_); }

private:
  // The lines of a structure block whose files are made in a folder that holds none of them: its
  // line, with its target's path when the conversion made it whole, else its refusal.
  std::vector<cif2rux::ReportLine> block_lines(const cif2rux::BlockJob &job,
                                               const cif2rux::TargetRun *run) const {
    using cif2rux::LineKind;
    if (run == nullptr) return {{LineKind::written, job.line}};
    const std::string target = cif2rux::output_path(folder_, job.name + ".TOV");
    if (run->status == 0) return {{LineKind::written, cif2rux::line_with_target(job, target)}};
    return {
        {LineKind::written, job.line},
        {LineKind::refused, cif2rux::refused_line(job, cif2rux::conversion_failure(*run, target))}};
  }

  val take(cif2rux::CifVerdict &verdict, const std::string &display) {
    using cif2rux::BlockVerdict;
    using cif2rux::FileSaying;
    // Kept before naming takes the texts out of the verdict.
    std::vector<BlockVerdict::Kind> kinds;
    std::vector<size_t> warning_counts;
    val blocks = val::array();
    for (const BlockVerdict &b : verdict.blocks) {
      kinds.push_back(b.kind);
      warning_counts.push_back(b.warnings.size());
      blocks.call<void>("push", block_value(b));
    }
    cif2rux::FileSaying saying =
        cif2rux::name_blocks(verdict, display, cif2rux::path_stem(display), folder_, names_);
    if (saying.read) ++counts_.files;

    val lines = val::array(), files = val::array();
    val block_said = val::null(); // the lines of the block being said
    const auto say = [&](const cif2rux::ReportLine &line) {
      const val value = line_value(line);
      lines.call<void>("push", value);
      if (!block_said.isNull()) block_said.call<void>("push", value);
      cif2rux::count_line(counts_, line.kind);
    };
    size_t entry = 0;
    const auto say_entry = [&] {
      if (entry < saying.entries.size() && saying.entries[entry].job == FileSaying::no_job)
        say(saying.entries[entry].line);
      ++entry;
    };
    if (verdict.fault != cif2rux::CifVerdict::Fault::none || !verdict.holds_structure) {
      say_entry();
    } else {
      for (size_t b = 0; b < kinds.size(); ++b) {
        block_said = val::array();
        blocks[b].set("lines", block_said);
        if (kinds[b] == BlockVerdict::Kind::passed_over) {
          say_entry();
          continue;
        }
        for (size_t w = 0; w < warning_counts[b]; ++w) say_entry();
        if (kinds[b] == BlockVerdict::Kind::refused) {
          say_entry();
          continue;
        }
        const cif2rux::BlockJob &job = saying.jobs[saying.entries[entry++].job];
        val made = val::object();
        const std::string structure = cif2rux::output_path(folder_, job.name + ".RUX");
        made.set("structurePath", structure);
        made.set("name", job.name);
        files.call<void>("push", file_value(structure, job.structure_text));
        if (targets_) {
          const cif2rux::TargetRun run = cif2rux::make_target(job.structure_text, job.name);
          const std::string target = cif2rux::output_path(folder_, job.name + ".TOV");
          made.set("targetPath", target);
          made.set("status", run.status);
          files.call<void>("push", file_value(target, run.target));
          if (run.status == 0) ++counts_.targets;
          for (const cif2rux::ReportLine &line : block_lines(job, &run)) say(line);
        } else {
          for (const cif2rux::ReportLine &line : block_lines(job, nullptr)) say(line);
        }
        blocks[b].set("made", made);
      }
    }
    val result = val::object();
    result.set("display", display);
    result.set("read", saying.read);
    result.set("blocks", blocks);
    result.set("lines", lines);
    result.set("files", files);
    return result;
  }

  static val file_value(const std::string &path, const std::string &bytes) {
    val file = val::object();
    file.set("path", path);
    file.set("bytes", bytes_value(bytes));
    return file;
  }

  std::string folder_;
  bool targets_;
  int origin_choice_;
  cif2rux::NameBook names_;
  cif2rux::JudgingMemo memo_;
  cif2rux::RunCounts counts_;
};

val numbers_value(const target_reading::Number *values, size_t n) {
  val list = val::array();
  for (size_t i = 0; i < n; ++i) list.call<void>("push", values[i] ? val(*values[i]) : val::null());
  return list;
}

// A target file read back: its fields, or {error} with the line and what tov2cif says of it,
// `file` naming it.
val read_target(const val &data, const std::string &file) {
  const target_reading::Reading reading = target_reading::read_target(bytes_of(data));
  val result = val::object();
  if (const auto *fault = std::get_if<target_reading::ReadError>(&reading)) {
    val error = val::object();
    error.set("line", fault->line);
    error.set("said", tov2cif::said_line(file, {fault->line, fault->reason}));
    result.set("error", error);
    return result;
  }
  const target_reading::Target &t = std::get<target_reading::Target>(reading);
  result.set("title", bytes_value(t.title));
  result.set("atomCount", t.atom_count ? val(*t.atom_count) : val::null());
  result.set("cell", numbers_value(t.cell.data(), t.cell.size()));
  result.set("centreCode", t.centre_code);
  result.set("centric", t.centric);
  val vectors = val::array();
  for (const auto &v : t.centring_vectors) vectors.call<void>("push", numbers_value(v.data(), 3));
  result.set("centringVectors", vectors);
  result.set("latticeLetter",
             t.lattice_letter ? val(std::string(1, *t.lattice_letter)) : val::null());
  val operations = val::array();
  for (const target_reading::Operation &o : t.operations) {
    val op = val::object();
    val rotation = val::array();
    for (const auto &row : o.rotation) rotation.call<void>("push", numbers_value(row.data(), 3));
    op.set("rotation", rotation);
    op.set("translation", numbers_value(o.translation.data(), 3));
    op.set("line", o.line);
    operations.call<void>("push", op);
  }
  result.set("operations", operations);
  val atoms = val::array();
  for (const target_reading::Atom &a : t.atoms) {
    val atom = val::object();
    atom.set("name", bytes_value(a.name));
    atom.set("coordinates", numbers_value(a.coordinates.data(), 3));
    atom.set("deviations", numbers_value(a.deviations.data(), 3));
    atom.set("line", a.line);
    atoms.call<void>("push", atom);
  }
  result.set("atoms", atoms);
  result.set("listing", target_reading::target_listing(t));
  return result;
}

// The CIF of a target as tov2cif writes it from `source`, with its warnings as tov2cif says
// them, or {refusal} with its line.
val target_cif(const val &data, const std::string &block_name, const std::string &source) {
  const target_reading::Reading reading = target_reading::read_target(bytes_of(data));
  val result = val::object();
  const auto refuse = [&](const tov2cif::Note &n) {
    result.set("refusal", tov2cif::said_line(source, n));
    result.set("line", n.line);
  };
  if (const auto *fault = std::get_if<target_reading::ReadError>(&reading)) {
    refuse({fault->line, fault->reason});
    return result;
  }
  try {
    tov2cif::Cif cif =
        tov2cif::cif_of(std::get<target_reading::Target>(reading), block_name, source);
    result.set("text", bytes_value(cif.text));
    val warnings = val::array();
    for (const tov2cif::Note &n : cif.notes)
      warnings.call<void>("push", tov2cif::said_line(source, n));
    result.set("warnings", warnings);
  } catch (const tov2cif::Refusal &refusal) { refuse(refusal.note); }
  return result;
}

// The line cif2rux says of a file that could not be read for `why`.
std::string unreadable_line(const std::string &display, const std::string &why) {
  return cif2rux::unread_verdict(display, cif2rux::cannot_read_reason(why)).fault_line;
}

} // namespace

EMSCRIPTEN_BINDINGS(rux2tov) {
  emscripten::function("convert", &convert);
  emscripten::function("importCif", &import_cif);
  emscripten::function("readTarget", &read_target);
  emscripten::function("targetCif", &target_cif);
  emscripten::function("blockNameOf", &tov2cif::block_name_of);
  emscripten::function("pathStem", &cif2rux::path_stem);
  emscripten::function("isCifName", &cif2rux::is_cif_name);
  emscripten::function("isGzipName", &cif2rux::is_gzip_name);
  emscripten::function("unreadableLine", &unreadable_line);
  emscripten::constant("largestCif", static_cast<double>(cif2rux::largest_cif));
  emscripten::class_<Batch>("Batch")
      .constructor<std::string, bool, int>()
      .function("add", &Batch::add)
      .function("addUnreadable", &Batch::add_unreadable)
      .function("addTooLarge", &Batch::add_too_large)
      .function("summary", &Batch::summary)
      .function("status", &Batch::status);
}
