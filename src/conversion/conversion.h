// What programs beside rux2tov take of the conversion: a whole run on one structure file, the
// centring vectors of the lattice letters, the dialogue's device names and what the target file's
// fields can hold. Plain C++17, so that code built with another standard can include it.
#pragma once

namespace rux {

// A lattice letter and the centring vectors that the conversion widens each symmetry line with:
// the conversion's own table, closed by a row of letter '\0'.
struct CentringRow {
  char letter;
  int count;           // valid vectors, the (0, 0, 0) vector included
  float vectors[3][3]; // vectors 2 to 4
};
extern const CentringRow centring_rows[];

// Whether the dialogue takes `name` (`length` characters) for a device rather than a file: its
// part before its last "." is CON, USER, ERR, PRN, LPT1, COM1, AUX, LINE or NUL in any letter case.
bool names_a_device(const char *name, int length);

// The values of a structure file whose target field can be too narrow for them.
enum class TargetValue { cell_edge, cell_angle, coordinate, deviation };

// Whether the value whose structure-file field is `field` (`length` characters: F10.4 for the
// cell, F8.5 for an atom's coordinate or deviation) reaches its target field as digits rather
// than asterisks, taken the way the conversion takes it (the atoms through the scratch files).
// A field that the conversion cannot read at all counts as not reaching it.
bool reaches_target(TargetValue what, const char *field, int length);

// The most atoms the target file's header can count.
inline constexpr int max_target_atoms = 999;

// Converts NAME.RUX in `directory` into NAME.TOV there, as `printf 'NAME\n' | rux2tov` run in
// that folder would: the same bytes, its console written to `console_fd`, its error report to
// `error_fd`. With `remove_target_on_signal` a signal that ends the process during the run (see
// remove_files_on_signals) removes the target too. Returns the run's exit status; the current
// directory is the caller's again on return, and nothing of the run is kept.
int convert_in_directory(const char *directory, const char *name, int console_fd, int error_fd,
                         bool remove_target_on_signal);

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the files registered with remove_on_signal
// (a running conversion's scratch files among them) and then end the process with the signal's
// usual status (130, 143, 129, 131); SIGPIPE is ignored.
void remove_files_on_signals();
// Registers `path` (relative to the current directory when the signal comes) for removal; false
// when the registry is full or the path too long. keep_on_signal takes it out again.
bool remove_on_signal(const char *path);
void keep_on_signal(const char *path);

} // namespace rux
