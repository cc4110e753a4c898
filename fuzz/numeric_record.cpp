// An internal read of one F field through the format walk stores the bits the field conversion
// over memory gives, or ends the run with status 1 and a well-formed report of the same code.
#include "numeric_record.h"

#include "conversion/driver.h"
#include "fuzz_support.h"
#include "records/numeric/numeric_fields.h"

#include <bit>
#include <string_view>

namespace rux::fuzz {

namespace {

// Reads the same field text twice, once with read_real_text over memory and once with
// read_internal inside a run of its own, and compares the outcomes. The direct conversion sets the
// expectation: on success the run must not end and the bits must match; on an error the run must
// end with status 1, report that code and leave the item alone. The format built here is a single
// real item followed by the end marker, hence the count of 2.
Format one_real_field(int width, int decimals) {
  Format f{};
  f.items[0] = {FormatKind::real, 1, static_cast<int16_t>(width), static_cast<int16_t>(decimals)};
  f.items[1] = {FormatKind::format_end};
  f.count = 2;
  f.reversion_point = 0;
  f.notation = "(Fw.d)";
  return f;
}

std::string check_record_read(std::string_view record, int width, int decimals) {
  float in_memory = -7.0f;
  int consumed = 0;
  const int error = read_real_text(record.data(), static_cast<int>(record.size()), width, decimals,
                                   in_memory, consumed);

  MemoryConsole &console = MemoryConsole::instance();
  // Resetting before the run starts leaves only this run's report for the checks below to read.
  console.reset({});
  Run run;
  const RunScope scope(run, console.setup());
  const Format format = one_real_field(width, decimals);
  float walked = -7.0f;
  // Keeps -1 when no RunEnded is thrown, which tells a read that returned from a run that ended.
  int status = -1;
  try {
    read_internal(record.data(), static_cast<int>(record.size()), format, {real(walked)});
  } catch (const RunEnded &end) { status = end.status; }
  if (error == 0) {
    if (status != -1) return "internal read of a good field ended the run";
    if (std::bit_cast<uint32_t>(walked) != std::bit_cast<uint32_t>(in_memory))
      return "internal read stored other bits than the field conversion";
  } else {
    if (status != 1) return "internal read of a bad field did not end the run with status 1";
    int code = 0;
    if (std::string fault = check_error_report(console.errors(), code); !fault.empty())
      return fault;
    if (code != error) return "internal read reported " + std::to_string(code);
    if (console.errors().find(": READ(internal)") == std::string::npos)
      return "internal read's report does not name READ(internal)";
    // The item must still hold the marker bits it was given before the read.
    if (std::bit_cast<uint32_t>(walked) != std::bit_cast<uint32_t>(-7.0f))
      return "a failed internal read changed its item";
  }
  return {};
}

} // namespace

std::string check_numeric_record(const uint8_t *data, size_t size) {
  if (size < 2) return {};
  const int width = 1 + data[1] % 120;
  const int decimals = data[0] % (width < 20 ? width : 20);
  const std::string_view record(reinterpret_cast<const char *>(data + 2), size - 2);
  if (std::string fault = check_record_read(record, width, decimals); !fault.empty()) return fault;
  // The second pass uses the fixed width 10 with 4 decimals, as the field check does.
  return check_record_read(record, 10, 4);
}

} // namespace rux::fuzz
