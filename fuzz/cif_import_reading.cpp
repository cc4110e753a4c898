// The importer on arbitrary bytes, each structure file it gives written in the current directory
// under the name the run gives it and read back.
#include "cif_import_reading.h"

#include "cif_import/cif_import.h"
#include "cif_import/run_lines.h"
#include "readback.h"

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <utility>

#include <gemmi/cif.hpp>

#include <sstream>

namespace rux::fuzz {

namespace {

std::vector<std::pair<std::string, std::string>> files_here() {
  std::vector<std::pair<std::string, std::string>> files;
  DIR *d = opendir(".");
  if (!d) return files;
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::ifstream in(name, std::ios::binary);
    files.emplace_back(
        name, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  closedir(d);
  return files;
}

} // namespace

std::string import_and_read_back(const uint8_t *data, size_t size,
                                 std::vector<std::string> &written_files) {
  const char *bytes = reinterpret_cast<const char *>(data);
  cif2rux::NameBook names;
  cif2rux::JudgingMemo memo; // a fresh one per input: each finding replays on its own
  cif2rux::CifVerdict verdict =
      cif2rux::judge_cif(std::string_view(bytes, size), "fuzz.cif", 0, &memo);
  const bool unreadable = verdict.fault != cif2rux::CifVerdict::Fault::none;
  cif2rux::FileSaying saying = cif2rux::name_blocks(verdict, "fuzz.cif", "fuzz", ".", names);
  // The lines as cif2rux says them, each structure file in place before its line.
  std::string out, err;
  int refused = 0;
  std::vector<size_t> written_blocks;
  for (const cif2rux::FileSaying::Entry &entry : saying.entries) {
    if (entry.job == cif2rux::FileSaying::no_job) {
      refused += entry.line.kind == cif2rux::LineKind::refused;
      (cif2rux::on_standard_output(entry.line.kind) ? out : err) += entry.line.text + "\n";
      continue;
    }
    const cif2rux::BlockJob &job = saying.jobs[entry.job];
    std::ofstream(job.name + ".RUX", std::ios::binary) << job.structure_text;
    out += job.line + "\n";
    written_blocks.push_back(job.index);
  }
  return [&]() -> std::string {
    // The judging's quick checks against its full ones: the same verdict.
    cif2rux::JudgingMemo full;
    full.check_in_full();
    const cif2rux::CifVerdict quick_verdict =
        cif2rux::judge_cif(std::string_view(bytes, size), "fuzz.cif", 0, &memo);
    const cif2rux::CifVerdict full_verdict =
        cif2rux::judge_cif(std::string_view(bytes, size), "fuzz.cif", 0, &full);
    if (quick_verdict.fault_line != full_verdict.fault_line ||
        quick_verdict.blocks.size() != full_verdict.blocks.size())
      return "the quick checks' verdict is not the full checks'";
    for (size_t b = 0; b < quick_verdict.blocks.size(); ++b) {
      const cif2rux::BlockVerdict &q = quick_verdict.blocks[b], &f = full_verdict.blocks[b];
      if (q.kind != f.kind || q.message != f.message || q.warnings != f.warnings ||
          q.structure_text != f.structure_text)
        return "the quick checks' verdict is not the full checks' in block " + q.name;
    }
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      cif2rux::test::MessageLine m;
      if (!cif2rux::test::parse_message_line(line, m) || m.file != "fuzz.cif")
        return "standard error line: " + line;
    }
    if (!err.empty() && err.back() != '\n') return "standard error ends inside a line";
    if ((refused > 0 || unreadable) && err.empty()) return "a refusal without its message";

    std::vector<std::pair<std::string, std::string>> written; // file, block
    std::istringstream reported(out);
    for (std::string line; std::getline(reported, line);) {
      cif2rux::test::ReportLine r;
      if (!cif2rux::test::parse_report_line(line, r) || r.cif != "fuzz.cif")
        return "standard output line: " + line;
      written.emplace_back(r.path, r.block);
    }
    if (written.size() != saying.jobs.size()) return "written count";
    const auto files = files_here();
    if (files.size() != written.size()) return "files left: " + std::to_string(files.size());

    // The blocks again, without gemmi's whole-document checks.
    if (written.empty()) return "";
    // CR, LF and CR LF all end a line, and a byte order mark opens nothing: the text as
    // gemmi's grammar takes it, made here apart from the importer's own way.
    const std::string lf = cif2rux::test::lf_text(std::string(bytes, size));
    gemmi::cif::Document doc;
    try {
      tao::pegtl::memory_input<> in(lf.data(), lf.size(), "fuzz.cif");
      gemmi::cif::parse_input(doc, in);
    } catch (const std::exception &e) {
      return std::string("files written from a CIF that does not parse: ") + e.what();
    }
    // Each file against the block it came from, even where block names repeat: another block
    // of the same name may hold what the importer refused and the read-back cannot take.
    if (written_blocks.size() != written.size()) return "written blocks";
    for (size_t i = 0; i < written.size(); ++i) {
      const auto &[file, block_name] = written[i];
      std::string rux;
      for (const auto &[name, content] : files)
        if (name == file) rux = content;
      if (rux.empty()) return file + " missing";
      const size_t b = written_blocks[i];
      if (b >= doc.blocks.size() || doc.blocks[b].name != block_name)
        return file + ": not from block " + block_name;
      const std::string f = cif2rux::test::check_readback(rux, doc.blocks[b]);
      if (!f.empty()) return file + ": " + f;
      written_files.push_back(file);
    }
    return "";
  }();
}

} // namespace rux::fuzz
