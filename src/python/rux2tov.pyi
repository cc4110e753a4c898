"""The rux2tov conversion, cif2rux's CIF import and the target reader, in process."""

import os
from typing import Literal, Optional, Tuple, Union

_Number = Optional[float]
_Triple = Tuple[_Number, _Number, _Number]
_Text = Union[str, bytes, bytearray, memoryview]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

__version__: str

class CifWarning(UserWarning):
    """What Target.to_cif warns of: a value the CIF could not keep as the target holds it."""

class Conversion:
    """What one conversion run gave, as rux2tov gives it."""

    @property
    def status(self) -> int:
        """0 complete, 1 run-time error, 2 failed check or missing section, 3 asterisks."""
    @property
    def target(self) -> bytes:
        """The target file's bytes: complete, or as far as the run got."""
    @property
    def console(self) -> str:
        """Standard output: the dialogue and the stop text, CR LF line ends."""
    @property
    def errors(self) -> str:
        """Standard error: the error report or the overflow note, CR LF line ends."""
    @property
    def ok(self) -> bool:
        """Whether the target file is complete with every value in its field (status 0)."""

def convert(structure_text: _Text, *, name: str = "STRUCT") -> Conversion:
    """Converts a structure file's text as rux2tov does for the reply NAME, without files."""

class Block:
    """One data block of a CIF as cif2rux judges it."""

    @property
    def name(self) -> str:
        """The data block's name."""
    @property
    def kind(self) -> Literal["structure", "refused", "passed_over"]:
        """Whether the block gave a structure file, was refused, or holds no structure."""
    @property
    def structure_text(self) -> Optional[str]:
        """The structure file's text (.RUX), or None when the block gave none."""
    @property
    def refusal(self) -> Optional[str]:
        """cif2rux's message for a refused block, or None."""
    @property
    def note(self) -> Optional[str]:
        """cif2rux's note for a block passed over, or None."""
    @property
    def warnings(self) -> list[str]:
        """cif2rux's warnings for the block, in their order."""

def import_cif(
    text: _Text, *, origin_choice: Optional[int] = None, source: str = "-"
) -> list[Block]:
    """Judges each data block of a CIF's text; ValueError for text that is no CIF."""

def import_cif_file(path: _Path, *, origin_choice: Optional[int] = None) -> list[Block]:
    """The same for a CIF file (.gz too); the system's OSError when it cannot be read."""

class Atom:
    """An atom record of a target file."""

    @property
    def name(self) -> str: ...
    @property
    def coordinates(self) -> _Triple: ...
    @property
    def deviations(self) -> _Triple: ...
    @property
    def line(self) -> int: ...

class Operation:
    """A symmetry record: a rotation and a translation."""

    @property
    def rotation(self) -> Tuple[_Triple, _Triple, _Triple]: ...
    @property
    def translation(self) -> _Triple: ...
    @property
    def line(self) -> int: ...

class Target:
    """A target file read back, field by field; None where a field is asterisks."""

    @property
    def title(self) -> str: ...
    @property
    def atom_count(self) -> Optional[int]: ...
    @property
    def cell(self) -> Tuple[_Number, _Number, _Number, _Number, _Number, _Number]: ...
    @property
    def centric(self) -> bool: ...
    @property
    def centring_vectors(self) -> list[_Triple]: ...
    @property
    def lattice_letter(self) -> Optional[str]: ...
    @property
    def operations(self) -> list[Operation]: ...
    @property
    def atoms(self) -> list[Atom]: ...
    def to_cif(self, block_name: Optional[str] = None) -> str:
        """The target as a CIF, as tov2cif writes it; warnings as CifWarning."""

def read_target(
    data_or_path: Union[bytes, bytearray, memoryview, str, os.PathLike[str], os.PathLike[bytes]]
) -> Target:
    """Reads a target file: bytes are its content, a str or path-like names a file."""
