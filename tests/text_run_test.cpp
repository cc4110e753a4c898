// The whole run in memory (rux::convert_text) against the run in a folder: every case folder, the
// generator's structure files and the names the dialogue does not keep give the same status,
// target bytes, console and error texts; and the run in memory touches no file and no directory.
#include "conversion/conversion.h"

#include "conversion/driver.h"
#include "records/memory_files.h"
#include "support/files.h"
#include "support/in_process.h"
#include "support/text_runs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace rux::test {
namespace {

TEST(TextRun, EveryCaseFolderAsTheRunInAFolder) {
  const std::vector<TextInput> inputs = case_inputs();
  ASSERT_GE(inputs.size(), 40u);
  for (const TextInput &input : inputs) {
    const TextOutcome in_memory = memory_run(input);
    EXPECT_EQ(in_memory, folder_run(input)) << input.label;
    // What the case folder expects of the program, the run in memory gives too.
    const fs::path folder = fs::path(RUX_SOURCE_DIR) / "tests" / "cases" / input.label;
    EXPECT_EQ(in_memory.status, std::stoi(read_file((folder / "status").string()))) << input.label;
    EXPECT_EQ(in_memory.console, read_file((folder / "stdout").string())) << input.label;
    const fs::path expect = folder / "expect";
    std::string target;
    if (fs::exists(expect))
      for (const auto &e : fs::directory_iterator(expect)) target = read_file(e.path().string());
    EXPECT_EQ(in_memory.target, target) << input.label;
  }
}

TEST(TextRun, GeneratedStructuresAsTheRunInAFolder) {
  for (const TextInput &input : generated_inputs(100000)) {
    const TextOutcome in_memory = memory_run(input);
    EXPECT_EQ(in_memory, folder_run(input)) << input.label;
  }
}

// Records and tails that meet the buffers' edges and the scratch files' names in a report.
TEST(TextRun, EdgesOfTheBuffersAndTheScratchFilesAsInAFolder) {
  const std::string quartz = complete_structure();
  std::string wide_atom = quartz;
  const std::string atom = " ATCO    Si1      0.10000";
  wide_atom.replace(wide_atom.find(atom), atom.size(), " ATCO    Si1      -100.000");
  std::string long_title = quartz;
  long_title.replace(long_title.find(" QUARZ"), 6, " " + std::string(3000, 'Q'));
  std::string many_atoms;
  for (int i = 0; i < 300; ++i) many_atoms += " ATCO    Si1      0.10000 0.20000 0.30000\r\n";
  for (int i = 0; i < 300; ++i) many_atoms += " ATCE    Si1      0.00100 0.00100 0.00100\r\n";
  std::string big = quartz;
  big.replace(big.find(" ATCO"), big.find("*EOS", big.find("ATOMS")) - big.find(" ATCO"),
              many_atoms);
  const TextInput inputs[] = {
      {"scratch field read back as asterisks", wide_atom, "QUARZ"},
      {"a title line longer than three buffers", long_title, "QUARZ"},
      {"atoms across many buffers", big, "QUARZ"},
      {"the last line without its line end", quartz.substr(0, quartz.size() - 1), "QUARZ"},
      {"a tail of Ctrl-Z and NUL bytes", quartz + std::string(2000, '\x1a') + '\0', "QUARZ"},
      {"only Ctrl-Z and NUL bytes", std::string(1500, '\0') + "\x1a", "QUARZ"},
      {"Ctrl-Z inside the data", "TITLE\n\x1a\x1a\n" + quartz.substr(6), "QUARZ"},
      {"a CR alone inside a line", "TITLE\r x\r\n" + quartz.substr(6), "QUARZ"},
      {"an empty file", "", "QUARZ"},
      {"the structure file named with an extension", quartz, "QUARZ.DAT"},
      {"a name with dots", quartz, "A.B.C"},
      {"a backslash before the base name", quartz, "C:\\DATA\\QUARZ"},
  };
  for (const TextInput &input : inputs) {
    const TextOutcome in_memory = memory_run(input);
    EXPECT_EQ(in_memory, folder_run(input)) << input.label;
  }
  EXPECT_EQ(memory_run(inputs[0]).errors.rfind("\r\nrun-time error F6103: READ(ZZ", 0), 0u);
}

// A name that the dialogue completes or cuts to another ends as the run in a folder that holds
// the structure file under the name asked for; a device name, which would take the console or
// a device for the structure or the target file, ends with F6425.
TEST(TextRun, NamesTheDialogueDoesNotKeep) {
  struct Case {
    const char *label;
    std::string name;
    std::string report; // the report's first line after its empty one
    bool as_in_a_folder;
  };
  const std::string long_name(57, 'A');
  const Case cases[] = {
      {"a blank in the name", "QU ARZ", "run-time error F6416: OPEN(QU.RUX)", true},
      {"a leading blank", " QUARZ", "run-time error F6416: OPEN(.RUX)", true},
      {"57 characters without a point", long_name,
       "run-time error F6416: OPEN(" + long_name + ".RU)", true},
      {"more than 60 characters", std::string(61, 'B') + ".RUX",
       "run-time error F6416: OPEN(" + std::string(60, 'B') + ")", true},
      {"a line end in the name", "A\nB", "run-time error F6416: OPEN(A.RUX)", true},
      {"the target's own name", "QUARZ.TOV", "run-time error F6413: OPEN(QUARZ.TOV)", true},
      {"the console", "CON", "run-time error F6425: OPEN(CON)", false},
      {"the null device with its extension", "nul.rux", "run-time error F6425: OPEN(nul)", false},
      {"the serial port", "Aux", "run-time error F6425: OPEN(Aux)", false},
      {"a target name that is a device", "NUL.X.Y", "run-time error F6425: OPEN(NUL)", false},
  };
  for (const Case &c : cases) {
    const TextInput input{c.label, complete_structure(), c.name};
    const TextOutcome in_memory = memory_run(input);
    EXPECT_EQ(in_memory.status, 1) << c.label;
    EXPECT_EQ(in_memory.errors.rfind("\r\n" + c.report + "\r\n- ", 0), 0u)
        << c.label << ": " << in_memory.errors;
    EXPECT_EQ(in_memory.target, "") << c.label;
    if (c.as_in_a_folder) { EXPECT_EQ(in_memory, folder_run(input)) << c.label; }
  }
}

// A folder in memory that keeps what the run made and removed, for the run's own statements.
class WatchedFolder final : public MemoryFolder {
public:
  struct File final : MemoryFile {
    std::string bytes;
    bool writable = true;
    int64_t room = -1; // the most bytes the store can keep (-1: any number)
    int64_t size() const override { return static_cast<int64_t>(bytes.size()); }
    int64_t read_at(int64_t offset, char *out, int64_t n) const override {
      const int64_t k = std::min<int64_t>(n, size() - offset);
      if (k <= 0) return 0;
      std::memcpy(out, bytes.data() + offset, static_cast<size_t>(k));
      return k;
    }
    bool may_write() const override { return writable; }
    bool write_at(int64_t offset, const char *data, int64_t n) override {
      if (room >= 0 && offset + n > room) return false;
      if (static_cast<size_t>(offset + n) > bytes.size())
        bytes.resize(static_cast<size_t>(offset + n));
      std::memcpy(bytes.data() + offset, data, static_cast<size_t>(n));
      return true;
    }
    void cut(int64_t length) override { bytes.resize(static_cast<size_t>(length)); }
  };
  std::map<std::string, File> files;
  std::vector<std::string> made, removed;

  MemoryFile *find(const char *name) override {
    const auto f = files.find(name);
    return f == files.end() ? nullptr : &f->second;
  }
  MemoryFile *make(const char *name, bool) override {
    made.push_back(name);
    return &files[name];
  }
  void remove(const char *name) override {
    removed.push_back(name);
    files.erase(name);
  }
};

// The run in memory on a folder of the caller's: its scratch files are made, read back and
// removed by the end of the run, as a run on disk deletes its own; a target there that may not be
// written is connected for reading and refused at its first record, as on disk.
TEST(TextRun, AFolderInMemoryAsADirectory) {
  for (const bool target_there : {false, true}) {
    WatchedFolder folder;
    folder.files["QUARZ.RUX"].bytes = complete_structure();
    folder.files["QUARZ.RUX"].writable = false;
    if (target_there) {
      folder.files["QUARZ.TOV"].bytes = "kept";
      folder.files["QUARZ.TOV"].writable = false;
    }
    WatchedFolder::File input, output, errors;
    input.bytes = "QUARZ\n";
    RunSetup setup;
    setup.folder = &folder;
    setup.input = &input;
    setup.output = &output;
    setup.errors = &errors;
    rux::Run run;
    const int status = run_conversion(run, setup);
    EXPECT_EQ(folder.files["QUARZ.RUX"].bytes, complete_structure());
    EXPECT_EQ(folder.files.size(), 2u) << "files left beside the structure and the target";
    EXPECT_EQ(folder.removed.size(), 2u);
    for (const std::string &name : folder.removed)
      EXPECT_EQ(name.rfind("ZZ", 0), 0u) << name << " removed, not a scratch file";
    if (target_there) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(errors.bytes.rfind("\r\nrun-time error F6421: WRITE(QUARZ.TOV)", 0), 0u)
          << errors.bytes;
      EXPECT_EQ(folder.files["QUARZ.TOV"].bytes, "kept");
    } else {
      EXPECT_EQ(status, 0) << errors.bytes;
      EXPECT_EQ(folder.made.size(), 3u); // the target and the two scratch files
    }
  }
}

// A store that cannot keep the target's bytes ends the run as a full disk does, where the
// buffered records are handed over (here at the target's closing): nothing is said complete.
TEST(TextRun, AStoreThatCannotKeepTheTargetEndsTheRunAsAFullDisk) {
  WatchedFolder folder;
  folder.files["QUARZ.RUX"].bytes = complete_structure();
  folder.files["QUARZ.TOV"].room = 0;
  WatchedFolder::File input, output, errors;
  input.bytes = "QUARZ\n";
  RunSetup setup;
  setup.folder = &folder;
  setup.input = &input;
  setup.output = &output;
  setup.errors = &errors;
  rux::Run run;
  EXPECT_EQ(run_conversion(run, setup), 1);
  EXPECT_NE(errors.bytes.find("run-time error F6422: CLOSE(QUARZ.TOV)"), std::string::npos)
      << errors.bytes;
  EXPECT_EQ(folder.files["QUARZ.TOV"].bytes, "");
}

// Standard input and output of the calling process are none of a run's in memory, even when they
// are a terminal: the reply and the console text stay the caller's, a reply as long as the
// console's line is no typed line too long, and nothing is read from the terminal.
TEST(TextRun, ATerminalOfTheCallerIsNotTheRunsConsole) {
  for (const std::string &name : {std::string("QUARZ"), std::string(140, 'A')}) {
    TempDir here; // for the terminal's error file
    const TextInput input{"a reply of " + std::to_string(name.size()), complete_structure(), name};
    std::fflush(stdout);
    const int saved_in = ::dup(0), saved_out = ::dup(1);
    ASSERT_GE(saved_in, 0);
    ASSERT_GE(saved_out, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    ::dup2(null, 0);
    ::dup2(null, 1);
    const TextOutcome expected = memory_run(input);
    Console terminal = terminal_console("typed\n");
    ::dup2(terminal.input_fd, 0);
    ::dup2(terminal.input_fd, 1);
    const TextOutcome there = memory_run(input);
    ::dup2(saved_in, 0);
    ::dup2(saved_out, 1);
    for (const int fd : {saved_in, saved_out, null}) ::close(fd);
    EXPECT_EQ(there, expected) << input.label;
    ::fcntl(terminal.input_fd, F_SETFL, ::fcntl(terminal.input_fd, F_GETFL) | O_NONBLOCK);
    char left[16] = {};
    EXPECT_EQ(::read(terminal.input_fd, left, sizeof left), 6) << input.label;
    EXPECT_STREQ(left, "typed\n") << input.label;
    close_console(terminal);
  }
}

// The run in memory never names a file: in a process whose current directory is gone it runs as
// anywhere, and so does the run in a folder named by its full path; neither changes it.
TEST(TextRun, NeitherRunUsesOrChangesTheCurrentDirectory) {
  const TextInput input{"quartz", complete_structure(), "QUARZ"};
  const TextOutcome expected = memory_run(input);
  ASSERT_EQ(expected.status, 0) << expected;
  char before[PATH_MAX];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  {
    TempDir gone;
    fs::remove(gone.path());
    EXPECT_EQ(memory_run(input), expected);
    EXPECT_EQ(folder_run(input), expected);
    char now[PATH_MAX];
    EXPECT_EQ(::getcwd(now, sizeof now), nullptr) << "the removed directory is still current";
    fs::create_directory(gone.path()); // for TempDir to leave and remove
  }
}

} // namespace
} // namespace rux::test
