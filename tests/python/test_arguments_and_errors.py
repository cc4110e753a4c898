"""What the module says of misuse, of files it cannot read and of what a CIF cannot keep: the
exception Python's own calls give, every text decoded alike, nothing dropped without a word."""

import errno
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import warnings

import pytest

import rux2tov

ROOT = pathlib.Path(os.environ.get("RUX_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
EXAMPLE_TARGET = ROOT / "examples" / "QUARZ.TOV.expected"
QUARTZ_CIF = ROOT / "tests" / "cif2rux" / "cases" / "quartz" / "in" / "quartz.cif"


@pytest.mark.parametrize("choice,error", [
    (1.0, TypeError), ("1", TypeError), (True, TypeError), (False, TypeError), ([1], TypeError),
    (0, ValueError), (3, ValueError), (-1, ValueError), (2**80, ValueError),
])
def test_origin_choice_of_another_type_or_value_is_refused(choice, error):
    cif = QUARTZ_CIF.read_bytes()
    with pytest.raises(error, match="origin_choice"):
        rux2tov.import_cif(cif, origin_choice=choice)
    with pytest.raises(error, match="origin_choice"):
        rux2tov.import_cif_file(QUARTZ_CIF, origin_choice=choice)


def test_origin_choice_takes_none_one_two_and_int_like_values():
    class Two:
        def __index__(self):
            return 2
    for choice in (None, 1, 2, Two()):
        assert [b.kind for b in rux2tov.import_cif_file(QUARTZ_CIF, origin_choice=choice)] == [
            "structure"]


def system_errors(tmp_path):
    """A path for each refusal of the system, with the OSError subclass Python gives it."""
    locked = tmp_path / "locked.TOV"
    locked.write_bytes(EXAMPLE_TARGET.read_bytes())
    locked.chmod(0)
    plain = tmp_path / "plain"
    plain.write_bytes(b"")
    rows = [(tmp_path / "missing", FileNotFoundError, errno.ENOENT),
            (tmp_path, IsADirectoryError, errno.EISDIR),
            (plain / "below", NotADirectoryError, errno.ENOTDIR),
            (tmp_path / ("n" * 300), OSError, errno.ENAMETOOLONG)]
    if os.geteuid() != 0:  # root opens it all the same
        rows.append((locked, PermissionError, errno.EACCES))
    return rows


def test_every_refusal_of_the_system_is_its_oserror_in_each_call(tmp_path):
    for path, error, number in system_errors(tmp_path):
        for call in (rux2tov.read_target, rux2tov.import_cif_file):
            for given in (path, str(path)):
                with pytest.raises(error) as raised:
                    call(given)
                assert raised.value.errno == number, (call, path)
                assert raised.value.filename == str(path), (call, path)
    with pytest.raises(FileNotFoundError):
        rux2tov.import_cif_file(tmp_path / "missing.cif.gz")


def test_a_nul_in_a_path_is_refused_as_open_refuses_it(tmp_path):
    (tmp_path / "a").write_bytes(EXAMPLE_TARGET.read_bytes())  # what the name would end at
    with pytest.raises(ValueError) as theirs:
        open(tmp_path / "a\0b", "rb")
    paths = [str(tmp_path / "a\0b"), tmp_path / "a\0b"]
    calls = [(rux2tov.read_target, p) for p in paths] + [
        (rux2tov.import_cif_file, p) for p in paths + [os.fsencode(tmp_path / "a\0b")]]
    for call, path in calls:
        with pytest.raises(ValueError) as ours:
            call(path)
        assert str(ours.value) == str(theirs.value) == "embedded null byte", (call, path)


def test_a_file_or_text_over_the_bound_is_refused_without_holding_it(tmp_path):
    big = tmp_path / "big.TOV"
    big.write_bytes(b"")
    os.truncate(big, (256 << 20) + 1)  # sparse: nothing of it is read
    with pytest.raises(ValueError, match=r"big\.TOV: larger than 256 MiB, the most read of one "
                                         r"target file$"):
        rux2tov.read_target(big)
    big_cif = tmp_path / "big.cif"
    big_cif.write_bytes(b"")
    os.truncate(big_cif, (256 << 20) + 1)
    with pytest.raises(ValueError, match=r"big\.cif: cannot read: larger than 256 MiB"):
        rux2tov.import_cif_file(big_cif)


def test_an_endless_input_is_refused_at_the_bound():
    with pytest.raises(ValueError, match=r"^/dev/zero: larger than 256 MiB"):
        rux2tov.read_target("/dev/zero")


def run_python(script, tmp_path):
    """`script` in a Python of its own: a wait that never ends fails the test, not the run."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script), str(tmp_path),
                           str(EXAMPLE_TARGET)], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ))


def test_other_threads_run_while_read_target_waits_on_a_fifo(tmp_path):
    """The reader waits in open() for a writer; the main thread can only open the FIFO's other
    end (a non-blocking open, which fails until a reader is there) by running Python meanwhile,
    so with the lock held the two would wait for each other without end."""
    done = run_python("""
        import errno, os, sys, threading, rux2tov
        fifo = os.path.join(sys.argv[1], "fifo.TOV")
        os.mkfifo(fifo)
        read = []
        reader = threading.Thread(target=lambda: read.append(rux2tov.read_target(fifo)))
        reader.start()
        tries = 0
        while True:
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as e:
                assert e.errno == errno.ENXIO
                tries += 1
                os.sched_yield()
        assert not read, "read_target returned before the FIFO had a writer"
        os.set_blocking(fd, True)
        os.write(fd, open(sys.argv[2], "rb").read())
        os.close(fd)
        reader.join()
        print(read[0].title, len(read[0].atoms))
    """, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "Quartz test 2\n"


def test_ctrl_c_ends_a_read_that_waits(tmp_path):
    """Ctrl-C in the main thread while read_target waits on a FIFO that has a writer but no
    bytes: the handler's KeyboardInterrupt, as Python's own reads give it. The writer signals
    until the reader is interrupted, as a signal that comes before the wait begins is only
    noted and the next one ends the wait."""
    done = run_python("""
        import os, signal, sys, threading, rux2tov
        fifo = os.path.join(sys.argv[1], "fifo.TOV")
        os.mkfifo(fifo)
        main, stopped, raised = threading.get_ident(), threading.Event(), []
        def interrupt(number, frame):
            if not raised:
                raised.append(number)
                raise KeyboardInterrupt
        signal.signal(signal.SIGINT, interrupt)
        def writer():
            fd = os.open(fifo, os.O_WRONLY)  # returns once the reader has opened its end
            while not stopped.is_set():
                signal.pthread_kill(main, signal.SIGINT)
                stopped.wait(0.001)
            os.close(fd)
        thread = threading.Thread(target=writer)
        thread.start()
        try:
            rux2tov.read_target(fifo)
            print("read")
        except KeyboardInterrupt:
            print("interrupted")
        stopped.set()
        thread.join()
    """, tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "interrupted\n"


def target_with(title=None, name=None):
    """The example target with its title or first atom's name replaced, to their widths."""
    lines = EXAMPLE_TARGET.read_bytes().split(b"\r\n")
    if title is not None:
        lines[0] = title.ljust(80)
    if name is not None:
        lines[3] = name.ljust(4) + lines[3][4:]
    return rux2tov.read_target(b"\r\n".join(lines))


def test_every_text_of_a_target_decodes_as_the_title_does():
    target = target_with(title=b"Qu\xe4rz \xc3\xa4", name=b"S\xe91")
    assert target.title == "Qu\udce4rz \u00e4"
    assert target.atoms[0].name == "S\udce91"
    assert target.atoms[0].name.encode("utf-8", "surrogateescape") == b"S\xe91"
    assert "S\udce91" in repr(target.atoms[0])


def test_a_message_names_a_path_that_is_no_utf8_as_the_file_system_does(tmp_path):
    path = tmp_path / os.fsdecode(b"qu\xe4rz.TOV")
    path.write_bytes(b"not a target\r\n")
    with pytest.raises(ValueError) as raised:
        rux2tov.read_target(path)
    assert str(raised.value).startswith(str(path) + ":")


def test_what_a_cif_cannot_keep_is_said_as_a_warning():
    target = target_with(title="Qu\u00e4rz test".encode(), name=b"S\xe91")
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        cif = target.to_cif("quartz")
    assert "_publ_section_title 'Qu?rz test'" in cif and "\nS?1 " in cif
    assert [(w.category, str(w.message)) for w in said] == [
        (rux2tov.CifWarning,
         "target:1: warning: the title's characters outside printable ASCII are written as ?"),
        (rux2tov.CifWarning, "target:4: warning: atom S?1: the characters of its name outside "
                             "printable ASCII are written as ?"),
    ]
    assert said[0].filename == __file__  # said at the caller's line
    with warnings.catch_warnings():
        warnings.simplefilter("error", rux2tov.CifWarning)
        with pytest.raises(rux2tov.CifWarning):
            target.to_cif()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        rux2tov.read_target(EXAMPLE_TARGET).to_cif()  # nothing to say of a plain target


def test_a_long_name_from_the_input_is_cut_in_what_the_module_shows():
    [block] = rux2tov.import_cif(b"data_" + b"x" * 100_000 + b"\n_cell_length_a 1\n")
    assert repr(block) == "<rux2tov.Block " + "x" * 80 + "...: passed_over>"
    assert len(block.name) == 100_000


# A name for to_cif and the data block tov2cif writes for a file of that stem.
BLOCK_NAMES = [
    ("my block", "my_block"),
    ("\u00fc", "__"),
    ("", "target"),
    ("x.y", "x.y"),
    ("a\ndata_evil\n_cell_length_a 99", "a_data_evil__cell_length_a_99"),
    ("tab\tand\rcr", "tab_and_cr"),
    ("'quoted' #c", "'quoted'_#c"),
    ("\udce9", "_"),
]


@pytest.mark.parametrize("name,block", BLOCK_NAMES)
def test_to_cif_makes_a_block_name_as_tov2cif_makes_a_file_s_stem(tmp_path, name, block):
    cif = rux2tov.read_target(EXAMPLE_TARGET).to_cif(name)
    assert cif.split("\n")[1] == "data_" + block
    gemmi = pytest.importorskip("gemmi")
    [read] = gemmi.cif.read_string(cif)  # one block, and no item of the name's in it
    assert read.name == block and read.find_value("_cell_length_a") == "4.9134"
    tov2cif = os.environ.get("RUX_TOV2CIF")
    if not tov2cif:
        pytest.skip("RUX_TOV2CIF names no tov2cif")
    if name:
        path = tmp_path / (name + ".TOV")
        path.write_bytes(EXAMPLE_TARGET.read_bytes())
        written = subprocess.run([tov2cif, path], capture_output=True, check=True).stdout
        target = rux2tov.read_target(path)
        assert target.to_cif(name).encode("utf-8", "surrogateescape") == written
        assert target.to_cif().encode("utf-8", "surrogateescape") == written
    else:  # no file has an empty stem: tov2cif's name for what it reads from standard input
        written = subprocess.run([tov2cif, "-"], input=EXAMPLE_TARGET.read_bytes(),
                                 capture_output=True, check=True).stdout
        target = rux2tov.read_target(EXAMPLE_TARGET.read_bytes())
        for ours in (target.to_cif(""), target.to_cif()):
            assert ours.split("\n")[1:] == written.decode().split("\n")[1:]


def test_to_cif_takes_a_str_for_the_block_name():
    target = rux2tov.read_target(EXAMPLE_TARGET)
    for wrong in (b"name", 3, ["name"]):
        with pytest.raises(TypeError, match="block_name must be str"):
            target.to_cif(wrong)
