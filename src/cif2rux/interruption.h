// What a run ended by a signal says last: how far it got, and that -n finishes it.
#pragma once

#include <string>

namespace cif2rux {

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT first write, to `error_fd`, one line on the file the
// run was at and that running it again with -n finishes it, then act as they did before (call
// after rux::remove_files_on_signals).
// `files` is how many files the run has to read.
void say_interruption_on_signals(int error_fd, int files);

// The run is at its `n`th file (from 1), `path`.
void at_file(int n, const std::string &path);

// Ends the run whose output's reader has gone as those signals end it: the same line, then the
// files placed and not said removed, and the process ended by SIGPIPE (status 141 in a shell).
// Call outside rux::SignalsHeld.
[[noreturn]] void end_on_closed_output();

} // namespace cif2rux
