// The file dialogue: the prompt for the structure file, the completed name, the target name.
#pragma once

#include <cstdint>

namespace rux {

inline constexpr int remembered_name_length = 40;
inline constexpr int reply_length = 60;

// Lives for the whole run; shared by both calls.
struct DialogueState {
  char remembered_name[remembered_name_length];
  int32_t extension_position = 1;
};

// Resets the dialogue's state, and the opening's, for a new run.
void start_dialogue();
// The remembered name and the extension position as the last call left them.
const DialogueState &dialogue_state();

// Shows the default, reads the reply from the console, completes it and connects `unit` to the
// structure file for reading; remembers its base name. Ends the run if it cannot be connected.
void ask_input_file(int unit, const char *extension, int extension_length, int form);
// Connects `unit` to the remembered base name with `extension` (open-or-create) and announces
// it on the console. Ends the run if it cannot be connected.
void open_output_file(int unit, const char *extension, int extension_length, int form);

} // namespace rux
