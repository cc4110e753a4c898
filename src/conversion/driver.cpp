// The conversion driver: the stage table walked once per run, and the run's entry.
#include "conversion/driver.h"

#include "conversion/atoms.h"
#include "conversion/centring.h"
#include "dialogue/file_dialogue.h"
#include "dialogue/opening.h"
#include "platform/signals.h"
#include "records/record_io.h"
#include "records/structure_file.h"
#include "records/target_file.h"

#include <cstring>

namespace rux {

// The downcast is valid only while the running run is a Run, as RunScope guarantees by registering
// one.
ConversionState &conversion_state() { return static_cast<Run &>(dialogue_run()).state; }

// Order matters: stages take no arguments and pass data on only through the run object and its
// connected units.
const Stage stages[] = {
    {"file dialogue",
     [] {
       ask_input_file(1, ".RUX", 4, 0);
       // Relies on the base name and extension position left by the call above: a reply of
       // DATA.RUX gives position 5, so .TOV written there makes DATA.TOV.
       open_output_file(2, ".TOV", 4, 0);
     }},
    {"scratch files", [] { open_scratch_units(); }},
    {"title", [] { read_title_section(); }},
    {"cell", [] { read_cell_section(); }},
    {"space group",
     [] {
       read_space_group_section();
       // Needs the section read first: the working set starts with a zero mark, which matches no
       // row and would stop the run.
       decode_centre_mark(conversion_state().centre_mark);
       decode_lattice_letter(conversion_state().lattice_letter);
     }},
    {"symmetry", [] { read_symmetry_section(); }},
    {"atoms",
     [] {
       collect_atoms();
       check_atom_balance();
       rewind_atom_scratch();
     }},
    {"header and cell records",
     [] {
       write_header_record();
       write_cell_record();
     }},
    {"atom records", [] { write_atom_records(); }},
    {"centring and symmetry records",
     [] {
       write_centring_records();
       write_symmetry_records();
     }},
    {"end", [] { stop_run(); }},
};

const int stage_count = sizeof(stages) / sizeof(stages[0]);

// The previous layer is saved before start_record_layer replaces it; start_dialogue comes last
// because it finds its state through the newly running run.
RunScope::RunScope(Run &run, const RunSetup &setup) : before_(running_record_layer()) {
  run.state = ConversionState{};
  std::memset(run.state.title, ' ', sizeof run.state.title);
  // Passed as DialogueRun because dialogue_run() casts the stored pointer back to exactly that
  // type.
  start_record_layer(run.records, setup, static_cast<DialogueRun *>(&run));
  start_dialogue();
}

RunScope::~RunScope() { resume_record_layer(before_); }

// A run ends by a thrown RunEnded, whose status becomes the result; the scope then restores the
// earlier run.
int run_conversion(Run &run, const RunSetup &setup) {
  const RunScope scope(run, setup);
  try {
    for (int i = 0; i < stage_count; ++i) stages[i].run();
    stop_run(); // the last stage stops; this only guards a table without it
  } catch (const RunEnded &end) { return end.status; }
}

int run_conversion(const RunSetup &setup) {
  Run run;
  return run_conversion(run, setup);
}

int run_program(int argc, char **argv) {
  platform::keep_standard_handles();
  platform::install_signal_cleanup();
  RunSetup setup;
  setup.argc = argc;
  setup.argv = platform::utf8_arguments(setup.argc, argv);
  setup.exit_process = true;
  Run run;
  return run_conversion(run, setup);
}

} // namespace rux
