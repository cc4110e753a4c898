#!/usr/bin/env bash
# The Debian packages of a build: cpack -G DEB makes rux2tov_*.deb (the programs, their man pages
# and completions) and python3-rux2tov_*.deb (the module); each is unpacked on its own, its
# fields checked, the programs run and the module imported from the unpacked tree.
# usage: tests/package_test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
programs=$(ls "$work"/out/rux2tov_*.deb)
module=$(ls "$work"/out/python3-rux2tov_*.deb)

fail() { echo "package: $*" >&2; exit 1; }
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$programs" Package)" = rux2tov ] || fail "the programs' package is not named rux2tov"
[ "$(field "$module" Package)" = python3-rux2tov ] || fail "the module's package name"
# The completions are read only through bash-completion's loader.
field "$programs" Recommends | grep -qx bash-completion ||
  fail "the programs' package does not recommend bash-completion: $(field "$programs" Recommends)"
python=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
field "$module" Depends | grep -q "python3 (>= $python)" ||
  fail "the module's package does not depend on Python $python: $(field "$module" Depends)"

mkdir "$work/programs" "$work/module"
dpkg-deb -x "$programs" "$work/programs"
dpkg-deb -x "$module" "$work/module"
usr="$work/programs/usr"
for f in bin/rux2tov bin/cif2rux bin/tov2cif share/man/man1/rux2tov.1 share/man/man1/cif2rux.1 \
  share/man/man1/tov2cif.1 share/bash-completion/completions/cif2rux \
  share/bash-completion/completions/tov2cif; do
  [ -e "$usr/$f" ] || fail "not in the programs' package: /usr/$f"
done
[ -z "$(find "$work/programs" -name '*.so')" ] || fail "the programs' package holds the module"

mkdir "$work/run"
cp "$root/examples/QUARZ.RUX" "$work/run/"
(cd "$work/run" && printf 'QUARZ\n' | "$usr/bin/rux2tov" >/dev/null)
cmp -s "$work/run/QUARZ.TOV" "$root/examples/QUARZ.TOV.expected" ||
  fail "the packaged rux2tov does not convert the example"
"$usr/bin/cif2rux" -t -o "$work/run" "$root/tests/cif2rux/cases/quartz/in/quartz.cif" >/dev/null
"$usr/bin/tov2cif" "$work/run/quartz.TOV" | grep -q '^_cell_length_a' ||
  fail "the packaged tov2cif does not write the quartz target as CIF"

site="$work/module/usr/lib/python3/dist-packages"
[ -f "$site/rux2tov.pyi" ] || fail "the module's stubs are not beside it"
PYTHONPATH="$site" /usr/bin/python3 -c '
import sys, rux2tov
assert rux2tov.__file__.startswith(sys.argv[1]), rux2tov.__file__
run = rux2tov.convert(open(sys.argv[2], "rb").read(), name="QUARZ")
assert run.status == 0 and run.target == open(sys.argv[3], "rb").read()
' "$site" "$root/examples/QUARZ.RUX" "$root/examples/QUARZ.TOV.expected" ||
  fail "the packaged module does not import or convert"
echo "packages: $(basename "$programs") and $(basename "$module") unpack, run and import"
