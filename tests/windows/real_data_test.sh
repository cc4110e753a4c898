#!/usr/bin/env bash
# The real CIFs through the Windows cif2rux under wine and through the Linux one: cif2rux -t
# over the same folder gives the same lines on standard output and standard error, the same exit
# status and the same files, byte for byte.
# usage: real_data_test.sh EMULATOR CIF2RUX.EXE LINUX_CIF2RUX CIF_FOLDER
# (exit status 77, a skip, where the Linux program has not been built)
set -euo pipefail
emulator=$1
windows_program=$2
linux_program=$3
cifs=$4
if [ ! -x "$linux_program" ]; then
  echo "no Linux cif2rux at $linux_program: build the default preset first" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for system in linux windows; do
  mkdir -p "$work/$system/rux"
  cp -r "$cifs" "$work/$system/crystals"
  status=0
  if [ $system = linux ]; then
    (cd "$work/$system" && "$linux_program" -t -o rux crystals >out 2>err) || status=$?
  else
    (cd "$work/$system" && "$emulator" "$windows_program" -t -o rux crystals >out 2>err) ||
      status=$?
  fi
  echo "$status" >"$work/$system/status"
done
for what in status out err; do
  cmp -s "$work/linux/$what" "$work/windows/$what" || {
    echo "the programs' $what differ:" >&2
    diff "$work/linux/$what" "$work/windows/$what" | head -20 >&2
    fail=1
  }
done
diff -r "$work/linux/rux" "$work/windows/rux" >&2 || fail=1
files=$(find "$work/windows/rux" -type f | wc -l)
echo "$(grep -c . "$work/windows/out") lines, $files files, status $(cat "$work/windows/status"): the same"
exit $fail
