// The importer's messages: every refusal and warning text in one table, and the one way a block
// is refused.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
  non_ascii_byte,
  no_structure_block,
  file_too_large,
  no_cif_in_folder,
  // The block as a whole.
  block_without_sites,
  tag_without_value,
  tag_twice,
  items_repeated_unused,
  items_repeated_title,
  items_repeated_same,
  control_byte,
  no_cell_item,
  value_is_null,
  value_not_a_number,
  cell_edge_no_cell,
  cell_angle_no_cell,
  cell_volume_no_cell,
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
  two_operation_lists,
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
  file_is_folder,
  target_is_folder,
  file_kept_differs,
  target_kept_differs,
  // The target file (-t).
  conversion_failed,
  conversion_failed_said,
};

// The text of `m` with its "{}" filled by `args` in order.
std::string message_text(Message m, std::initializer_list<std::string_view> args = {});

// "1 site shares" or "3 sites share": `n` and the words for one or for more.
std::string counted_words(size_t n, std::string_view one, std::string_view more);

// The first three of `names` joined by ", ", and ", ..." when there are more: how a warning
// names what it is about.
std::string first_names(const std::vector<std::string> &names);

// A note of `m` at `line`.
Note note(int line, Message m, std::initializer_list<std::string_view> args = {});

// Thrown by refuse; the importer catches it for the block it reads and refuses that block only.
struct Refusal {
  Note note;
};

// Ends the reading, reduction or writing of the current block with the reason `m` at `line`.
[[noreturn]] void refuse(int line, Message m, std::initializer_list<std::string_view> args = {});

} // namespace cif2rux
