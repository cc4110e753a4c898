"""What the module says of its input: names from it quoted to 80 characters, files of the other
programs said for what they are."""

import os
import pathlib

import pytest

import rux2tov

ROOT = pathlib.Path(os.environ.get("RUX_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
LONG = ROOT / "tests" / "cif2rux" / "cases" / "long-names" / "in" / "long.cif"


def test_a_long_block_name_is_cut_where_it_is_said_and_kept_whole_as_the_name():
    [block] = rux2tov.import_cif(LONG.read_bytes(), source="long.cif")
    assert len(block.name) == len("quartz-") + 200
    shown = block.name[:80] + "..."
    assert repr(block) == "<rux2tov.Block " + shown + ": structure>"
    assert block.warnings and all("block " + shown + ": warning: " in w for w in block.warnings)
    assert max(len(w) for w in block.warnings) < 300


def test_files_of_the_other_programs_are_said_for_what_they_are():
    with pytest.raises(ValueError, match=r"^target: this is a structure file \(keyword sections\), "
                                         r"which rux2tov reads, not a target file$"):
        rux2tov.read_target((ROOT / "examples" / "QUARZ.RUX").read_bytes())
    with pytest.raises(ValueError, match=r"^target: this is a CIF \(data blocks\)"):
        rux2tov.read_target((ROOT / "examples" / "corundum.cif").read_bytes())
    with pytest.raises(ValueError, match=r"^x: this is a target file \(fixed-column records\), "
                                         r"which tov2cif reads, not a CIF$"):
        rux2tov.import_cif((ROOT / "examples" / "QUARZ.TOV.expected").read_bytes(), source="x")
