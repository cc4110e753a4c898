"""The module at the bound of a CIF's size, and its calls letting go of the interpreter's lock."""

import os
import pathlib
import sys
import threading
import time

import pytest

import rux2tov

ROOT = pathlib.Path(os.environ.get("RUX_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
EXAMPLE = ROOT / "examples" / "QUARZ.RUX"
EXAMPLE_TARGET = ROOT / "examples" / "QUARZ.TOV.expected"
QUARTZ_CIF = ROOT / "tests" / "cif2rux" / "cases" / "quartz" / "in" / "quartz.cif"

LARGEST = 256 << 20
TOO_LARGE = "-: cannot read: larger than 256 MiB, the most that cif2rux reads of one file"


def padded(cif: bytes, size: int) -> bytes:
    """The CIF followed by comment lines, `size` bytes in all."""
    line = b"#" + b"." * 1022 + b"\n"
    rest = size - len(cif)
    whole, part = divmod(rest, len(line))
    tail = b"#" + b"." * (part - 2) + b"\n" if part > 1 else b"\n" * part
    return cif + line * whole + tail


def test_import_cif_reads_256_mib_and_refuses_a_byte_more():
    cif = QUARTZ_CIF.read_bytes()
    text = padded(cif, LARGEST)
    assert len(text) == LARGEST
    blocks = rux2tov.import_cif(text)
    del text
    alone = rux2tov.import_cif(cif)
    assert [(b.kind, b.structure_text) for b in blocks] == [
        (b.kind, b.structure_text) for b in alone
    ]
    assert blocks[0].kind == "structure"
    for as_text in (False, True):  # bytes, then str
        over = padded(cif, LARGEST + 1)
        if as_text:
            over = over.decode()
        with pytest.raises(ValueError) as raised:
            rux2tov.import_cif(over)
        assert str(raised.value) == TOO_LARGE
        del over


def calls_that_work_unlocked():
    structure = b"REMARK\r\n" * 200_000 + EXAMPLE.read_bytes()
    cif = b"#" + b"x" * 10_000_000 + b"\n" + QUARTZ_CIF.read_bytes()
    target_bytes = EXAMPLE_TARGET.read_bytes()
    target = rux2tov.read_target(target_bytes)
    return [
        pytest.param(lambda: rux2tov.convert(structure, name="QUARZ"), id="convert"),
        pytest.param(lambda: rux2tov.import_cif(cif), id="import_cif"),
        pytest.param(lambda: rux2tov.read_target(target_bytes), id="read_target"),
        pytest.param(lambda: target.to_cif(), id="to_cif"),
    ]


@pytest.mark.parametrize("call", calls_that_work_unlocked())
def test_another_thread_runs_while_a_call_works(call):
    """With a switch interval no test lasts, a thread that waits for the interpreter's lock gets it
    only where the thread holding it lets go: here only inside the call, since nothing else
    between the two marks around it blocks. So the other thread sees the mark of a call under way
    only when the call let go of the lock; with the lock held throughout it runs at the join and
    sees the call ended. Every wait is bounded, and so are the calls tried; no time is measured."""
    state = {"in_call": False, "seen": None}
    ready, go = threading.Event(), threading.Event()

    def observer():
        ready.set()
        if go.wait(timeout=60):
            state["seen"] = state["in_call"]

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        other = threading.Thread(target=observer)
        other.start()
        assert ready.wait(timeout=60)
        go.set()
        # A loaded machine may not wake the other thread inside a short call: it is tried again
        # until the other thread has run, or for a minute at most.
        give_up = time.monotonic() + 60
        while state["seen"] is None and time.monotonic() < give_up:
            state["in_call"] = True
            call()
            state["in_call"] = False
        other.join(timeout=60)
    finally:
        sys.setswitchinterval(interval)
    assert not other.is_alive()
    assert state["seen"] is True, "the other thread ran only once the calls had ended"
