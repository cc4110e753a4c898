// One run of tov2cif, from its command line to its exit status.
#pragma once

namespace tov2cif {

// Reads the command line, the target file, writes the CIF or the listing and says on standard
// error what was refused or not kept. Returns the exit status: 0 written, 1 the target cannot be
// read, is no target or cannot be written as a CIF, 2 usage or an output that cannot be written.
int run(int argc, const char *const *argv);

} // namespace tov2cif
