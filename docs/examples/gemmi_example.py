"""A CIF to a target file and back, looked at with gemmi: python3 gemmi_example.py [CIF]."""

import pathlib
import sys

import gemmi

import rux2tov

here = pathlib.Path(__file__).resolve().parents[2]
path = sys.argv[1] if len(sys.argv) > 1 else here / "examples/corundum.cif"
for block in rux2tov.import_cif_file(path):
    if block.kind != "structure":
        print(block.name, block.kind, block.refusal or block.note)
        continue
    run = rux2tov.convert(block.structure_text, name=block.name.upper())
    print(block.name, "status", run.status, len(run.target), "target bytes")
    if run.status not in (0, 3):
        print(run.console + run.errors)
        continue
    target = rux2tov.read_target(run.target)
    # The target as a CIF, read by gemmi as a small-molecule structure.
    small = gemmi.make_small_structure_from_block(gemmi.cif.read_string(target.to_cif()).sole_block())
    print(" cell", small.cell.parameters, "group", small.find_spacegroup().hm if small.find_spacegroup() else "?")
    for site in small.sites:
        print(f" {site.label:6} {site.fract.x:8.5f} {site.fract.y:8.5f} {site.fract.z:8.5f}")
