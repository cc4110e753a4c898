#!/usr/bin/env bash
# Interruptions of the Windows programs under wine: SIGINT to the wine process arrives as the
# console's Ctrl-C. rux2tov waiting for its structure file on the console (reply CON, its scratch
# files made) ends with 130 and leaves no scratch file; cif2rux -t waiting for a CIF on standard
# input after one from a file ends with 130, keeps the files its output named and leaves no
# other file; cif2rux whose output's reader goes away after one line ends with 141 and leaves
# the files of the first lines it wrote, that one's among them.
# usage: interruption_test.sh EMULATOR RUX2TOV.EXE CIF2RUX.EXE CIF
set -euo pipefail
emulator=$1
program=$2
cif2rux=$3
cif=$4
work=$(mktemp -d)
trap 'exec 7>&- 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
mkfifo input
"$emulator" "$program" <input >out 2>err &
runner=$!
exec 7>input
printf 'CON\nTITLE\n Quartz\n' >&7
# The scratch files are made once the dialogue is done; the run then waits on the console.
for _ in $(seq 200); do
  compgen -G 'ZZ*' >/dev/null && break
  sleep 0.05
done
compgen -G 'ZZ*' >/dev/null || { echo "no scratch files were made" >&2; exit 1; }
# The program's own process under wine, by its name (the emulator's shell has become wine).
kill -INT "$runner"
status=0
wait "$runner" || status=$?
exec 7>&-
fail=0
[ "$status" = 130 ] || { echo "rux2tov: status $status, expected 130" >&2; fail=1; }
left=$(compgen -G 'ZZ*' || true)
[ -z "$left" ] || { echo "rux2tov left behind: $left" >&2; fail=1; }

mkdir cifs rux
cp "$cif" cifs/first.cif
mkfifo cif_input
"$emulator" "$cif2rux" -t -o rux cifs/first.cif - <cif_input >cif_out 2>cif_err &
runner=$!
exec 7>cif_input
# The first file's line comes before standard input is read.
for _ in $(seq 200); do
  grep -q 'first.TOV' cif_out 2>/dev/null && break
  sleep 0.05
done
kill -INT "$runner"
status=0
wait "$runner" || status=$?
exec 7>&-
[ "$status" = 130 ] || { echo "cif2rux: status $status, expected 130" >&2; fail=1; }
made=$(cd rux && ls -A | sort | tr '\n' ' ')
[ "$made" = "first.RUX first.TOV " ] || { echo "cif2rux left: $made" >&2; fail=1; }
grep -q 'rux/first.RUX: .* -> rux/first.TOV$' cif_out || { echo "cif2rux said: $(cat cif_out)" >&2; fail=1; }

# More lines than a pipe holds, so that the run writes after its reader has gone.
mkdir many lost
for i in $(seq 700); do cp "$cif" many/c$i.cif; done
set +e
"$emulator" "$cif2rux" -j 1 -o lost many 2>lost_err | head -n 1 >lost_out
status=${PIPESTATUS[0]}
set -e
[ "$status" = 141 ] || { echo "cif2rux with its reader gone: status $status, expected 141" >&2; fail=1; }
# The files left are the first of the run's order, the one said among them: a line that the pipe
# took before its reader went is no longer shown, as on Linux.
left=$(cd lost && ls -A | LC_ALL=C sort | tr '\n' ' ')
named=$(sed -n 's|^lost/\([^:]*\): .*|\1|p' lost_out | tr '\n' ' ')
count=$(cd lost && ls -A | wc -l)
first=$(cd many && ls -A | LC_ALL=C sort | head -n "$count" | sed 's/\.cif$/.RUX/' | tr '\n' ' ')
[ "$count" -ge 1 ] && [ "$count" -lt 700 ] && [ "$left" = "$first" ] &&
  [ "${left#"$named"}" != "$left" ] || { echo "cif2rux left '$left', named '$named'" >&2; fail=1; }
exit $fail
