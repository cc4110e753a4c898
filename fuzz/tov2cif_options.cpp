// tov2cif's option reader over arbitrary argument vectors, and its output put in place in a
// private directory.
#include "tov2cif_options.h"
#include "scratch_folder.h"

#include "cif_writing/cif_writing.h"
#include "tov2cif/command_line.h"
#include "tov2cif/output_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace rux::fuzz {

namespace {

namespace fs = std::filesystem;

bool starts(const std::string &text, const std::string &start) { return text.rfind(start, 0) == 0; }
// The size test comes first because the subtraction is unsigned: for a text shorter than the end
// it would wrap, and compare throws on a start past the text.
bool ends(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the directory holds, entry by entry: a link's text, "folder", or a file's bytes.
void add_entries(const fs::path &dir, const std::string &prefix,
                 std::map<std::string, std::string> &found) {
  for (const auto &e : fs::directory_iterator(dir)) {
    const std::string name = prefix + e.path().filename().string();
    // Taken without following links, so to-d is recorded as a link and not entered. Otherwise what
    // lies in d would be listed twice, and one change there counted twice.
    const fs::file_status status = fs::symlink_status(e.path());
    if (fs::is_symlink(status)) {
      found[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (fs::is_directory(status)) {
      found[name] = "folder";
      add_entries(e.path(), name + "/", found);
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      found[name] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
}

std::map<std::string, std::string> entries(const fs::path &dir) {
  std::map<std::string, std::string> found;
  add_entries(dir, "", found);
  return found;
}

std::string check_block_name(const std::string &path) {
  const std::string name = tov2cif::block_name_of(path);
  // Without a '/', find_last_of gives npos, and npos + 1 is 0, so the whole path is taken.
  // "a/b.c.cif" gives "b.c.cif", and the erase below leaves "b.c".
  std::string stem = path.substr(path.find_last_of('/') + 1);
  const size_t dot = stem.find_last_of('.');
  // A dot in first place starts the name and no extension, so ".rux" stays whole. The stem is
  // therefore empty only where the path is empty or ends in '/'.
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  if (stem.empty()) return name == "target" ? "" : "the block name of no stem: " + name;
  if (name.size() != stem.size()) return "a block name of another length: " + name;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= ' ' || c > '~') return "a block name with a byte it cannot hold: " + name;
    if (name[i] != stem[i] && name[i] != '_') return "a block name that changes a byte: " + name;
  }
  return "";
}

// -o `output` put in the private directory among what it holds.
std::string check_output(const std::string &output) {
  const fs::path &dir = scratch_folder("tov2cif");
  std::error_code ignored;
  // Emptied for each input: a link left by an earlier one would make create_symlink below throw,
  // and other leftovers would enter both listings.
  for (const auto &e : fs::directory_iterator(dir, ignored)) fs::remove_all(e.path(), ignored);
  fs::create_directory(dir / "d");
  std::ofstream(dir / "d" / "old", std::ios::binary) << "the user's\n";
  // A relative link text is resolved from the folder the link lies in, so this leads to d/new in
  // the private directory whatever the current directory is.
  fs::create_symlink("d/new", dir / "to-new");  // a file not made yet
  fs::create_symlink("d/old", dir / "to-old");  // a file
  fs::create_symlink("d", dir / "to-d");        // a folder: a path through it
  fs::create_symlink("loop-b", dir / "loop-a"); // a loop
  fs::create_symlink("loop-a", dir / "loop-b");
  const std::map<std::string, std::string> before = entries(dir);
  const std::string bytes = "data_x\n";
  // The output's name in the directory, as the program is given it there.
  const fs::path previous = fs::current_path();
  // The current directory belongs to the whole process, so it is put back right after the call,
  // before any of the returns below.
  fs::current_path(dir);
  const std::string fault = tov2cif::put_output(output, bytes);
  fs::current_path(previous);
  const std::map<std::string, std::string> after = entries(dir);
  for (const auto &[name, what] : after)
    if (name.find(".tov2cif-") != std::string::npos) return "a temporary name left: " + name;
  // Looked at before the fault is, so a failed output must keep every name and link too. A changed
  // file passes here, since a successful output may replace d/old.
  for (const auto &[name, what] : before) {
    const auto now = after.find(name);
    if (now == after.end()) return name + " is gone";
    if (starts(what, "link to ") && now->second != what) return name + " is no longer its link";
  }
  if (!fault.empty()) {
    if (fault.find('\n') != std::string::npos) return "a reason of more than one line";
    return after == before ? "" : "a failed output changed the directory";
  }
  // Where it went: the output's path with its links followed, as the system follows them.
  std::error_code error;
  // The path must exist for canonical to succeed, so a link that still leads to nothing is an
  // error here. For the output "to-new" the result is d/new.
  const fs::path placed = fs::canonical(dir / output, error);
  if (error) return "put, but " + output + " leads nowhere";
  std::ifstream in(placed, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (got != bytes) return output + " does not hold the output";
  // Counts new entries and those with other contents; lost ones were refused above. Output
  // "to-old" changes only d/old, and "to-new" adds only d/new, as the links keep their texts: one
  // entry each.
  size_t changed = 0;
  for (const auto &[name, what] : after)
    changed += before.count(name) == 0 || before.at(name) != what;
  if (changed != 1) return "the output changed " + std::to_string(changed) + " entries";
  return "";
}

} // namespace

std::string check_tov2cif_options(const uint8_t *data, size_t size) {
  std::vector<std::string> arguments = {"tov2cif"};
  const char *bytes = reinterpret_cast<const char *>(data);
  // The program's name is already in the list, so 16 more fit and later bytes are ignored. "a",
  // NUL, NUL, "b" gives "a", "" and "b"; a NUL at the very end adds no empty argument.
  for (size_t at = 0; at < size && arguments.size() <= 16;) {
    size_t end = at;
    while (end < size && bytes[end] != '\0') ++end;
    arguments.emplace_back(bytes + at, bytes + end);
    at = end + 1;
  }
  std::vector<const char *> argv;
  // The pointers borrow from the strings in arguments, which must not be changed or grow while
  // argv is in use. The null after them is not counted in argc.
  for (const std::string &a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());
  using Action = tov2cif::CommandLine::Action;
  const tov2cif::CommandLine line = tov2cif::read_command_line(argc, argv.data());
  for (size_t i = 1; i < arguments.size(); ++i)
    if (const std::string fault = check_block_name(arguments[i]); !fault.empty()) return fault;
  switch (line.action) {
  case Action::help:
  case Action::version:
    return "";
  case Action::usage_error: {
    const std::string &f = line.fault;
    // (An argument it quotes is quoted as it was given, line ends and all.)
    if (f.empty()) return "a usage fault without its reason";
    if (starts(f, "unknown option -") || ends(f, " takes no value") || ends(f, " needs a file") ||
        starts(f, "more than one TARGET given (\"") || f == "no TARGET given")
      return "";
    return "a usage fault of another shape: " + f;
  }
  case Action::run:
    break;
  }
  bool among = false;
  for (size_t i = 1; i < arguments.size(); ++i) among = among || arguments[i] == line.file;
  if (!among) return "a TARGET that is no argument: " + line.file;
  // What it took, as a plain vector: the same record again.
  std::vector<std::string> plain = {"tov2cif"};
  // An empty output stands for no -o, so the option is left out. The "--" goes before the file so
  // that a TARGET beginning with '-' is not read as an option.
  if (line.show) plain.push_back("--show");
  if (!line.output.empty()) plain.push_back("--output=" + line.output);
  plain.push_back("--");
  plain.push_back(line.file);
  std::vector<const char *> plain_argv;
  for (const std::string &a : plain) plain_argv.push_back(a.c_str());
  plain_argv.push_back(nullptr);
  const tov2cif::CommandLine again =
      tov2cif::read_command_line(static_cast<int>(plain.size()), plain_argv.data());
  if (again.action != Action::run || again.show != line.show || again.output != line.output ||
      again.file != line.file)
    return "what it took reads back otherwise";
  const std::string &o = line.output;
  // Such an output could be written outside the private directory, so it is never tried. The test
  // is broad: a plain name like "a..b" is passed over too.
  if (o.empty() || o[0] == '/' || o.find("..") != std::string::npos) return "";
  return check_output(o);
}

} // namespace rux::fuzz
