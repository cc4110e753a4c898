// What a run ended by a signal says last: how far it got, and that -n finishes it.
#pragma once

#include "platform/platform.h"

#include <string>

namespace cif2rux {

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT first write, to `error_output`, a line for each file
// placed and not yet said that replaced one of the user's (it stays), then one line on the file
// the run was at and that running it again with -n finishes it, then remove the other files and
// end the process as the signal cleanup does (platform/signals.h, installed before).
// `files` is how many files the run has to read.
void say_interruption_on_signals(rux::platform::Handle error_output, int files);

// The run is at its `n`th file (from 1), `path`.
void at_file(int n, const std::string &path);

// Whether the progress line is on standard error now: the line a signal writes takes it off
// first.
void progress_line_shown(bool shown);

// Ends the run whose output's reader has gone as those signals end it: the same line, then the
// files placed and not said removed, and the process ended by SIGPIPE (status 141 in a shell).
// Call outside a platform::CleanupSignalsHeld.
[[noreturn]] void end_on_closed_output();

} // namespace cif2rux
