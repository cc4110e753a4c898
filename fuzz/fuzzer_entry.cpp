// The libFuzzer entry of one check, chosen when the target is built (RUX_FUZZ_CHECK).
#include "batch.h"
#include "cif_import.h"
#include "format_walk.h"
#include "numeric_field.h"
#include "numeric_record.h"
#include "target_reading.h"
#include "tov2cif_options.h"
#include "whole_run.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string fault = rux::fuzz::RUX_FUZZ_CHECK(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fuzz check failed: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
