// The file dialogue: the prompt with its default, the completion of the reply, the remembered base
// name, and the target name built from it.
#include "dialogue/file_dialogue.h"

#include "dialogue/dialogue_run.h"
#include "dialogue/opening.h"
#include "records/format.h"
#include "records/record_io.h"

#include <cstring>

namespace rux {

namespace {

// 1-based position of the first `c` in text[0..length), 0 when it does not occur.
int first_position(const char *text, int length, char c) {
  for (int i = 0; i < length; ++i)
    if (text[i] == c) return i + 1;
  return 0;
}

int last_position(const char *text, int length, char c) {
  int found = 0;
  for (int i = 0; i < length; ++i)
    if (text[i] == c) found = i + 1;
  return found;
}

// Fixed-length assignment to the stretch of `field` from position `from` to its end: copied from
// the left, cut where it does not fit, the rest blank.
void assign_stretch(char *field, int field_length, int from, const char *source,
                    int source_length) {
  const int room = field_length - from + 1;
  const int n = source_length < room ? source_length : room;
  std::memmove(field + from - 1, source, static_cast<size_t>(n));
  std::memset(field + from - 1 + n, ' ', static_cast<size_t>(room - n));
}

// The position at which an extension of `extension_length` characters goes. A base name that fills
// all 40 places with neither "." nor blank leaves no such position; the extension then takes the
// field's last places, so the name keeps what fits of the base name and differs from the
// structure file's own (which has no "." in those places).
int extension_place(int extension_length) {
  const int p = dialogue_run().dialogue.extension_position;
  if (p >= 1 && p <= remembered_name_length) return p;
  const int tail = remembered_name_length - extension_length + 1;
  return tail < 1 ? 1 : tail;
}

void place_extension(const char *extension, int extension_length) {
  assign_stretch(dialogue_run().dialogue.remembered_name, remembered_name_length,
                 extension_place(extension_length), extension, extension_length);
}

} // namespace

void start_dialogue() {
  DialogueState &state = dialogue_run().dialogue;
  std::memset(state.remembered_name, ' ', sizeof state.remembered_name);
  state.extension_position = 1;
  start_opening();
}

const DialogueState &dialogue_state() { return dialogue_run().dialogue; }

void ask_input_file(int unit, const char *extension, int extension_length, int form) {
  DialogueState &state = dialogue_run().dialogue;
  place_extension(extension, extension_length);
  int shown = first_position(state.remembered_name, remembered_name_length, ' ') - 1;
  if (shown < 0) shown = remembered_name_length;
  write_record(6, formats::input_prompt, {chars(state.remembered_name, shown)});

  char reply[reply_length];
  read_record(5, formats::reply, {chars(reply, reply_length)});
  // A "." anywhere, even in a directory part, means the user chose the extension. A reply of 60
  // characters without "." or blank has no place for the default and is used as typed.
  if (first_position(reply, reply_length, '.') == 0) {
    const int p = first_position(reply, reply_length, ' ');
    if (p != 0)
      assign_stretch(reply, reply_length, p, state.remembered_name, remembered_name_length);
  }
  open_unit(unit, reply, reply_length, OpenStatus::existing, OpenAccess::read, form == 0);
  connected_name(unit, reply, reply_length);

  // Only the first structure file gives the base name; later calls keep it as their default.
  if (state.extension_position > 1) return;
  assign_stretch(state.remembered_name, remembered_name_length, 1, reply, remembered_name_length);
  const int q = last_position(reply, reply_length, '\\');
  if (q != 0)
    assign_stretch(state.remembered_name, remembered_name_length, 1, reply + q, reply_length - q);
  const int dot = first_position(state.remembered_name, remembered_name_length, '.');
  state.extension_position =
      dot != 0 ? dot : first_position(state.remembered_name, remembered_name_length, ' ');
}

void open_output_file(int unit, const char *extension, int extension_length, int form) {
  DialogueState &state = dialogue_run().dialogue;
  place_extension(extension, extension_length);
  open_unit(unit, state.remembered_name, remembered_name_length, OpenStatus::open_or_create,
            OpenAccess::not_given, form == 0);
  write_record(6, formats::output_announcement,
               {chars(state.remembered_name, remembered_name_length)});
}

} // namespace rux
