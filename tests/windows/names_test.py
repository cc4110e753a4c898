#!/usr/bin/env python3
"""Files named in a non-Latin script, through the Windows programs under wine: rux2tov's reply on
a pipe (UTF-8 bytes) and typed at wine's console on a pseudo-terminal (the console's wide read)
both find the structure file and make its target under the name, with the same bytes as the
Latin-named example; cif2rux takes such a CIF as its argument (the wide command line) and says
its name in UTF-8. And names that differ only in letter case are one file: cif2rux keeps an
existing GOOD.RUX for good.RUX as the file it is, and -f replaces it.

usage: names_test.py EMULATOR RUX2TOV.EXE CIF2RUX.EXE CASE_FOLDER CIF"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

emulator, program, importer, case, cif = sys.argv[1:6]
structure = open(os.path.join(case, "in", "QUARZ.RUX"), "rb").read()
target = open(os.path.join(case, "expect", "QUARZ.TOV"), "rb").read()
stem = "КВАРЦ_石英"
failures = []


def check_made(where, status):
    if status != 0:
        failures.append(f"{where}: status {status}")
    made = os.path.join(os.getcwd(), stem + ".TOV")
    if not os.path.exists(made):
        failures.append(f"{where}: no {stem}.TOV among {os.listdir('.')}")
    elif open(made, "rb").read() != target:
        failures.append(f"{where}: {stem}.TOV differs from the example's target")


def typed_at_console():
    """Runs the program on a pseudo-terminal, which wine makes its console; returns the status."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(emulator, [emulator, program])
    time.sleep(0.5)
    os.write(fd, (stem + "\r").encode())
    deadline = time.time() + 60
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                if not os.read(fd, 4096):
                    break
            except OSError:
                break
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


for where in ("pipe", "console"):
    with tempfile.TemporaryDirectory() as folder:
        os.chdir(folder)
        open(stem + ".RUX", "wb").write(structure)
        if where == "pipe":
            run = subprocess.run([emulator, program], input=(stem + "\n").encode(),
                                 capture_output=True, timeout=60)
            shown = "Eingabefile [.RUX]:  Ausgabefile : " + stem + ".TOV"
            if not run.stdout.startswith(shown.encode()):
                failures.append(f"pipe: the dialogue showed {run.stdout[:80]!r}")
            check_made(where, run.returncode)
        else:
            check_made(where, typed_at_console())
        os.chdir("/")

with tempfile.TemporaryDirectory() as folder:
    os.chdir(folder)
    open(stem + ".cif", "wb").write(open(cif, "rb").read())
    os.mkdir("rux")
    run = subprocess.run([emulator, importer, "-t", "-o", "rux", stem + ".cif"],
                         capture_output=True, timeout=60)
    said = f"({stem}.cif, block ".encode()
    if run.returncode != 0 or said not in run.stdout:
        failures.append(f"cif2rux: status {run.returncode}, said {run.stdout!r} {run.stderr!r}")
    made = sorted(os.listdir("rux"))
    if len(made) != 2 or not all(name.startswith("_" * 8) for name in made):
        failures.append(f"cif2rux made {made}")
    os.chdir("/")

with tempfile.TemporaryDirectory() as folder:
    os.chdir(folder)
    open("good.cif", "wb").write(open(cif, "rb").read())
    open("GOOD.RUX", "wb").write(b"other\n")
    kept = subprocess.run([emulator, importer, "good.cif"], capture_output=True, timeout=60)
    if (kept.returncode != 1 or b"good.RUX exists and is kept" not in kept.stderr or
            open("GOOD.RUX", "rb").read() != b"other\n"):
        failures.append(f"cif2rux over GOOD.RUX: status {kept.returncode}, {kept.stderr!r}")
    replaced = subprocess.run([emulator, importer, "-f", "good.cif"], capture_output=True,
                              timeout=60)
    names = [n for n in os.listdir(".") if n.lower() == "good.rux"]
    if (replaced.returncode != 0 or len(names) != 1 or
            not open(names[0], "rb").read().startswith(b"TITLE")):
        failures.append(f"cif2rux -f over GOOD.RUX: status {replaced.returncode}, {names}")
    os.chdir("/")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
