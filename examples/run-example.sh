#!/usr/bin/env bash
# Converts the bundled example in a scratch copy of examples/ and shows the dialogue and the
# resulting target file.
set -euo pipefail
program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/QUARZ.RUX "$work"/
cd "$work"
echo "\$ echo QUARZ | rux2tov"
status=0
echo QUARZ | "$program" || status=$?
echo
echo "exit status: $status"
echo "--- QUARZ.TOV"
cat QUARZ.TOV
echo "---"
if cmp -s QUARZ.TOV "$here"/QUARZ.TOV.expected; then
  echo "QUARZ.TOV matches examples/QUARZ.TOV.expected byte for byte."
else
  echo "QUARZ.TOV differs from examples/QUARZ.TOV.expected." >&2
  exit 1
fi
