// Checks every structure file a run reports: its read-back against the CIF and its conversion.
#include "written_files.h"

#include "readback.h"
#include "support/files.h"
#include "support/run_binary.h"

#include <gemmi/cif.hpp>
#include <gemmi/gz.hpp>

#include <sstream>

namespace cif2rux::test {

using rux::test::read_file;

std::vector<Written> parse_report(const std::string &out, std::string &bad) {
  std::vector<Written> written;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    ReportLine r;
    if (!parse_report_line(line, r)) {
      bad = line;
      continue;
    }
    written.push_back({r.path, r.cif, r.block, r.target, r.sites, r.lines});
  }
  return written;
}

std::string check_written(const Written &w, const std::string &directory,
                          const std::string &standard_input) {
  auto at = [&](const std::string &p) {
    return p.empty() || p[0] == '/' ? p : directory + "/" + p;
  };
  const std::string rux = read_file(at(w.path));
  if (rux.empty()) return w.path + ": missing or empty";
  gemmi::cif::Document doc;
  try {
    // Without gemmi's whole-document checks: a block beside a faulty one is still written.
    // A gzip CIF through gemmi's own reader of it, the others as they are.
    gemmi::MaybeGzipped file(w.cif == "-" ? standard_input : at(w.cif));
    if (file.is_compressed()) {
      const gemmi::CharArray text = file.uncompress_into_buffer();
      tao::pegtl::memory_input<> in(text.data(), text.size(), file.path());
      gemmi::cif::parse_input(doc, in);
    } else {
      // CR, LF and CR LF all end a line of a CIF; gemmi's grammar knows LF alone.
      const std::string lf = lf_text(read_file(file.path()));
      tao::pegtl::memory_input<> in(lf.data(), lf.size(), file.path());
      gemmi::cif::parse_input(doc, in);
    }
  } catch (const std::exception &e) { return w.cif + ": gemmi cannot read it: " + e.what(); }
  // Block names may repeat: the line names the block's place among those of its name.
  const size_t block = reported_block(doc, w.block);
  if (block == doc.blocks.size()) return w.path + ": " + w.cif + ": no block " + w.block;
  if (std::string fault = check_readback(rux, doc.blocks[block]); !fault.empty())
    return w.path + ": " + fault;

  // Converted apart, in a folder of its own: what the run left beside it stays as it is.
  const std::string full = at(w.path);
  const size_t slash = full.find_last_of('/');
  std::string stem = full.substr(slash == std::string::npos ? 0 : slash + 1);
  stem.resize(stem.size() - 4);
  const rux::test::ScratchFolder apart;
  rux::test::write_file(apart.at(stem + ".RUX"), rux);
  rux::test::BinaryRun run;
  run.directory = apart.path().string();
  run.input = stem + "\n";
  const rux::test::RunOutcome r = rux::test::run_binary(run);
  // 3: converted whole, with a value too wide for the target's columns (an uncertainty of 1 or
  // more, for one).
  if (r.exit_status != 0 && r.exit_status != 3)
    return w.path + ": rux2tov ends with status " + std::to_string(r.exit_status) + ": " + r.out +
           r.err;
  return "";
}

} // namespace cif2rux::test
