// tov2cif: a target file (.TOV) as a CIF, or its records listed with their fields' names.
#include "platform/platform.h"
#include "platform/signals.h"
#include "tov2cif/run.h"

int main(int argc, char **argv) {
  rux::platform::keep_standard_handles();
  argv = rux::platform::utf8_arguments(argc, argv);
  return tov2cif::run(argc, argv);
}
