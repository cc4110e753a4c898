// The CIFs a run reads: folders searched in sorted order, files named outright read whatever
// their names, and bytes read whole, gzip ones uncompressed.
#include "cif2rux/input_files.h"
#include "cif_import/cif_import.h"
#include "cif_import/file_reading.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace cif2rux {
namespace {

// A scratch folder that also makes files in it.
struct Scratch : rux::test::ScratchFolder {
  // The parents are made first because a stream does not create folders. An existing file is
  // overwritten, and binary mode keeps gzip bytes unchanged. The stream closes with the statement,
  // so the file can be read back at once.
  void file(const std::string &name, const std::string &bytes = "data_x\n") const {
    fs::create_directories((path() / name).parent_path());
    std::ofstream(path() / name, std::ios::binary) << bytes;
  }
};

// Only the end of the name decides: ".cif" with nothing before it counts, "cif" without the point
// does not, and ".gz" counts only after ".cif".
TEST(InputFiles, KnowsACifByItsNameInAnyCase) {
  struct Row {
    const char *name;
    bool cif;
  };
  const Row rows[] = {
      {"a.cif", true},    {"a.CIF", true},      {"a.Cif", true},   {"a.cif.gz", true},
      {"a.CIF.GZ", true}, {".cif", true},       {"a.cif~", false}, {"a.cifs", false},
      {"a.gz", false},    {"a.cif.bz2", false}, {"cif", false},    {"a_cif", false},
      {"a.RUX", false},   {"a.mcif", false},
  };
  for (const Row &row : rows) EXPECT_EQ(is_cif_name(row.name), row.cif) << row.name;
}

// The search runs from inside the scratch folder, so the paths come out relative and the expected
// lists need no temporary path. The working folder belongs to the whole process, so it is put back
// right after the call. An entry with a fault is shown as "path: fault".
std::vector<std::string> listed(const Scratch &s, const std::vector<std::string> &arguments) {
  const fs::path before = fs::current_path();
  fs::current_path(s.path());
  const std::vector<InputFile> list = input_files(arguments);
  fs::current_path(before);
  std::vector<std::string> shown;
  for (const InputFile &f : list)
    shown.push_back(f.fault.empty() ? f.path : f.path + ": " + f.fault);
  return shown;
}

TEST(InputFiles, SearchesFoldersInSortedOrder) {
  Scratch s;
  for (const char *name :
       {"d/b.cif", "d/a.CIF", "d/B.cif", "d/a-c.cif", "d/a/z.cif", "d/a/y.cif.gz",
        "d/a/deep/er/x.cif", "d/notes.txt", "d/x.RUX", "d/.hidden.cif", "d/e/none.txt", "top.txt"})
    s.file(name);
  fs::create_directory(s.path() / "d" / "f.cif"); // a folder is searched whatever its name
  s.file("d/f.cif/inner.cif");
  fs::create_symlink("b.cif", s.path() / "d" / "link.cif");
  fs::create_symlink("missing.cif", s.path() / "d" / "dangling.cif");
  fs::create_symlink("a", s.path() / "d" / "loop");    // links to folders are not followed
  mkfifo((s.path() / "d" / "pipe.cif").c_str(), 0600); // never waited on
  const std::vector<std::string> expected = {
      "top.txt", // named outright
      "d/.hidden.cif",
      "d/B.cif",
      "d/a/deep/er/x.cif",
      "d/a/y.cif.gz",
      "d/a/z.cif",
      "d/a-c.cif",
      "d/a.CIF",
      "d/b.cif",
      "d/dangling.cif: cannot read: No such file or directory",
      "d/f.cif/inner.cif",
      "d/link.cif",
      "d/e: no file ending in .cif or .cif.gz in the folder",
      "-",
      "missing.cif",
      "d/b.cif",
  };
  EXPECT_EQ(listed(s, {"top.txt", "d", "d/e", "-", "missing.cif", "d/b.cif"}), expected);
  EXPECT_EQ(listed(s, {"d/a/"}),
            (std::vector<std::string>{"d/a/deep/er/x.cif", "d/a/y.cif.gz", "d/a/z.cif"}));
}

// A folder that cannot be searched is said in its place, and the search goes on: one shut to
// its user (the superuser passes that), and one whose path is longer than the system takes in
// one call (no user passes that), below folders that can be searched.
TEST(InputFiles, SaysAFolderThatCannotBeSearched) {
  Scratch s;
  s.file("d/shut/x.cif");
  s.file("d/z.cif");
  fs::permissions(s.path() / "d" / "shut", fs::perms::none);
  if (geteuid() != 0) {
    EXPECT_EQ(listed(s, {"d"}),
              (std::vector<std::string>{"d/shut: cannot search the folder: Permission denied",
                                        "d/z.cif"}));
  }
  s.file("e/z.cif");
  // "e" and 21 folders of 200 characters: 4222 characters, the last 20 within 4096.
  const rux::test::DeepFolder deep(s.at("e"), std::string(200, 'c'), 21);
  const std::string above = "e/" + deep.path().substr(0, deep.path().size() - 201);
  s.file(above + "/x.cif");
  EXPECT_EQ(listed(s, {"e"}),
            (std::vector<std::string>{"e/" + deep.path() +
                                          ": cannot search the folder: File name too long",
                                      above + "/x.cif", "e/z.cif"}));
}

std::string gzipped(const std::string &bytes, int members = 1) {
  Scratch s;
  const std::string path = (s.path() / "x.gz").string();
  for (int m = 0; m < members; ++m) {
    // Appending starts a new gzip member. Members in one file uncompress to their texts joined, so
    // two of "data_a\n" must read as "data_a\ndata_a\n".
    gzFile f = gzopen(path.c_str(), m == 0 ? "wb" : "ab");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
  }
  // The file is read only after gzclose, which writes out the last compressed bytes.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(InputFiles, ReadsFilesWholeGzipOnesUncompressed) {
  Scratch s;
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "_atom_site_label C" + std::to_string(i) + "\n";
  const std::string gz = gzipped(big);
  struct Row {
    const char *name;
    std::string stored;
    std::string read;
    const char *fault;
  };
  const Row rows[] = {
      {"plain.cif", big, big, ""},
      {"empty.cif", "", "", ""},
      {"x.cif.gz", gz, big, ""},
      {"X.CIF.GZ", gz, big, ""},
      {"two.cif.gz", gzipped("data_a\n", 2), "data_a\ndata_a\n", ""},
      {"not-compressed.cif.gz", "data_x\n", "data_x\n", ""},
      {"plain-name.cif", gz, gz, ""}, // not named .gz: its bytes as they are
      {"cut.cif.gz", gz.substr(0, gz.size() / 2), "", "cannot read: gzip: unexpected end of file"},
  };
  FileBytes bytes;
  for (const Row &row : rows) {
    s.file(row.name, row.stored);
    const std::string fault = read_cif_file((s.path() / row.name).string(), bytes);
    EXPECT_EQ(fault, row.fault) << row.name;
    if (*row.fault == '\0') {
      EXPECT_EQ(std::string(bytes.buffer.data(), bytes.size), row.read) << row.name;
    }
  }
  EXPECT_EQ(read_cif_file((s.path() / "missing.cif").string(), bytes),
            "cannot read: No such file or directory");
  EXPECT_EQ(read_cif_file((s.path() / "missing.cif.gz").string(), bytes),
            "cannot read: No such file or directory");
  EXPECT_EQ(read_cif_file(s.path().string(), bytes), "cannot read: Is a directory");
  // What made each fail, for callers that raise by kind: the system's error, or neither.
  const struct {
    fs::path path;
    int system_error;
  } failures[] = {{s.path() / "missing.cif", ENOENT},
                  {s.path() / "missing.cif.gz", ENOENT},
                  {s.path(), EISDIR},
                  {s.path() / "cut.cif.gz", 0}};
  for (const auto &f : failures) {
    ReadFailure failure{-1, true};
    EXPECT_NE(read_cif_file(f.path.string(), bytes, &failure), "") << f.path;
    EXPECT_EQ(failure.system_error, f.system_error) << f.path;
    EXPECT_FALSE(failure.too_large) << f.path;
  }
}

// A file larger than the bound is refused, never held whole: a plain one by its size before it
// is read (a sparse file here), a gzip one once its inflated bytes pass the bound, an endless
// device once the bound is passed, the bound itself still read. The buffer never grows past the
// bound and a chunk: grown by doubling, it would hold twice the bound for a moment.
TEST(InputFiles, RefusesAFileLargerThanTheBound) {
  Scratch s;
  const size_t most_held = largest_cif + (size_t{1} << 20);
  for (const size_t size : {largest_cif, largest_cif + 1}) {
    const fs::path plain = s.path() / "sparse.cif";
    s.file("sparse.cif", "");
    fs::resize_file(plain, size);
    FileBytes bytes;
    ReadFailure failure;
    EXPECT_EQ(read_cif_file(plain.string(), bytes, &failure),
              size > largest_cif ? "cannot read: larger than 256 MiB, the most that cif2rux "
                                   "reads of one file"
                                 : "")
        << size;
    EXPECT_EQ(failure.too_large, size > largest_cif) << size;
    EXPECT_EQ(failure.system_error, 0) << size;
    EXPECT_LE(bytes.buffer.capacity(), most_held) << size;
  }
  // 1 MiB of blanks, 257 times over in members of its own: 257 MiB once inflated.
  s.file("blanks.cif.gz", gzipped(std::string(size_t{1} << 20, ' '), 257));
  const struct {
    std::string path, reason;
  } rows[] = {{(s.path() / "blanks.cif.gz").string(),
               "cannot read: larger than 256 MiB once inflated, the most that cif2rux reads of "
               "one file"},
              {"/dev/zero", "cannot read: larger than 256 MiB, the most that cif2rux reads of one "
                            "file"}};
  for (const auto &row : rows) {
    FileBytes bytes;
    ReadFailure failure;
    EXPECT_EQ(read_cif_file(row.path, bytes, &failure), row.reason) << row.path;
    EXPECT_TRUE(failure.too_large) << row.path;
    EXPECT_LE(bytes.buffer.capacity(), most_held) << row.path;
  }
}

} // namespace
} // namespace cif2rux
