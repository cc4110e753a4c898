// The CIF or the listing put where the command line says: standard output, or a file that is
// never left half written.
#pragma once

#include <string>

namespace tov2cif {

// Writes `bytes` to standard output when `path` is empty, else under a temporary name beside
// `path` that then takes its name (replacing a file there), with the mode the umask leaves of
// read and write for all; through a link, to the file it leads to (made there, where the link
// leads, when it does not exist yet; a loop of links is refused); into a path that is no
// regular file (a device, a FIFO) directly, as a redirection writes it. The temporary name is
// registered for removal on SIGINT, SIGTERM, SIGHUP and SIGQUIT before it is made. Returns "" or
// why it failed (the temporary file removed).
std::string put_output(const std::string &path, const std::string &bytes);

} // namespace tov2cif
