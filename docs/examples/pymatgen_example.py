"""A pymatgen Structure written as CIF, then converted: python3 pymatgen_example.py."""

from pymatgen.core import Lattice, Structure
from pymatgen.io.cif import CifWriter

import rux2tov

# Rock salt, made in pymatgen from its space group.
salt = Structure.from_spacegroup("Fm-3m", Lattice.cubic(5.64), ["Na", "Cl"], [[0, 0, 0], [0.5, 0.5, 0.5]])
cif = str(CifWriter(salt, symprec=0.01))

[block] = [b for b in rux2tov.import_cif(cif) if b.kind == "structure"]
for warning in block.warnings:
    print(warning)
run = rux2tov.convert(block.structure_text, name="NACL")
print("status", run.status)
target = rux2tov.read_target(run.target)
print("lattice", target.lattice_letter, "centric", target.centric, "cell", target.cell)
for atom in target.atoms:
    print(atom.name, atom.coordinates)
