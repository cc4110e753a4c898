#!/usr/bin/env python3
"""cif2rux's benchmark driver (bench/run-cif2rux builds the programs and calls it).

Makes COUNT CIFs from the real ones, no two alike (copy_cifs.py), once in a disk folder and
once on tmpfs, and then, in every round, runs each configuration once, interleaved, into an
emptied output folder beside its inputs: cif2rux -t -j 8 (wall clock, processor time, peak
resident memory), the files floor and the read-and-parse floor on 8 threads, on both folders;
on tmpfs also cif2rux -t -j 1, the base program -t -j 1 (processor time), both floors on one
thread and the stages on one thread (cif_stage_times). Prints the minimum and the median of the
rounds and the load average of each round as a Markdown table.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))


def run(argv, stdout=subprocess.DEVNULL):
    """Wall seconds, processor seconds (user + system), peak RSS in MB, exit status.

    The program runs under /usr/bin/time, which reports its peak resident set alone (a child
    forked from this process would count this process's pages in it); the processor time is
    that of time and its child, as wait4 gives it."""
    report = os.path.join(os.environ.get("TMPDIR", "/tmp"), "cif2rux-bench-rss.%d" % os.getpid())
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + argv, stdout=stdout,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    with open(report) as f:
        rss = int(f.read().split()[-1]) / 1024
    os.unlink(report)
    return wall, usage.ru_utime + usage.ru_stime, rss, status


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)


def listing(folder):
    """The files a run left, as the files floor takes them: "SIZE NAME" a line."""
    lines = ["%d %s" % (e.stat().st_size, e.name) for e in os.scandir(folder) if e.is_file()]
    return "\n".join(sorted(lines)) + "\n"


def make_cifs(count, folder, sources):
    if os.path.isdir(folder) and len(os.listdir(folder)) == count:
        return
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([sys.executable, os.path.join(here, "copy_cifs.py"), str(count), folder] +
                   sources, check=True, stdout=subprocess.DEVNULL)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--programs", required=True, help="the bench build's folder")
    p.add_argument("--base", help="the base program (cif2rux) to compare with at -j 1")
    p.add_argument("--base-stages", help="the stage tool built against the base's libraries")
    p.add_argument("--cifs", type=int, default=15300)
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--disk", required=True, help="a folder on disk for inputs and outputs")
    p.add_argument("--tmpfs", required=True, help="a folder on tmpfs for inputs and outputs")
    p.add_argument("--one-run", type=int, default=0,
                   help="instead: one measured run of this many CIFs into one disk folder")
    p.add_argument("sources", nargs="+")
    a = p.parse_args()
    cif2rux = os.path.join(a.programs, "cif2rux")
    write_floor = os.path.join(a.programs, "bench", "cif_write_floor")
    parse_floor = os.path.join(a.programs, "bench", "cif_parse_floor")
    stages = os.path.join(a.programs, "bench", "cif_stage_times")
    j = str(a.jobs)

    if a.one_run:
        cifs, out = os.path.join(a.disk, "one-run-cifs"), os.path.join(a.disk, "one-run-out")
        make_cifs(a.one_run, cifs, a.sources)
        fresh(out)
        subprocess.run(["sync"])
        load = os.getloadavg()[0]
        wall, cpu, rss, status = run([cif2rux, "-t", "-j", j, "-o", out, cifs])
        files = listing(out)
        with open(os.path.join(a.disk, "one-run-list"), "w") as f:
            f.write(files)
        made = files.count("\n")
        fresh(out)
        subprocess.run(["sync"])
        fwall, fcpu, _, _ = run([write_floor, j, out, os.path.join(a.disk, "one-run-list")])
        shutil.rmtree(out, ignore_errors=True)
        print("| CIFs | files | -j | wall s | processor s | peak RSS MB | files floor s | / floor |"
              " load |")
        print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        print("| %d | %d | %s | %.2f | %.2f | %.0f | %.2f | %.2f | %.1f |" %
              (a.one_run, made, j, wall, cpu, rss, fwall, wall / fwall, load))
        return

    places = {"disk": a.disk, "tmpfs": a.tmpfs}
    for name, folder in places.items():
        os.makedirs(folder, exist_ok=True)
        make_cifs(a.cifs, os.path.join(folder, "cifs"), a.sources)
    # One untimed run per place: the page cache warm, the floor's list, and the base's bytes.
    for name, folder in places.items():
        out = os.path.join(folder, "out")
        fresh(out)
        run([cif2rux, "-t", "-j", j, "-o", out, os.path.join(folder, "cifs")])
        with open(os.path.join(folder, "list"), "w") as f:
            f.write(listing(out))
    cifs_t, out_t = os.path.join(a.tmpfs, "cifs"), os.path.join(a.tmpfs, "out")
    made = open(os.path.join(a.tmpfs, "list")).read().count("\n")
    if a.base:
        outputs = []
        for program in (cif2rux, a.base):
            fresh(out_t)
            with open(os.path.join(a.tmpfs, "said"), "w") as said:
                result = subprocess.run([program, "-t", "-j", "1", "-o", out_t, cifs_t],
                                        stdout=said, stderr=subprocess.STDOUT)
            outputs.append((open(os.path.join(a.tmpfs, "said"), "rb").read(), result.returncode,
                            {e.name: open(e.path, "rb").read() for e in os.scandir(out_t)}))
        same = outputs[0] == outputs[1]
        del outputs
        print("base program: %s; the same bytes (streams, status, files): %s" %
              (a.base, "yes" if same else "NO"))

    figures = {}  # name: [(wall, cpu, rss), ...]

    def note(key, result):
        figures.setdefault(key, []).append(result[:3])

    loads = []
    for r in range(a.rounds):
        loads.append(os.getloadavg()[0])
        for name, folder in places.items():
            cifs, out, lst = (os.path.join(folder, x) for x in ("cifs", "out", "list"))
            sync = name == "disk"
            fresh(out)
            if sync:
                subprocess.run(["sync"])
            note((name, "cif2rux -t -j " + j), run([cif2rux, "-t", "-j", j, "-o", out, cifs]))
            fresh(out)
            if sync:
                subprocess.run(["sync"])
            note((name, "files floor, %s threads" % j), run([write_floor, j, out, lst]))
            note((name, "read-and-parse floor, %s threads" % j),
                 run([parse_floor, "--threads", j, cifs]))
        fresh(out_t)
        note(("tmpfs", "cif2rux -t -j 1"), run([cif2rux, "-t", "-j", "1", "-o", out_t, cifs_t]))
        if a.base:
            fresh(out_t)
            note(("tmpfs", "base cif2rux -t -j 1"),
                 run([a.base, "-t", "-j", "1", "-o", out_t, cifs_t]))
        fresh(out_t)
        note(("tmpfs", "files floor, 1 thread"),
             run([write_floor, "1", out_t, os.path.join(a.tmpfs, "list")]))
        note(("tmpfs", "read-and-parse floor, 1 thread"), run([parse_floor, cifs_t]))
        for tool, kind in ((stages, "stage"), (a.base_stages, "base stage")):
            if not tool:
                continue
            fresh(out_t)
            result = subprocess.run([tool, out_t, cifs_t], capture_output=True, text=True,
                                    check=True)
            for line in result.stdout.splitlines():
                key, value = line.rsplit(" ", 1)
                if not key.startswith("files"):
                    figures.setdefault((kind, key), []).append((0, float(value), 0))
        shutil.rmtree(out_t, ignore_errors=True)
    for folder in places.values():
        shutil.rmtree(os.path.join(folder, "out"), ignore_errors=True)

    def low(key, k):
        return min(f[k] for f in figures[key])

    def mid(key, k):
        return statistics.median(f[k] for f in figures[key])

    print("%d CIFs, %d files written; %d rounds, load average %s (min %.1f, max %.1f)" %
          (a.cifs, made, a.rounds, " ".join("%.1f" % x for x in loads), min(loads), max(loads)))
    print()
    print("| place | run | wall s min | wall s median | processor s min | processor s median |"
          " peak RSS MB |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for key in figures:
        if key[0].endswith("stage"):
            continue
        print("| %s | %s | %.3f | %.3f | %.3f | %.3f | %.0f |" %
              (key[0], key[1], low(key, 0), mid(key, 0), low(key, 1), mid(key, 1),
               max(f[2] for f in figures[key])))
    print()
    print("| stage, -j 1 on tmpfs | processor s min | processor s median | base's min |"
          " base's median | its floor |")
    print("|---|---:|---:|---:|---:|---|")
    floors = {"read+parse": "read-and-parse floor, 1 thread", "placing": "files floor, 1 thread"}
    for key in figures:
        if key[0] != "stage":
            continue
        floor = floors.get(key[1])
        shown = "%.3f s (%s)" % (low(("tmpfs", floor), 1), floor) if floor else "none"
        base = ("base stage", key[1])
        old = ("%.3f | %.3f" % (low(base, 1), mid(base, 1))) if base in figures else "| "
        print("| %s | %.3f | %.3f | %s | %s |" % (key[1], low(key, 1), mid(key, 1), old, shown))
    print()
    print("| figure | target | min | median |")
    print("|---|---|---:|---:|")
    for place, target in (("disk", "1.15"), ("tmpfs", "1.6")):
        run_key, floor_key = (place, "cif2rux -t -j " + j), (place, "files floor, %s threads" % j)
        print("| -j %s on %s: wall / files floor | at most %s | %.2f | %.2f |" %
              (j, place, target, low(run_key, 0) / low(floor_key, 0),
               mid(run_key, 0) / mid(floor_key, 0)))
    if a.base:
        new, old = ("tmpfs", "cif2rux -t -j 1"), ("tmpfs", "base cif2rux -t -j 1")
        print("| -j 1 on tmpfs: processor time / base's | at most 0.7 | %.2f | %.2f |" %
              (low(new, 1) / low(old, 1), mid(new, 1) / mid(old, 1)))
    rss = max(f[2] for k, v in figures.items() if k[1] == "cif2rux -t -j " + j for f in v)
    print("| peak RSS at -j %s | at most 200 MB | %.0f MB | |" % (j, rss))


if __name__ == "__main__":
    main()
