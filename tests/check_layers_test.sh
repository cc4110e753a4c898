#!/usr/bin/env bash
# tools/check-layers: passes on the sources as they are, and fails on a copy of them for each
# include across the layers, naming the file: one planted include per rule and per kind of file
# (the numeric fields, the record layer's files, its private headers, the headers of its face,
# the platform layer, the importer and its faces, the reader, the CIF writing, what the programs
# share, the two programs, the Python module, the fuzz checks of the importer and the writing,
# the WebAssembly binding);
# the file layouts may include the conversion, and each layer the faces beneath it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/tools/check-layers" "$root" >/dev/null || { echo "the sources fail the check" >&2; exit 1; }

# check_one DIR OUTCOME FILE INCLUDE: a copy of src/, fuzz/ and web/src/ in DIR with INCLUDE
# added to FILE (under src/, or fuzz/... or web/... as it stands) passes or fails; INCLUDE is
# quoted unless it is <spelled so>.
check_one() {
  local dir=$1 outcome=$2 file=$3 include=$4
  mkdir -p "$dir/web"
  cp -r "$root/src" "$dir/src"
  cp -r "$root/fuzz" "$dir/fuzz"
  cp -r "$root/web/src" "$dir/web/src"
  case $file in
  fuzz/* | web/*) ;;
  *) file=src/$file ;;
  esac
  case $include in
  "<"*) echo "#include $include" >>"$dir/$file" ;;
  *) echo "#include \"$include\"" >>"$dir/$file" ;;
  esac
  if "$root/tools/check-layers" "$dir" >/dev/null 2>"$dir/err"; then
    [ "$outcome" = pass ] || { echo "not refused: $include in $file" >&2; exit 1; }
  else
    [ "$outcome" = fail ] || { echo "refused: $include in $file" >&2; cat "$dir/err" >&2; exit 1; }
    grep -q "^$file:" "$dir/err" || { echo "the fault does not name $file" >&2; exit 1; }
  fi
  rm -rf "$dir"
}

# expect OUTCOME FILE INCLUDE: check_one in a folder of its own, as many at once as there are
# processors (each check forks a few hundred times).
at_once=$(nproc 2>/dev/null || echo 4)
running=0 cases=0 failed=0
expect() {
  if [ "$running" -ge "$at_once" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  cases=$((cases + 1))
  check_one "$work/$cases" "$@" &
  running=$((running + 1))
}

expect fail records/format.cpp dialogue/opening.h
expect fail records/record_io.h conversion/driver.h
expect fail records/record_plans.h records/structure_file.h
expect fail records/unit_buffers.cpp records/target_file.h
expect fail records/unit_table.cpp dialogue/file_dialogue.h
expect fail records/run_end.h conversion/driver.h
expect fail records/record_statements.cpp conversion/atoms.h
expect fail records/numeric/numeric_field_reading.cpp records/record_io.h
expect fail records/numeric/compiled_fields.h records/text_helpers.h
expect fail records/numeric/numeric_fields.h records/error_table.h
expect fail records/numeric/big_number.h platform/platform.h
expect fail records/numeric/decimal_to_binary.cpp conversion/driver.h
expect fail conversion/centring.cpp records/record_layer.h
expect fail dialogue/opening.cpp records/unit_buffers.h
expect fail records/record_plans.h records/record_io.h
expect fail records/record_statements.h records/record_io.h
expect fail platform/linux/platform.cpp records/record_io.h
expect fail platform/signals.h conversion/driver.h
expect fail target_reading/target_reader.h conversion/conversion.h
expect fail target_reading/target_reader.cpp conversion/driver.h
expect fail target_reading/target_reader.cpp records/target_file.h
expect fail cif_writing/cif_writing.cpp cif2rux/importer.h
expect fail tov2cif/run.cpp records/record_io.h
expect fail cif_writing/messages.h conversion/driver.h
expect fail python/module.cpp cif2rux/importer.h
expect fail python/module.cpp conversion/driver.h
expect fail python/module.cpp tov2cif/run.h
expect pass python/module.cpp cif_import/cif_import.h
expect fail web/src/bindings.cpp cif2rux/importer.h
expect fail web/src/bindings.cpp tov2cif/run.h
expect pass web/src/bindings.cpp cif_import/run_lines.h
expect pass web/src/bindings.cpp cif_import/target_making.h
expect pass web/src/bindings.cpp target_reading/target_listing.h
expect fail web/src/bindings.cpp cif_import/messages.h
expect fail web/src/bindings.cpp cif2rux/kept_files.h
expect fail cif_import/target_making.h '<gemmi/cif.hpp>'
expect fail target_reading/target_listing.cpp cif_writing/cif_writing.h
expect pass target_reading/target_reader.cpp conversion/conversion.h
expect pass tov2cif/output_file.h conversion/conversion.h
expect pass tov2cif/run.h target_reading/target_reader.h
expect pass cif_writing/messages.cpp cif_import/symmetry_reduction.h
expect fail platform/signals.h '<signal.h>'
expect fail platform/platform.h '<sys/types.h>'
expect fail cif_import/cif_reading.cpp cif2rux/importer.h
expect fail cif_import/rux_writing.cpp platform/platform.h
expect fail cif_import/cif_items.cpp '<unistd.h>'
expect fail cif_import/cif_import.h cif_import/file_reading.h
expect fail cif_import/run_lines.h '<gemmi/cif.hpp>'
expect fail cif_import/cif_reading.cpp '<gemmi/gz.hpp>'
expect fail cif_writing/cif_writing.cpp cif_import/cif_reading.h
expect fail cif_writing/cif_writing.cpp platform/platform.h
expect fail program_support/options.h conversion/conversion.h
expect fail program_support/message_template.h platform/platform.h
expect fail program_support/whole_files.cpp '<unistd.h>'
expect fail cif2rux/batch.cpp cif_import/cif_reading.h
expect fail cif2rux/batch.cpp tov2cif/run.h
expect fail cif2rux/main.cpp '<unistd.h>'
expect fail tov2cif/run.cpp cif2rux/importer.h
expect fail tov2cif/run.cpp cif_import/symmetry_reduction.h
expect fail tov2cif/output_file.cpp '<sys/stat.h>'
expect fail python/module.cpp cif_import/cif_reading.h
expect fail python/module.cpp cif2rux/run_report.h
expect fail python/module.cpp platform/platform.h
expect fail fuzz/cif_import_reading.cpp cif2rux/importer.h
expect fail fuzz/target_reading.cpp tov2cif/run.h
expect pass cif_import/cif_reading.cpp conversion/conversion.h
expect pass cif_import/symmetry_reading.cpp program_support/message_template.h
expect pass cif_import/file_reading.cpp '<gemmi/gz.hpp>'
expect pass cif_import/file_reading.cpp platform/platform.h
expect fail cif_import/file_reading.cpp platform/signals.h
expect pass cif_writing/cif_writing.cpp cif_import/symmetry_reduction.h
expect pass program_support/whole_files.cpp platform/platform.h
expect pass cif2rux/batch.cpp cif_import/run_lines.h
expect pass cif2rux/main.cpp platform/signals.h
expect pass tov2cif/run.cpp program_support/options.h
expect pass python/module.cpp cif_import/run_lines.h
expect pass python/module.cpp program_support/message_template.h
expect fail python/module.cpp program_support/options.h
expect pass fuzz/cif_import_reading.cpp cif_import/cif_import.h
expect pass records/target_file.cpp conversion/driver.h
expect pass records/structure_file.cpp conversion/section_search.h
expect pass platform/linux/signals.cpp platform/platform.h
expect pass conversion/atoms.cpp records/record_plans.h
expect pass records/numeric/numeric_field_editing.cpp records/numeric/big_number.h
expect pass records/error_table.h records/numeric/numeric_fields.h
expect pass records/run_end.cpp records/record_layer.h
expect pass records/unit_table.cpp records/unit_buffers.h
expect pass records/record_layer.h records/record_io.h
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" = 0 ] || exit 1
echo "check-layers: the sources pass, every include across the layers is refused"
