#!/usr/bin/env bash
# An interruption of the Windows program under wine: SIGINT to the wine process arrives as the
# console's Ctrl-C; the run that waits for its structure file on the console (reply CON, its
# scratch files made) ends with 130 and leaves no scratch file.
# usage: interruption_test.sh EMULATOR RUX2TOV.EXE
set -euo pipefail
emulator=$1
program=$2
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
[ "$status" = 130 ] || { echo "status $status, expected 130" >&2; fail=1; }
left=$(compgen -G 'ZZ*' || true)
[ -z "$left" ] || { echo "left behind: $left" >&2; fail=1; }
exit $fail
