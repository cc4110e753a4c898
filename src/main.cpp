// rux2tov: converts one structure file into one target file.
#include "conversion/driver.h"

int main(int argc, char **argv) { return rux::run_program(argc, argv); }
