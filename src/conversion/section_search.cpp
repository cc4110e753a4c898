// Section search over unit 1: forward to the end, one rewind, forward again.
#include "conversion/section_search.h"

#include "conversion/driver.h"
#include "records/record_io.h"

#include <cstring>

namespace rux {

void find_section(const char (&keyword)[keyword_length + 1]) {
  char line_head[keyword_length];
  // Allows one rewind only, so a missing keyword ends the run at the second end of file instead of
  // looping for ever.
  bool rewound = false;
  for (;;) {
    if (read_record(1, formats::keyword_head, {chars(line_head, keyword_length)}, true) ==
        ReadStatus::end_of_file) {
      if (!rewound) {
        rewound = true;
        rewind_unit(1);
        continue;
      }
      write_record(6, formats::premature_end, {chars(keyword, keyword_length)});
      set_stop_status(2);
      stop_run();
    }
    // Compares exactly six characters, letter case and blanks included; the keyword's closing zero
    // byte is left out.
    if (std::memcmp(line_head, keyword, keyword_length) == 0) return;
  }
}

} // namespace rux
