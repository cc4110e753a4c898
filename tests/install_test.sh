#!/usr/bin/env bash
# Installs into a temporary prefix and checks that both programs and their man pages are in place,
# that rux2tov is linked statically as configured, that the man pages render without warnings,
# that the installed rux2tov converts the example and the installed cif2rux writes the quartz
# fixture's structure file.
# usage: tests/install_test.sh [BUILD_DIR]   (default: a fresh build in a temporary directory)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=${1:-$work/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUX_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target rux2tov cif2rux tov2cif >/dev/null
python_module=false
if grep -q '^RUX_PYTHON:BOOL=ON$' "$build/CMakeCache.txt"; then
  python_module=true
  cmake --build "$build" --target rux2tov_python >/dev/null
fi
cmake --install "$build" --prefix "$work/prefix" >/dev/null

program="$work/prefix/bin/rux2tov"
page="$work/prefix/share/man/man1/rux2tov.1"
importer="$work/prefix/bin/cif2rux"
importer_page="$work/prefix/share/man/man1/cif2rux.1"
for f in "$program" "$importer"; do [ -x "$f" ] || { echo "not installed: $f" >&2; exit 1; }; done
for f in "$page" "$importer_page"; do [ -f "$f" ] || { echo "not installed: $f" >&2; exit 1; }; done

# Installed as built: statically unless the build asked for a dynamic program (RUX_STATIC=OFF)
# or has sanitizers, so that it starts without the dynamic loader.
cache="$build/CMakeCache.txt"
if grep -q '^RUX_STATIC:BOOL=ON$' "$cache" && ! grep -q '^RUX_SANITIZE:STRING=.' "$cache" &&
  readelf -l "$program" | grep -q 'INTERP'; then
  echo "the installed program is linked dynamically: $program" >&2
  exit 1
fi

for p in "$page" "$importer_page"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$p" 2>&1 >/dev/null || true)
  warnings+=$(groff -man -t -ww -z "$p" 2>&1 || true)
  if [ -n "$warnings" ]; then
    echo "$p renders with warnings:" >&2
    echo "$warnings" >&2
    exit 1
  fi
done
MANWIDTH=80 man -l "$page" | grep -Eq 'rux2tov +- +convert a crystal-structure file' ||
  { echo "the man page does not render its NAME line" >&2; exit 1; }
MANWIDTH=80 man -l "$importer_page" | grep -Eq 'cif2rux +- +write structure files' ||
  { echo "the cif2rux man page does not render its NAME line" >&2; exit 1; }

mkdir "$work/run"
cp "$root/examples/QUARZ.RUX" "$work/run/"
(cd "$work/run" && printf 'QUARZ\n' | "$program" >/dev/null)
cmp -s "$work/run/QUARZ.TOV" "$root/examples/QUARZ.TOV.expected" ||
  { echo "the installed program does not convert the example" >&2; exit 1; }
quartz="$root/tests/cif2rux/cases/quartz"
(cd "$work/run" && "$importer" "$quartz/in/quartz.cif" >/dev/null)
cmp -s "$work/run/quartz.RUX" "$quartz/expect/quartz.RUX" ||
  { echo "the installed cif2rux does not write the quartz fixture's file" >&2; exit 1; }
# The Python module under PREFIX/lib/python3.X/dist-packages, with its stubs, imported from there.
if $python_module; then
  site=$(echo "$work"/prefix/lib/python3.*/dist-packages)
  [ -f "$site/rux2tov.pyi" ] && ls "$site"/rux2tov.cpython-*.so >/dev/null ||
    { echo "the Python module is not installed under $work/prefix/lib/python3.*" >&2; exit 1; }
  PYTHONPATH="$site" /usr/bin/python3 -c 'import rux2tov, sys; assert rux2tov.__file__.startswith(sys.argv[1])' "$site" ||
    { echo "the installed Python module does not import" >&2; exit 1; }
fi
echo "install: rux2tov, cif2rux and their man pages in place; the pages render without warnings"
