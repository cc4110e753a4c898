"""Every real CIF of build/cif-data through the module: judged, converted, read back, as CIF."""

import os
import pathlib

import pytest

import rux2tov

gemmi = pytest.importorskip("gemmi")
DATA = pathlib.Path(os.environ.get("RUX_CIF_DATA", "build/cif-data"))


@pytest.mark.cifdata
def test_every_real_cif_goes_the_whole_way():
    cifs = sorted(DATA.rglob("*.cif"))
    assert len(cifs) > 500, f"no real CIFs under {DATA}"
    counts = {"structure": 0, "refused": 0, "passed_over": 0, "converted": 0, "no CIF": 0}
    for cif in cifs:
        try:
            blocks = rux2tov.import_cif_file(cif)
        except ValueError as fault:  # what cif2rux says of a file that is no CIF
            assert str(fault).startswith(str(cif) + ":")
            counts["no CIF"] += 1
            continue
        for block in blocks:
            counts[block.kind] += 1
            if block.kind != "structure":
                assert (block.refusal or block.note), (cif, block.name)
                continue
            run = rux2tov.convert(block.structure_text, name="REAL")
            assert run.status in (0, 3), (cif, block.name, run.console, run.errors)
            target = rux2tov.read_target(run.target)
            assert len(target.atoms) == block.structure_text.count(" ATCO")
            assert target.lattice_letter is not None
            written = gemmi.cif.read_string(target.to_cif(block_name="real")).sole_block()
            assert written.find_value("_cell_length_a") is not None
            assert len(written.find_loop("_atom_site_label")) == len(target.atoms)
            counts["converted"] += 1
    assert counts["converted"] > 450 and counts["no CIF"] < 10, counts
