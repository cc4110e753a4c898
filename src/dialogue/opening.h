// Opening units: name handling, device names, status and access, scratch files.
#pragma once

namespace rux {

enum class OpenStatus : unsigned char { existing, open_or_create, scratch, new_file };
enum class OpenAccess : unsigned char { not_given, read, write, read_write };

inline constexpr int scratch_name_length = 8;
inline constexpr int scratch_candidates = 27;

// What the opening keeps for its run: the command-line arguments that blank names have used.
struct OpeningState {
  int next_argument = 1;
};

// Forgets which command-line arguments blank names have used. Called at the start of every run.
void start_opening();

// Connects `unit` to the file `name` (`name_length` characters, nullptr for none). On return the
// unit is connected at the start of the file; otherwise the run has ended through fail_run with
// the statement "OPEN".
void open_unit(int unit, const char *name, int name_length, OpenStatus status, OpenAccess access,
               bool formatted);
// Opens the coordinate scratch as unit 3 and the deviation scratch as unit 4.
void open_scratch_units();
// Copies the name under which `unit` is connected into out[0..size), blank-filled ("UNKNOWN"
// for a unit that is not connected).
void connected_name(int unit, char *out, int size);

// Whether the part of `name` (`length` characters) before its last "." is a device name.
bool is_device_name(const char *name, int length);
// The same, with Windows' own device names whatever the system (see names_a_device_anywhere).
bool is_device_name_anywhere(const char *name, int length);

// The scratch name tried in place `index` (0 to 26) for process `process_id`: "ZZ" and the last
// six digits of the id, with the letter a to z in the first digit's place from index 1 on.
void scratch_candidate(int process_id, int index, char out[scratch_name_length]);

} // namespace rux
