// tov2cif: a target file (.TOV) as a CIF, or its records listed with their fields' names.
#include "tov2cif/run.h"

int main(int argc, char **argv) { return tov2cif::run(argc, argv); }
