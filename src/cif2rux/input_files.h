// The CIFs a run reads: its file and folder arguments turned into a list of files, and each file
// read whole into the run's buffer, through gzip where its name ends in ".gz".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cif2rux {

// One CIF to read, or what was met on the way to it (a folder that cannot be searched, or one
// that holds no CIF), said in the run's order.
struct InputFile {
  std::string path;  // as given, or the folder argument joined with the path below it; "-": input
  std::string fault; // "" for a file to read, else the reason (a note for a folder without CIFs)
  bool may_wait = false; // standard input, a FIFO or a device: its reading can wait without end
  bool folder = false;   // a folder's fault or note, which is no file
  bool note = false;     // the folder holds no CIF: said, and no fault
};

// Whether a file met while searching a folder is read: its name ends in ".cif" or ".cif.gz",
// in any letter case.
bool is_cif_name(const std::string &name);

// The files that `arguments` name, in their order: a file (or "-") as it is, whatever its name; a
// folder as its CIFs (is_cif_name, regular files, symbolic links to them included) in it and in
// its subfolders, in the order of their names byte by byte, each folder's entries sorted and a
// subfolder's files in its place among them. Links to folders met while searching are not
// followed. Reads no file.
std::vector<InputFile> input_files(const std::vector<std::string> &arguments);

// The run's buffer for the bytes of one file: kept from file to file, it only grows.
struct FileBytes {
  std::vector<char> buffer;
  size_t size = 0;
};

// What made a read fail, for callers that tell the kinds apart.
struct ReadFailure {
  int system_error = 0;   // the system's error number where it refused an open or a read, or 0
  bool too_large = false; // the file (once inflated) is larger than the bound
};

// Reads `path` ("-": standard input, through stdio so that its end stays met) whole into
// `bytes`; a name ending in ".gz" (any letter case) is uncompressed on the way; never more than
// largest_cif bytes (cif_import.h) are held. Returns "" or why the file could not be read whole
// ("cannot read: ..." or that it is larger than the bound), and leaves in `failure`, when given,
// what made it fail.
std::string read_input_file(const std::string &path, FileBytes &bytes,
                            ReadFailure *failure = nullptr);

} // namespace cif2rux
