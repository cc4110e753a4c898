#!/usr/bin/env bash
# The ZIP for Windows users, made by CPack from this build: exactly the three programs (each
# needing no DLL but the system's), README.txt with CR LF line ends, the examples and the manual
# pages as HTML without pictures; the unpacked programs convert the examples under wine.
# usage: zip_test.sh BUILD_DIR EMULATOR OBJDUMP SOURCE_DIR
set -euo pipefail
build=$1
emulator=$2
objdump=$3
source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work/package" >/dev/null)
zip=$(ls "$work"/package/rux2tov-*-windows-x86_64.zip)
unzip -q "$zip" -d "$work/unpacked"
top=$(ls "$work/unpacked")
cd "$work/unpacked/$top"
fail=0
expected="README.txt cif2rux.exe examples/QUARZ.RUX examples/SOURCES examples/corundum.cif manual/cif2rux.html manual/rux2tov.html manual/tov2cif.html rux2tov.exe tov2cif.exe "
listed=$(find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$expected" ] || { echo "the ZIP holds: $listed" >&2; fail=1; }
for program in rux2tov cif2rux tov2cif; do
  dlls=$("$objdump" -p $program.exe | sed -n 's/.*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
  for dll in $dlls; do
    case $dll in
    KERNEL32.DLL | MSVCRT.DLL | SHELL32.DLL) ;;
    *) echo "$program.exe needs $dll" >&2; fail=1 ;;
    esac
  done
done
[ "$(grep -c $'\r$' README.txt)" = "$(wc -l <README.txt)" ] || { echo "README.txt: not CR LF" >&2; fail=1; }
! grep -l '<img' manual/*.html >&2 || { echo "pictures in the manual pages" >&2; fail=1; }
cd examples
printf 'QUARZ\n' | "$emulator" ../rux2tov.exe >dialogue || { echo "rux2tov.exe: status $?" >&2; fail=1; }
cmp QUARZ.TOV "$source/examples/QUARZ.TOV.expected" || fail=1
mkdir rux
"$emulator" ../cif2rux.exe -t -o rux corundum.cif >lines 2>summary || { echo "cif2rux.exe: status $?" >&2; fail=1; }
"$emulator" ../tov2cif.exe -o corundum-again.cif rux/corundum.TOV || { echo "tov2cif.exe: status $?" >&2; fail=1; }
[ -s corundum-again.cif ] || fail=1
exit $fail
