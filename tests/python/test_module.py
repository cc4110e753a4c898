"""The Python module against the programs' own case folders: the same bytes, texts and statuses."""

import concurrent.futures
import gzip
import os
import pathlib

import pytest

import rux2tov

ROOT = pathlib.Path(os.environ.get("RUX_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
CASES = ROOT / "tests" / "cases"
CIF_CASES = ROOT / "tests" / "cif2rux" / "cases"
EXAMPLE = ROOT / "examples" / "QUARZ.RUX"
EXAMPLE_TARGET = ROOT / "examples" / "QUARZ.TOV.expected"


def conversion_cases():
    """Each case folder of rux2tov whose reply names its one structure file."""
    for case in sorted(CASES.iterdir()):
        reply = (case / "reply").read_text().splitlines()[0]
        structure = case / "in" / (reply + ".RUX")
        if structure.is_file():
            yield pytest.param(case, structure, reply, id=case.name)


@pytest.mark.parametrize("case,structure,reply", list(conversion_cases()))
def test_convert_gives_what_the_program_gives(case, structure, reply):
    run = rux2tov.convert(structure.read_bytes(), name=reply)
    assert run.status == int((case / "status").read_text())
    assert run.console.encode() == (case / "stdout").read_bytes()
    if (case / "error").exists():  # the report's fixed head: its message text is the run's own
        head = "\r\nrun-time error " + (case / "error").read_text().strip() + "\r\n- "
        assert run.errors.startswith(head) and run.errors.count("\r\n") == 3
    else:
        stderr = case / "stderr"
        assert run.errors.encode() == (stderr.read_bytes() if stderr.exists() else b"")
    expected = list((case / "expect").glob("*.TOV")) if (case / "expect").is_dir() else []
    if expected:
        assert run.target == expected[0].read_bytes()
    assert run.ok == (run.status == 0)


def test_convert_takes_text_and_bytes_alike():
    text = EXAMPLE.read_text(encoding="latin-1")
    by_text = rux2tov.convert(text, name="QUARZ")
    by_bytes = rux2tov.convert(EXAMPLE.read_bytes(), name="QUARZ")
    assert by_text.status == by_bytes.status == 0
    assert by_text.target == by_bytes.target == EXAMPLE_TARGET.read_bytes()
    for like in (bytearray(EXAMPLE.read_bytes()), memoryview(EXAMPLE.read_bytes())):
        assert rux2tov.convert(like, name="QUARZ").target == by_bytes.target
    assert "Stop - Program terminated." in by_text.console


def test_a_name_the_dialogue_would_not_keep_is_a_failed_run():
    run = rux2tov.convert(EXAMPLE.read_bytes(), name="CON")
    assert run.status == 1
    assert run.errors != ""
    assert run.target == b""


def test_threads_converting_side_by_side_give_the_bytes_of_one_by_one():
    cases = [(s.read_bytes(), r) for _, s, r in (p.values for p in conversion_cases())]
    alone = [rux2tov.convert(text, name=reply) for text, reply in cases]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(lambda c: rux2tov.convert(c[0], name=c[1]), cases * 8))
    for k, run in enumerate(together):
        one = alone[k % len(cases)]
        assert (run.status, run.target, run.console, run.errors) == (
            one.status, one.target, one.console, one.errors)


def test_convert_refuses_what_is_no_text():
    with pytest.raises(TypeError):
        rux2tov.convert(42)
    with pytest.raises(TypeError):
        rux2tov.convert(b"", name=None)


def test_import_cif_writes_what_cif2rux_writes():
    quartz = CIF_CASES / "quartz"
    blocks = rux2tov.import_cif((quartz / "in" / "quartz.cif").read_bytes())
    assert [b.kind for b in blocks] == ["structure"]
    assert blocks[0].name == "quartz"
    assert blocks[0].structure_text.encode() == (quartz / "expect" / "quartz.RUX").read_bytes()
    assert blocks[0].refusal is None and blocks[0].warnings == []


def test_import_cif_file_reads_gzip_and_gives_refusals_as_values(tmp_path):
    quartz = (CIF_CASES / "quartz" / "in" / "quartz.cif").read_bytes()
    packed = tmp_path / "quartz.cif.gz"
    packed.write_bytes(gzip.compress(quartz))
    assert [b.structure_text for b in rux2tov.import_cif_file(packed)] == [
        b.structure_text for b in rux2tov.import_cif(quartz)]
    # A file cut short cannot be inflated: OSError with the program's line, and no number of the
    # system's.
    cut = tmp_path / "cut.cif.gz"
    cut.write_bytes(gzip.compress(quartz)[:200])
    with pytest.raises(OSError) as raised:
        rux2tov.import_cif_file(cut)
    assert str(raised.value) == f"{cut}: cannot read: gzip: unexpected end of file"
    assert raised.value.errno is None
    refused = quartz.replace(b"_cell_length_a 4.9134(3)", b"_cell_length_a 0")
    [block] = rux2tov.import_cif(refused)
    assert block.kind == "refused" and block.structure_text is None
    assert "cell a is 0.0000" in block.refusal


def test_import_and_convert_every_fixture_cif():
    written = 0
    for cif in sorted(CIF_CASES.glob("*/in/**/*.cif")):
        try:
            blocks = rux2tov.import_cif_file(cif)
        except ValueError:
            continue  # the fixtures of files that are no CIF
        for block in blocks:
            if block.kind != "structure":
                continue
            run = rux2tov.convert(block.structure_text, name="BLOCK")
            assert run.status in (0, 2, 3), (cif, block.name, run.errors)
            if run.status in (0, 3):
                target = rux2tov.read_target(run.target)
                assert len(target.atoms) == block.structure_text.count(" ATCO")
                written += 1
    assert written > 20


def test_import_errors_are_exceptions_for_misuse_and_unreadable_input(tmp_path):
    with pytest.raises(ValueError):
        rux2tov.import_cif("this is no CIF {")
    with pytest.raises(OSError):
        rux2tov.import_cif_file(tmp_path / "missing.cif")
    for choice in (0, -1, 3):
        with pytest.raises(ValueError):
            rux2tov.import_cif(b"data_x\n_cell_length_a 1\n", origin_choice=choice)


def test_read_target_of_the_example():
    whole = EXAMPLE_TARGET.read_bytes()
    for source in (whole, bytearray(whole), memoryview(whole), str(EXAMPLE_TARGET), EXAMPLE_TARGET):
        target = rux2tov.read_target(source)
        assert target.title == "Quartz test"
        assert target.cell == (4.9134, 4.9134, 5.4052, 90.0, 90.0, 120.0)
        assert target.centric is False
        assert target.lattice_letter == "P"
        assert target.centring_vectors == [(0.0, 0.0, 0.0)]
        assert [a.name for a in target.atoms] == ["SI1", "O1"]
        assert target.atoms[0].coordinates == (0.4697, 0.0, 0.0)
        assert target.operations[0].rotation == ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0))
    cif = rux2tov.read_target(EXAMPLE_TARGET).to_cif()
    assert "_cell_length_a 4.9134" in cif and "data_QUARZ" in cif


def test_a_field_of_asterisks_reads_as_none():
    text = EXAMPLE.read_bytes().replace(b"SI1       .00010", b"SI1      1.50000", 1)
    assert text != EXAMPLE.read_bytes()
    run = rux2tov.convert(text, name="QUARZ")
    assert run.status == 3
    target = rux2tov.read_target(run.target)
    assert None in target.atoms[0].deviations


def test_bytes_that_are_no_target_are_a_clear_error(tmp_path):
    whole = EXAMPLE_TARGET.read_bytes()
    for bad in (b"", b"not a target\r\n", whole[: len(whole) // 2], whole.replace(b"4.9134", b"4.91x4", 1)):
        with pytest.raises(ValueError, match=r"^target(:\d+)?: ."):
            rux2tov.read_target(bad)
    with pytest.raises(ValueError, match=r"^target: the file is empty"):
        rux2tov.read_target(b"")  # a fault of no line names none
    with pytest.raises(OSError):
        rux2tov.read_target(tmp_path / "missing.TOV")
    with pytest.raises(IsADirectoryError):
        rux2tov.read_target(tmp_path)
    with pytest.raises(TypeError):
        rux2tov.read_target(3.5)


def test_text_keeps_every_byte_both_ways():
    """Bytes of the system's text that are no UTF-8 (a Latin-1 title, as older structure files
    hold) come back as surrogates that encode to them again; a str argument is given in UTF-8."""
    latin = EXAMPLE.read_bytes().replace(b"Quartz test", b"Qu\xe4rz test", 1)
    run = rux2tov.convert(latin, name="QUARZ")
    assert run.status == 0
    title = rux2tov.read_target(run.target).title
    assert title.encode("utf-8", "surrogateescape") == b"Qu\xe4rz test"
    text = EXAMPLE.read_text(encoding="ascii").replace("Quartz test", "Qu\u00e4rz test", 1)
    by_text = rux2tov.convert(text, name="QUARZ")
    assert b"Qu\xc3\xa4rz test" in by_text.target
    assert rux2tov.read_target(by_text.target).title == "Qu\u00e4rz test"

