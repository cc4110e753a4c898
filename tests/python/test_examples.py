"""The examples of docs/python.md run as a user runs them, with this build's module."""

import os
import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "docs" / "examples"


def run_example(name):
    return subprocess.run([sys.executable, str(EXAMPLES / name)], capture_output=True, text=True,
                          env=dict(os.environ), check=True).stdout


def test_the_gemmi_example_reads_the_target_back_as_the_cif_gave_it():
    pytest.importorskip("gemmi")
    out = run_example("gemmi_example.py")
    assert "1010914 status 0" in out
    assert "group R -3 c" in out
    assert " Al1     0.35500  0.35500  0.35500" in out


def test_the_pymatgen_example_converts_a_structure_made_in_pymatgen():
    pytest.importorskip("pymatgen.core")
    out = run_example("pymatgen_example.py")
    assert "status 0" in out
    assert "lattice F centric True cell (5.64, 5.64, 5.64, 90.0, 90.0, 90.0)" in out
