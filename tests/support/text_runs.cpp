// The run in memory and the run in a folder over the same inputs, for the tests that compare them.
#include "support/text_runs.h"

#include "conversion/conversion.h"
#include "generator.h"
#include "support/files.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rux::test {

// The target is given by its length only, so two outcomes whose targets differ in content but not
// in size print the same text for it; console and errors are printed whole.
std::ostream &operator<<(std::ostream &out, const TextOutcome &o) {
  return out << "status " << o.status << ", target of " << o.target.size() << " bytes, console \""
             << o.console << "\", errors \"" << o.errors << "\"";
}

// A dot anywhere in the name counts as an extension: "GEN0" becomes "GEN0.RUX", while "A.B" stays
// as it is.
std::string structure_name(const std::string &name) {
  return name.find('.') == std::string::npos ? name + ".RUX" : name;
}

std::vector<TextInput> case_inputs() {
  std::vector<TextInput> inputs;
  const fs::path cases = fs::path(RUX_SOURCE_DIR) / "tests" / "cases";
  for (const auto &e : fs::directory_iterator(cases)) {
    // The reply is the name as typed; its line end has to go, or it would become part of the file
    // name looked up below.
    std::string name = read_file((e.path() / "reply").string());
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    const fs::path file = e.path() / "in" / structure_name(name);
    // A case whose reply names no file in its "in" folder has no structure to convert, so it is
    // left out silently.
    if (!fs::exists(file)) continue;
    inputs.push_back({e.path().filename().string(), read_file(file.string()), name});
  }
  // Directory iteration has no fixed order; sorting by label keeps the list the same from run to
  // run.
  std::sort(inputs.begin(), inputs.end(),
            [](const TextInput &a, const TextInput &b) { return a.label < b.label; });
  return inputs;
}

std::vector<TextInput> generated_inputs(int largest) {
  struct Shape {
    int atoms, symmetry;
    char centre, lattice;
    bool crlf, grouped;
  };
  const Shape shapes[] = {
      {0, 0, 'N', 'P', true, false},    {1, 1, '-', 'A', false, false},
      {16, 48, '+', 'B', true, true},   {17, 7, 'C', 'C', false, false},
      {120, 12, 'N', 'I', true, false}, {999, 24, '-', 'F', false, true},
      {1000, 3, 'C', 'R', true, false}, {4000, 48, 'N', 'P', false, false},
      {20, 2, 'Q', 'P', true, false},   {20, 2, 'N', 'X', true, false},
  };
  const ScratchFolder folder("rux2tov-generated");
  std::vector<TextInput> inputs;
  uint64_t seed = 1;
  for (const Shape &s : shapes) {
    // A skipped shape uses up neither a seed nor a number. With largest = 1000 the 4000-atom shape
    // drops out, so the first 20-atom shape gets seed 8 and the name GEN7 instead of seed 9 and
    // GEN8.
    if (s.atoms > largest) continue;
    rux_bench::StructureShape shape;
    shape.atoms = s.atoms;
    shape.symmetry_lines = s.symmetry;
    shape.centre_mark = s.centre;
    shape.lattice_letter = s.lattice;
    shape.crlf = s.crlf;
    shape.grouped = s.grouped;
    shape.seed = seed++;
    // Every shape is written to this one path, so its bytes must be read before the next shape is
    // generated.
    const std::string path = folder.at("GEN.RUX");
    if (rux_bench::generate_structure_file(path.c_str(), shape) < 0)
      throw std::runtime_error("the generator wrote no file");
    const std::string label = std::to_string(s.atoms) + " atoms, " + std::to_string(s.symmetry) +
                              " symmetry lines, " + s.centre + s.lattice;
    inputs.push_back({label, read_file(path), "GEN" + std::to_string(inputs.size())});
  }
  return inputs;
}

TextOutcome memory_run(const TextInput &input) {
  const TextRun r = convert_text(input.structure, input.name);
  return {r.status, r.target, r.console, r.errors};
}

namespace {

// The caller owns the descriptor and must close it.
int open_for_writing(const std::string &path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

// The run's status, console and errors; the target is the caller's to find.
TextOutcome converted_in(const std::string &folder, const std::string &name) {
  // The texts stay out of the run's own folder, because folder_run counts each extra file there as
  // output.
  const ScratchFolder texts("rux2tov-texts");
  const int console = open_for_writing(texts.at("console"));
  const int errors = open_for_writing(texts.at("errors"));
  TextOutcome o;
  o.status = convert_in_directory(folder.c_str(), name.c_str(), console, errors, false);
  ::close(console);
  ::close(errors);
  o.console = read_file(texts.at("console"));
  o.errors = read_file(texts.at("errors"));
  return o;
}

} // namespace

// The folder must already hold the structure file: only input.name is used here, and
// input.structure is not written.
TextOutcome folder_run_in(const std::string &folder, const TextInput &input,
                          const std::string &target_name) {
  TextOutcome o = converted_in(folder, input.name);
  o.target = read_file((fs::path(folder) / target_name).string());
  return o;
}

TextOutcome folder_run(const TextInput &input) {
  const ScratchFolder folder("rux2tov-folder-run");
  const std::string structure = structure_name(input.name);
  write_file(folder.at(structure), input.structure);
  TextOutcome o = converted_in(folder.path().string(), input.name);
  // The one file the run adds is its target; more would be files it left behind.
  int added = 0;
  for (const auto &e : fs::directory_iterator(folder.path())) {
    if (e.path().filename() == structure) continue;
    // One added file gives its bytes as the target; a second replaces them with "(files left: 2)",
    // so the comparison with memory_run shows the surplus, whatever order the files come in.
    o.target =
        ++added == 1 ? read_file(e.path().string()) : "(files left: " + std::to_string(added) + ")";
  }
  return o;
}

} // namespace rux::test
