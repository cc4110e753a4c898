// The place an error report gives for a field that cannot be read: its line and its column, one
// column named alone ("column 5"), a wider field by its first and last ("columns 5-6"), in a text
// file and in an internal record that names the line it came from.
#include "records/record_io.h"

#include "support/in_process.h"

#include <gtest/gtest.h>

#include <string>

namespace rux {
namespace {

constexpr Format one_column = parse_format("(4X,F1.0)");
constexpr Format two_columns = parse_format("(4X,F2.0)");

// The run's error report for reading `line`, as the second record of a text file or as an
// internal record from line 7, with `format`.
std::string report_of(const std::string &line, const Format &format, bool internal) {
  test::TempDir dir;
  test::write_file("in", "first\n" + line + "\n");
  test::Console console = test::piped_console("");
  const int status = test::run_statements(console, [&] {
    float value = 0;
    if (internal) {
      read_internal(line.data(), static_cast<int>(line.size()), format, {real(value)}, 7);
    } else {
      test::attach_file(7, "in");
      char skipped[80];
      read_record(7, parse_format("(A80)"), {chars(skipped, 80)});
      read_record(7, format, {real(value)});
    }
  });
  const std::string errors = test::console_errors(console);
  test::close_console(console);
  EXPECT_EQ(status, 1) << errors;
  return errors;
}

std::string place_of(const std::string &report) {
  const size_t open = report.find(" (line ");
  return open == std::string::npos ? report
                                   : report.substr(open, report.find(')', open) - open + 1);
}

TEST(ErrorPlace, AOneColumnFieldIsNamedByItsColumnAlone) {
  for (const bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal record" : "text file");
    const std::string line = internal ? "7" : "2";
    EXPECT_EQ(place_of(report_of("    x", one_column, internal)), " (line " + line + ", column 5)");
    EXPECT_EQ(place_of(report_of("    xy", two_columns, internal)),
              " (line " + line + ", columns 5-6)");
  }
}

} // namespace
} // namespace rux
