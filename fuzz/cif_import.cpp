// The importer on arbitrary bytes in a private directory; each file it writes is read back and
// then converted in-process by the system's library.
#include "cif_import.h"

#include "cif_import_reading.h"
#include "conversion/driver.h"
#include "fuzz_support.h"

namespace rux::fuzz {

std::string check_cif_import(const uint8_t *data, size_t size) {
  WorkDirectory &dir = WorkDirectory::instance();
  dir.enter();
  dir.clear();
  std::vector<std::string> written;
  std::string fault = import_and_read_back(data, size, written);
  for (size_t i = 0; fault.empty() && i < written.size(); ++i) {
    const std::string &file = written[i];
    MemoryConsole &console = MemoryConsole::instance();
    console.reset(file.substr(0, file.size() - 4) + "\n");
    const int status = run_conversion(console.setup());
    if (status != 0 && status != 3) // 3: converted whole, a value too wide for its columns
      fault = file + ": rux2tov ends with " + std::to_string(status) + ": " + console.output();
  }
  dir.leave();
  return fault;
}

} // namespace rux::fuzz
