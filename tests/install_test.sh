#!/usr/bin/env bash
# Installs into a temporary prefix and checks that the program and its man page are in place,
# that the program is linked statically as configured, that the man page renders without
# warnings and that the installed program converts the example.
# usage: tests/install_test.sh [BUILD_DIR]   (default: a fresh build in a temporary directory)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=${1:-$work/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUX_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target rux2tov >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null

program="$work/prefix/bin/rux2tov"
page="$work/prefix/share/man/man1/rux2tov.1"
[ -x "$program" ] || { echo "not installed: $program" >&2; exit 1; }
[ -f "$page" ] || { echo "not installed: $page" >&2; exit 1; }

# Installed as built: statically unless the build asked for a dynamic program (RUX_STATIC=OFF)
# or has sanitizers, so that it starts without the dynamic loader.
cache="$build/CMakeCache.txt"
if grep -q '^RUX_STATIC:BOOL=ON$' "$cache" && ! grep -q '^RUX_SANITIZE:STRING=.' "$cache" &&
  readelf -l "$program" | grep -q 'INTERP'; then
  echo "the installed program is linked dynamically: $program" >&2
  exit 1
fi

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
warnings+=$(groff -man -t -ww -z "$page" 2>&1 || true)
if [ -n "$warnings" ]; then
  echo "the man page renders with warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi
MANWIDTH=80 man -l "$page" | grep -Eq 'rux2tov +- +convert a crystal-structure file' ||
  { echo "the man page does not render its NAME line" >&2; exit 1; }

mkdir "$work/run"
cp "$root/examples/QUARZ.RUX" "$work/run/"
(cd "$work/run" && printf 'QUARZ\n' | "$program" >/dev/null)
cmp -s "$work/run/QUARZ.TOV" "$root/examples/QUARZ.TOV.expected" ||
  { echo "the installed program does not convert the example" >&2; exit 1; }
echo "install: $program and $page in place; the man page renders without warnings"
