#!/usr/bin/env bash
# Installs into a temporary prefix and checks tov2cif's part: the program, its man page (which
# renders without warnings and lists every message of tov2cif's table), the bash completions
# of cif2rux and tov2cif where bash-completion looks, and that the installed tov2cif writes the
# example target's CIF.
# usage: tests/tov2cif/install_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

program="$work/prefix/bin/tov2cif"
page="$work/prefix/share/man/man1/tov2cif.1"
completions="$work/prefix/share/bash-completion/completions"
for f in "$program" "$page" "$completions/cif2rux" "$completions/tov2cif"; do
  [ -e "$f" ] || { echo "not installed: $f" >&2; exit 1; }
done
[ -x "$program" ] || { echo "not a program: $program" >&2; exit 1; }

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
warnings+=$(groff -man -t -ww -z "$page" 2>&1 || true)
if [ -n "$warnings" ]; then
  echo "$page renders with warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi
# Every text of the message table, its "{}" as the page's italic words, is on the page.
rendered=$(MANWIDTH=1000 man -l "$page" 2>/dev/null | col -b | tr -s ' ')
missing=0
while IFS= read -r text; do
  pattern=$(printf '%s' "$text" | sed 's/[][\.*^$/]/\\&/g; s/{}/.*/g')
  if ! grep -q -- "$pattern" <<<"$rendered"; then
    echo "the man page does not list: $text" >&2
    missing=1
  fi
done < <(perl -0777 -ne 'while (/\{Message::\w+,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}/g) {
    my $t = $1; my $text = ""; $text .= $1 while $t =~ /"((?:[^"\\]|\\.)*)"/g; print "$text\n" }' \
  "$root/src/cif_writing/messages.h")
[ "$missing" -eq 0 ] || exit 1

cp "$root/examples/QUARZ.TOV.expected" "$work/QUARZ.TOV"
(cd "$work" && "$program" QUARZ.TOV >QUARZ.cif)
cmp -s "$work/QUARZ.cif" "$root/tests/tov2cif/cases/quarz/stdout" ||
  { echo "the installed tov2cif does not write the example's CIF" >&2; exit 1; }
"$program" --version | grep -q '^tov2cif 1\.0 (gemmi ' || { echo "no version line" >&2; exit 1; }
echo "install: tov2cif, its man page and the completions in place; the page renders cleanly"
