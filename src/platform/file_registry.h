// The registry of the files a run has made and not placed yet, which every system's handlers
// remove at an interruption: the part of the signal cleanup that no system changes.
#pragma once

namespace rux::platform {

// Removes each registered file but those that replaced one of the user's (those are named, not
// removed: visit_replacing_paths). Async-signal-safe: only lock-free atomics and the removal of a
// file; called once every stretch under CleanupSignalsHeld has ended, so nothing is registered
// or forgotten meanwhile.
void delete_registered_files();

} // namespace rux::platform
