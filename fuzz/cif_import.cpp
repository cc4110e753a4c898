// The importer on arbitrary bytes in a private directory; each file it writes is read back and
// then converted in memory through the conversion's public header.
#include "cif_import.h"

#include "cif_import_reading.h"
#include "conversion/conversion.h"
#include "fuzz_support.h"

#include <fstream>
#include <iterator>

namespace rux::fuzz {

std::string check_cif_import(const uint8_t *data, size_t size) {
  WorkDirectory &dir = WorkDirectory::instance();
  dir.enter();
  dir.clear();
  std::vector<std::string> written;
  std::string fault = import_and_read_back(data, size, written);
  for (size_t i = 0; fault.empty() && i < written.size(); ++i) {
    const std::string &file = written[i];
    std::ifstream in(file, std::ios::binary);
    const std::string structure((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    const TextRun run = convert_text(structure, file.substr(0, file.size() - 4));
    if (run.status != 0 && run.status != 3) // 3: converted whole, a value too wide for its columns
      fault = file + ": rux2tov ends with " + std::to_string(run.status) + ": " + run.console;
  }
  dir.leave();
  return fault;
}

} // namespace rux::fuzz
