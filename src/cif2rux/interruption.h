// What a run ended by a signal says last: how far it got, and that -n finishes it.
#pragma once

#include "platform/platform.h"

#include <string>

namespace cif2rux {

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT first write, to `error_output`, one line on the file
// the run was at and that running it again with -n finishes it, then remove the files and end the
// process as the signal cleanup does (platform/signals.h, installed before).
// `files` is how many files the run has to read.
void say_interruption_on_signals(rux::platform::Handle error_output, int files);

// The run is at its `n`th file (from 1), `path`.
void at_file(int n, const std::string &path);

// Ends the run whose output's reader has gone as those signals end it: the same line, then the
// files placed and not said removed, and the process ended by SIGPIPE (status 141 in a shell).
// Call outside a platform::CleanupSignalsHeld.
[[noreturn]] void end_on_closed_output();

} // namespace cif2rux
