// The importer's messages: every refusal and warning text in one table, and the one way a block
// is refused.
#pragma once

#include "program_support/message_template.h"
#include <cstddef>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace cif2rux {

// One line of standard error about a block: the line of the input when known (0 otherwise) and what
// is said.
using rux::program_support::Note;

// Keeps the wording of the importer's messages apart from the code that finds their cause. An
// enumerator names a message, and the row at the same position in message_rows holds its template,
// whose "{}" places are filled from left to right. A message known when compiled goes through the
// function templates, which check the number of values; one picked at run time, such as the fault
// that read_operation returns, goes through the overloads taking a list. note pairs the text with
// an input line, and refuse throws that pair. A new enumerator needs its row at the same position
// in the table.
enum class Message {
  // The file as a whole.
  cif_2_file,
  nul_byte,
  non_ascii_byte,
  no_structure_block,
  // The figure is written out in the template, so a change of largest_cif does not reach it. The
  // place follows "MiB" without a space: words put there bring their own, and an empty value
  // leaves "256 MiB, the most".
  file_too_large,
  no_cif_in_folder,
  // The block as a whole.
  block_without_sites,
  tag_without_value,
  tag_twice,
  // In this message and the next two, the first place has to supply the verb as well as the count,
  // such as "2 items appear", because the template goes straight on with "more than once".
  items_repeated_unused,
  items_repeated_title,
  items_repeated_same,
  control_byte,
  no_cell_item,
  // The CIF nulls are '?' (unknown) and '.' (not applicable); the second place shows which one was
  // found. This is not tag_without_value, where nothing follows the tag.
  value_is_null,
  value_not_a_number,
  cell_edge_no_cell,
  cell_angle_no_cell,
  // The expression is the square of the cell's volume divided by (abc)^2, so it must be positive.
  // Three angles of 90 degrees give 1; three of 120 give 1 - 0.75 - 0.25 = 0, a flat cell, though
  // each angle passes on its own.
  cell_volume_no_cell,
  // The operation list, the Hall and the H-M symbol.
  operation_is_null,
  // read_operation counts only the digits before a point, leading zeros included: 12345 is
  // refused, 0.33333 is not. It sets no detail for this fault, and the template has no place for
  // one.
  operation_long_number,
  // The last place takes the text up to and including the second point: "0.5." for 0.5.1.
  operation_not_a_number,
  // 0.25 is exactly 6/24 and 0.333 is 8/24 rounded, so both are read. 0.33 is refused: two
  // decimals must be exact, as they are too coarse to tell neighbouring 24ths apart.
  operation_decimal_not_fraction,
  // The last place takes the text of gemmi's exception, in which read_operation has put the CIF's
  // own wording back where its decimals had been rewritten as 24ths.
  operation_unreadable,
  // Concerns only decimals that are not exact: read_operation keeps 0.667 together with 2/3, but
  // nothing for 0.5. It drops what it kept when gemmi then refuses the operation.
  operation_rounded,
  operation_rotation_range,
  operation_twice,
  operation_list_empty,
  // The line numbers belong to the tags as the template orders them,
  // _space_group_symop_operation_xyz first, whichever list comes first in the file.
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
  // The obverse setting of R has the centrings (2/3,1/3,1/3) and (1/3,2/3,2/3); the reverse has
  // (1/3,2/3,1/3) and (2/3,1/3,2/3). The added words tell the user why a list that looks like R is
  // not taken as one.
  group_no_lattice_reverse_r,
  // The second operation named acts first. A list with -y,x,z but without -x,-y,z fails this way,
  // as the fourfold rotation applied twice gives the twofold one.
  group_not_closed,
  group_centring_not_kept,
  list_without_centring,
  // The lattice of the operations comes first and that of the symbol second; both are text, so
  // values given in the wrong order still compile.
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
  // Labels that differ within eight characters can agree in four: C101A and C101B are both C101.
  // The first place carries the verb, as in "1 site shares".
  same_target_name,
  // The structure file.
  cell_too_wide,
  operation_too_wide,
  lines_not_the_group,
  // Eight columns with five decimals reach from -9.99999 to 99.99999, since a minus sign costs one
  // digit.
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
  // For a conversion that left some text: an empty last value would end the line in a bare colon,
  // which conversion_failed avoids.
  conversion_failed_said,
};

// The template of each message, one row each in the order of the enumeration.
inline constexpr rux::program_support::MessageRow<Message> message_rows[] = {
    {Message::cif_2_file, "{} (a CIF 2.0 file: only CIF 1.1 is read)"},
    {Message::nul_byte, "{} (the file holds a NUL byte)"},
    {Message::non_ascii_byte,
     "{} (column {} holds the byte {}, outside ASCII, which CIF 1.1 allows only in quoted "
     "values and text fields)"},
    {Message::no_structure_block, "no data block holds atom sites: the file is passed over"},
    {Message::file_too_large,
     "cannot read: larger than 256 MiB{}, the most that cif2rux reads of one file"},
    {Message::no_cif_in_folder, "no file ending in .cif or .cif.gz in the folder"},
    {Message::block_without_sites, "no atom sites (no _atom_site_ loop): the block is passed over"},
    {Message::tag_without_value, "{} has no value"},
    {Message::tag_twice, "tag {} appears twice, with different values"},
    {Message::items_repeated_unused,
     "{} more than once, which the structure file does not take: {}"},
    {Message::items_repeated_title, "{} more than once; the first value of each is taken: {}"},
    {Message::items_repeated_same, "{} more than once with the same value, taken once: {}"},
    {Message::control_byte, "{} holds the control byte {}, which CIF text does not allow"},
    {Message::no_cell_item, "no {}"},
    {Message::value_is_null, "{} is '{}'"},
    {Message::value_not_a_number, "{} is not a number: '{}'"},
    {Message::cell_edge_no_cell, "cell {} is {}: no cell has an edge below 0.0001"},
    {Message::cell_angle_no_cell,
     "cell {} is {}: no cell has an angle that is not strictly between 0 and 180 degrees"},
    {Message::cell_volume_no_cell,
     "the cell angles {}, {} and {} make no cell: 1 - cos^2 alpha - cos^2 beta - cos^2 gamma + "
     "2 cos alpha cos beta cos gamma is {}, not above 1e-6"},
    {Message::operation_is_null, "operation {} is '{}'"},
    {Message::operation_long_number,
     "operation {} '{}' cannot be read: a number of more than four digits"},
    {Message::operation_not_a_number, "operation {} '{}' cannot be read: '{}' is not a number"},
    {Message::operation_decimal_not_fraction,
     "operation {} '{}' cannot be read: the decimal {} is not a multiple of 1/24, exactly or "
     "rounded to three or more decimals"},
    {Message::operation_unreadable, "operation {} '{}' cannot be read: {}"},
    {Message::operation_rounded, "{} rounded decimals, taken as fractions: {}"},
    {Message::operation_rotation_range,
     "operation {} '{}' has a rotation element that is not an integer from -9 to 9"},
    {Message::operation_twice, "{} listed again and taken once: {}"},
    {Message::operation_list_empty, "the operation list {} is empty"},
    {Message::two_operation_lists,
     "the operation lists _space_group_symop_operation_xyz (line {}) and "
     "_symmetry_equiv_pos_as_xyz (line {}) differ"},
    {Message::hall_screw_without_axis,
     "Hall symbol '{}' cannot be read: a screw subscript with no axis to lie along"},
    {Message::hall_unreadable, "Hall symbol '{}' cannot be read: {}"},
    {Message::hm_unknown, "H-M symbol '{}' is not known"},
    {Message::hm_two_readings, "H-M symbol '{}' can be read as '{}' or as '{}', and is not taken"},
    {Message::hm_axes_not_rhombohedral, "H-M symbol '{}' says rhombohedral axes, but the cell is "
                                        "not rhombohedral (a = b = c, alpha = beta = gamma)"},
    {Message::hm_axes_rhombohedral, "H-M symbol '{}' says hexagonal axes, but the cell is "
                                    "rhombohedral (a = b = c, alpha = beta = gamma)"},
    {Message::hm_two_origins,
     "H-M symbol '{}' has two origin choices and the block has no operation list or Hall "
     "symbol to say which (--origin-choice 1 or 2 takes one)"},
    {Message::hm_origin_taken,
     "H-M symbol '{}' has two origin choices: origin choice {} is taken (--origin-choice)"},
    {Message::number_not_a_group, "space-group number '{}' is not a number from 1 to 230"},
    {Message::number_settings,
     "space-group number {} is all the block says of its symmetry, and it has {} settings ({}): "
     "an operation list or a symbol must say which"},
    {Message::number_standard_setting,
     "space-group number {} is all the block says of its symmetry: its standard setting '{}' is "
     "taken"},
    {Message::symbol_not_the_operations,
     "the operations are not those of the H-M symbol '{}': the SG NAME line carries {}"},
    {Message::no_symmetry, "no symmetry: no operation list, Hall symbol or H-M symbol"},
    {Message::group_rotation_range,
     "operation '{}' has a rotation element that is not an integer from -9 to 9"},
    {Message::group_without_identity, "the operations do not hold x,y,z"},
    {Message::group_not_symmetry, "operation '{}' is not a symmetry operation"},
    {Message::group_no_lattice, "the centring translations {} are those of no lattice letter"},
    {Message::group_no_lattice_reverse_r,
     "the centring translations {} are those of no lattice letter (the reverse setting of R)"},
    {Message::group_not_closed,
     "the operations do not form a group: '{}' after '{}' gives '{}', not listed"},
    {Message::group_centring_not_kept, "the rotation of '{}' does not keep the centring"},
    {Message::list_without_centring,
     "the operations have no centring translation, but the space-group symbol says {} (a list "
     "without its centring operations?)"},
    {Message::lattice_mismatch, "the operations give lattice {}, the space-group symbol says {}"},
    {Message::sites_outside_loop, "atom sites outside a loop are not read"},
    {Message::no_coordinates, "no fractional coordinates (_atom_site_fract_x, _y, _z)"},
    {Message::site_loop_without, "the site loop has no {}"},
    {Message::site_loop_empty, "the site loop has no sites"},
    {Message::label_cut, "{} longer than eight characters and cut: {}"},
    {Message::partial_occupancy, "{} of {} sites have partial occupancy, which the "
                                 "structure file does not keep: {}"},
    {Message::disorder_without_occupancy,
     "{} sites of disorder groups or assemblies have no partial occupancy and are written as "
     "whole atoms: {}"},
    {Message::too_many_sites,
     "{} sites, more than the {} atoms that the target file's header can count"},
    {Message::same_target_name,
     "{} their first four characters with another site in the target file: {}"},
    {Message::cell_too_wide, "cell {} does not fit ten columns with four decimals"},
    {Message::operation_too_wide, "operation '{}' does not fit a symmetry line"},
    {Message::lines_not_the_group,
     "the symmetry lines would not give back the CIF's {} operations"},
    {Message::site_value_too_wide, "site {}: {} does not fit eight columns with five decimals"},
    {Message::cell_asterisks, "cell {} ({}) would be asterisks in the target file"},
    {Message::site_value_asterisks, "site {}: {} ({}) would be asterisks in the target file"},
    {Message::cannot_make_file, "cannot make a file in {}: {}"},
    {Message::cannot_write_file, "cannot write {}: {}"},
    {Message::file_kept, "{} exists and is kept (-f replaces it)"},
    {Message::file_is_folder,
     "{} is a folder and is kept: the structure file cannot take its name"},
    {Message::target_is_folder, "{} is a folder and is kept: the target file cannot take its name"},
    {Message::file_kept_differs,
     "{} is kept, but differs from what {} block {} gives; -f replaces it"},
    {Message::target_kept_differs, "{} is kept, but differs from what {} gives; -f replaces it"},
    {Message::conversion_failed, "{}: the conversion ended with status {}"},
    {Message::conversion_failed_said, "{}: the conversion ended with status {}: {}"},
};
// Stops the build when rows are out of step with the enumeration, where a message could otherwise
// appear with the text of its neighbour.
static_assert(rux::program_support::rows_in_order(message_rows), "rows in the enumeration's order");

// The text of `m` with its "{}" filled by `args` in order, for a message chosen at run time.
std::string message_text(Message m, std::initializer_list<std::string_view> args = {});

// The same for a message named when compiled, with as many values as its template has places
// (checked then).
template <Message m, class... Values> std::string message_text(const Values &...values) {
  // The message is a template argument, so its places can be counted while compiling; the overload
  // above gets it as an ordinary argument and cannot do that.
  return rux::program_support::checked_text<message_rows, m>(values...);
}

// "1 site shares" or "3 sites share": `n` and the words for one or for more.
std::string counted_words(size_t n, std::string_view one, std::string_view more);

// The first three of `names` joined by ", ", and ", ..." when there are more: how a warning
// names what it is about.
std::string first_names(const std::vector<std::string> &names);

// A note of `m` at `line`.
Note note(int line, Message m, std::initializer_list<std::string_view> args = {});
// The line is not one of the values: a template with two places takes two values after it, and 0
// stands for an unknown line.
template <Message m, class... Values> Note note(int line, const Values &...values) {
  return {line, message_text<m>(values...)};
}

// Thrown by refuse; the importer catches it for the block it reads and refuses that block only.
using rux::program_support::Refusal;

// Ends the reading, reduction or writing of the current block with the reason `m` at `line`.
[[noreturn]] void refuse(int line, Message m, std::initializer_list<std::string_view> args = {});
// The text is complete before the throw, so the values may be locals of the caller that unwinding
// destroys. Nothing after a call runs, and a caller that returns a value needs no return statement
// there.
template <Message m, class... Values> [[noreturn]] void refuse(int line, const Values &...values) {
  throw Refusal{note<m>(line, values...)};
}

} // namespace cif2rux
