// The importer's messages: every refusal and warning text in one table, and the one way a block
// is refused.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace cif2rux {

// One line of standard error about a block: the line of the CIF when known (0 otherwise) and
// what is said.
struct Note {
  int line = 0;
  std::string text;
};

enum class Message {
  // The file as a whole.
  cif_2_file,
  nul_byte,
  no_structure_block,
  // The block as a whole.
  block_without_sites,
  tag_without_value,
  tag_twice,
  no_cell_item,
  value_is_null,
  value_not_a_number,
  // The operation list, the Hall and the H-M symbol.
  operation_is_null,
  operation_long_number,
  operation_not_a_number,
  operation_decimal_not_fraction,
  operation_unreadable,
  operation_rounded,
  operation_rotation_range,
  operation_twice,
  operation_list_empty,
  hall_screw_without_axis,
  hall_unreadable,
  hm_unknown,
  hm_two_readings,
  hm_axes_not_rhombohedral,
  hm_axes_rhombohedral,
  hm_two_origins,
  hm_origin_taken,
  number_not_a_group,
  number_settings,
  number_standard_setting,
  symbol_not_the_operations,
  no_symmetry,
  // The group.
  group_rotation_range,
  group_without_identity,
  group_not_symmetry,
  group_no_lattice,
  group_no_lattice_reverse_r,
  group_not_closed,
  group_centring_not_kept,
  list_without_centring,
  lattice_mismatch,
  // The sites.
  sites_outside_loop,
  no_coordinates,
  site_loop_without,
  site_loop_empty,
  label_cut,
  partial_occupancy,
  disorder_without_occupancy,
  too_many_sites,
  same_target_name,
  // The structure file.
  cell_too_wide,
  operation_too_wide,
  lines_not_the_group,
  site_value_too_wide,
  cell_asterisks,
  site_value_asterisks,
  // The file in the output folder.
  cannot_make_file,
  cannot_write_file,
  file_kept,
  // The target file (-t).
  conversion_failed,
  conversion_failed_said,
};

// The text of `m` with its "{}" filled by `args` in order.
std::string message_text(Message m, std::initializer_list<std::string_view> args = {});

// A note of `m` at `line`.
Note note(int line, Message m, std::initializer_list<std::string_view> args = {});

// Thrown by refuse; the importer catches it for the block it reads and refuses that block only.
struct Refusal {
  Note note;
};

// Ends the reading, reduction or writing of the current block with the reason `m` at `line`.
[[noreturn]] void refuse(int line, Message m, std::initializer_list<std::string_view> args = {});

} // namespace cif2rux
