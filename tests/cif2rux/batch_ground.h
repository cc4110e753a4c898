// What the tests of cif2rux's batch share: every fixture CIF, and whether a running cif2rux has
// come to a stop.
#pragma once

#include <string>
#include <vector>

namespace cif2rux::test {

// The CIFs of every case folder's in/, refused blocks and failed targets among them, sorted.
std::vector<std::string> fixture_cifs();

// Whether every thread of process `pid` sleeps in a call that blocks: none can go further until
// what it waits for comes (a thread woken or runnable shows 'R').
bool every_thread_sleeps(int pid);

// Whether every thread of process `pid` slept at this look and the two before it (`steady`
// counts them, 0 to begin): on its way a thread of a sanitizer's build may sleep a moment in the
// sanitizer's own locks, so one look that finds them all asleep does not show that the run waits.
bool run_waits(int pid, int &steady);

} // namespace cif2rux::test
