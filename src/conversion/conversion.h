// What programs beside rux2tov take of the conversion: a whole run on one structure file, in
// memory or in a folder, the centring vectors of the lattice letters, the dialogue's device names
// and what the target file's fields can hold. Plain C++17, so that code built with another
// standard can include it. The signal cleanup that a program installs around its runs is the
// platform's (platform/signals.h).
#pragma once

#include <string>
#include <string_view>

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
// part before its last "." is CON, USER, ERR, PRN, LPT1, COM1, AUX, LINE or NUL in any letter case,
// or on Windows one of the names it keeps for its own devices (COM2-COM9, LPT2-LPT9, CONIN$,
// CONOUT$).
bool names_a_device(const char *name, int length);
// Whether the dialogue takes `name` for a device on any system: names_a_device, or Windows' own
// device names wherever the program runs. A file meant for either system takes no such name.
bool names_a_device_anywhere(const char *name, int length);

// The values of a structure file whose target field can be too narrow for them.
enum class TargetValue { cell_edge, cell_angle, coordinate, deviation };

// Whether the value whose structure-file field is `field` (`length` characters: F10.4 for the
// cell, F8.5 for an atom's coordinate or deviation) reaches its target field as digits rather
// than asterisks, taken the way the conversion takes it (the atoms through the scratch files).
// A field that the conversion cannot read at all counts as not reaching it.
bool reaches_target(TargetValue what, const char *field, int length);

// What a file given to another program looks like, by sure signs, so that its refusal can say
// which program reads it: never true of a file of the other program's own kind. A structure
// file: lines that open with at least three of the five section keywords (TITLE, CELL D,
// SG NAM, SYMMET, ATOMS). A target file: a second record that is the header record, its
// constants in their columns, 71 characters (a CR before its LF aside).
bool looks_like_structure_file(std::string_view bytes);
bool looks_like_target_file(std::string_view bytes);

// The most atoms the target file's header can count.
inline constexpr int max_target_atoms = 999;

// What a whole run on text gives: the exit status (as rux2tov's: 0, 1, 2 or 3), the target
// file's bytes (complete, or as far as the run got; empty when it made none), and what rux2tov
// writes to standard output and to standard error, byte for byte.
struct TextRun {
  int status;
  std::string target;
  std::string console;
  std::string errors;
};

// Converts `structure_text` as `printf 'NAME\n' | rux2tov 2>errors >console` converts the
// structure file NAME.RUX (NAME itself when it holds a "."), `name` standing for NAME, in a folder
// that holds that file alone: the same status, target bytes, console and error texts, the scratch
// files named as that run names them. Wholly in memory: no file is read or written, the current
// directory is neither used nor changed, no signal is caught. A name that the dialogue would not
// keep ends with status 1 and the report that run gives: F6416 for a name that the dialogue cuts
// or completes to another (longer than 60 characters, or than 56 without "."; a blank or a line
// end in it), F6413 for one that is its own target's (QUARZ.TOV); and a device name, which in a
// folder would take the console or a device for the structure or the target file (CON, nul.rux,
// and NUL.X.Y, whose target is NUL.TOV), with F6425. Each call is a run of its own, its run
// object on the calling thread's stack (some 40 KB); calls may run on several threads at once.
TextRun convert_text(std::string_view structure_text, std::string_view name);

// Converts NAME.RUX in `directory` into NAME.TOV there, as `printf 'NAME\n' | rux2tov` run in
// that folder would: the same bytes, its console written to `console_fd`, its error report to
// `error_fd` (descriptors of the caller's). With `remove_target_on_signal` a signal that ends the
// process during the run (once the program has installed the signal cleanup, platform/signals.h)
// removes the target too. Returns the run's exit status (1 also when
// the folder cannot be opened or `name` is longer than 510 bytes, without a report). The files
// are named relative to the folder: the current directory is neither used nor changed, and
// nothing of the run is kept. Runs may go at once on several threads, in one folder or in
// several: each claims its scratch names by their exclusive creation and passes over a name
// another run took for the next (27 names, two for each run: in one folder at most 13 runs at
// once, a further one ends with F6701); of two runs that would write one target file, the
// second ends with F6420 and leaves the file to the first.
int convert_in_directory(const char *directory, const char *name, int console_fd, int error_fd,
                         bool remove_target_on_signal);

} // namespace rux
