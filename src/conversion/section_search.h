// The search for a keyword section in the structure file, wrapping round once.
#pragma once

namespace rux {

inline constexpr int keyword_length = 6;

// Positions unit 1 just after the next line whose first six characters are `keyword`, searching
// on from the current record and, after one rewind, from the start. The next read of unit 1 takes
// the section's first body line. When the keyword is nowhere, shows the premature-end message and
// ends the run (a plain stop, exit status 2).
void find_section(const char (&keyword)[keyword_length + 1]);

} // namespace rux
