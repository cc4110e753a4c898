// The conversion's public header as other programs use it: the whole run in a folder, the
// device names and what the target's fields hold.
#include "conversion/conversion.h"

#include "platform/platform.h"
#include "support/files.h"
#include "support/in_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace rux::test {
namespace {

TEST(ConversionPublic, DeviceNamesAsTheDialogueTakesThem) {
  struct Case {
    const char *name;
    bool device;
  };
  const Case cases[] = {
      {"CON", true},     {"con", true},        {"USER", true},  {"ERR", true},    {"PRN", true},
      {"LPT1", true},    {"COM1", true},       {"aux", true},   {"Line", true},   {"NUL", true},
      {"nul.RUX", true}, {"AUX.X.TOV", false}, {"CONX", false}, {"NULL", false},  {"CO", false},
      {"QUARZ", false},  {"CON_", false},      {".CON", false}, {"x.CON", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(names_a_device(c.name, static_cast<int>(std::strlen(c.name))), c.device) << c.name;
  // Where the system has devices of its own beyond the table, they are the devices.
  const bool own = platform::takes_windows_device_names();
  for (const char *name : {"COM2", "lpt9", "COM9.RUX", "CONIN$", "conout$.tov"})
    EXPECT_EQ(names_a_device(name, static_cast<int>(std::strlen(name))), own) << name;
  for (const char *name : {"COM0", "COM10", "LPT", "CONIN", "CONIN$X"})
    EXPECT_FALSE(names_a_device(name, static_cast<int>(std::strlen(name)))) << name;
}

TEST(ConversionPublic, WhatReachesTheTargetFields) {
  struct Case {
    TargetValue what;
    const char *field;
    bool reaches;
  };
  const Case cases[] = {
      // F6.5 in the target, through the scratch file's F10.6.
      {TargetValue::deviation, " 0.99999", true},
      {TargetValue::deviation, "  .99999", true},
      {TargetValue::deviation, " 1.00000", false},
      {TargetValue::deviation, "  .00000", true},
      {TargetValue::deviation, "-0.00001", false},
      // F10.6 both ways: the structure file's F8.5 always fits.
      {TargetValue::coordinate, "99.99999", true},
      {TargetValue::coordinate, "-9.99999", true},
      // F10.4 edges: 99999.9999 is 100000 as a 4-byte real.
      {TargetValue::cell_edge, " 9999.9999", true},
      {TargetValue::cell_edge, "99999.9999", false},
      // F10.6 angles.
      {TargetValue::cell_angle, "  999.9999", true},
      {TargetValue::cell_angle, " 1000.0000", false},
      {TargetValue::cell_angle, "   90.0000", true},
      // What the conversion cannot read does not reach it either.
      {TargetValue::deviation, "  1.2.3 ", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(reaches_target(c.what, c.field, static_cast<int>(std::strlen(c.field))), c.reaches)
        << c.field;
}

TEST(ConversionPublic, AWholeRunInAFolderMakesWhatTheProgramMakes) {
  const std::string example = read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.RUX");
  const std::string expected =
      read_file(std::string(RUX_SOURCE_DIR) + "/examples/QUARZ.TOV.expected");
  TempDir dir;
  std::filesystem::create_directory("out");
  write_file("out/QUARZ.RUX", example);
  write_file("out/BAD.RUX", "TITLE\n x\n");
  const int console = write_descriptor("console");
  const int errors = write_descriptor("errors");
  // Twice, to show that nothing of one run reaches the next; a failed run between them.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(convert_in_directory("out", "QUARZ", console, errors, true), 0);
    EXPECT_EQ(read_file("out/QUARZ.TOV"), expected);
    EXPECT_EQ(std::filesystem::current_path().string(), dir.path());
    EXPECT_NE(convert_in_directory("out", "BAD", console, errors, true), 0);
  }
  EXPECT_EQ(convert_in_directory("missing", "QUARZ", console, errors, false), 1);
  close_descriptor(console);
  close_descriptor(errors);
  EXPECT_NE(read_file("console").find("Ausgabefile : QUARZ.TOV"), std::string::npos);
  // Only the two targets and their structure files: no scratch file is left in the folder.
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator("out")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 4);
}

} // namespace
} // namespace rux::test
