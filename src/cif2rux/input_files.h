// The CIFs a run reads: its file and folder arguments turned into a list of files (each read
// whole by the importer's read_cif_file, cif_import/file_reading.h).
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

// The files that `arguments` name, in their order: a file (or "-") as it is, whatever its name; a
// folder as its CIFs (is_cif_name of cif_import/file_reading.h, regular files, symbolic links to
// them included) in it and in its subfolders, in the order of their names byte by byte, each
// folder's entries sorted and a subfolder's files in its place among them. Links to folders met
// while searching are not followed. Reads no file.
std::vector<InputFile> input_files(const std::vector<std::string> &arguments);

} // namespace cif2rux
