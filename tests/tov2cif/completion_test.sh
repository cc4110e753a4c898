#!/usr/bin/env bash
# The bash completions of cif2rux and tov2cif (tools/completion/), sourced into a plain bash as
# bash-completion loads them: options, an option's value, and the files each program reads.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cifs"
touch "$work/a.cif" "$work/b.CIF.gz" "$work/notes.txt" "$work/Q.TOV" "$work/r.tov"
cd "$work"

failures=0
# expect 'EXPECTED...' WORD...: completing the last WORD (the program's name first) offers
# EXPECTED, sorted.
expect() {
  local want=$1 got
  shift
  got=$(bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    $(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' _ "$root/tools/completion/$1" "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': '$got', expected '$want'" >&2
    failures=$((failures + 1))
  fi
}
expect '--origin-choice --output' cif2rux --o
expect '--force --help --jobs --no-clobber --origin-choice --output --quiet --tov --version -V -f -h -j -n -o -q -t' cif2rux -
expect '1 2 4 8' cif2rux -j ''
expect '1 2' cif2rux --origin-choice ''
expect 'cifs' cif2rux -o ''
expect 'a.cif b.CIF.gz cifs' cif2rux ''
expect '--show' tov2cif --s
expect 'Q.TOV cifs r.tov' tov2cif ''
expect 'Q.TOV a.cif b.CIF.gz cifs notes.txt r.tov' tov2cif -o ''
expect 'Q.TOV' tov2cif -s Q
[ "$failures" -eq 0 ] || exit 1
echo "completion: cif2rux's and tov2cif's options, values and files"
