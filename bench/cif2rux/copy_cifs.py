#!/usr/bin/env python3
"""Copies of real CIFs of which no two are alike, for cif2rux's benchmark.

Copy n of FILE.cif is FOLDER/NNN-FILE.cif (the number in front, where a name cut to its longest
keeps it): every data block's name gets "-NNN" too, so that the title, the file's name and
every block's name are its own, and the first site's x coordinate
has its last digit changed (so that no table kept from file to file sees the same sites twice).
A file whose site loop this plain reading does not find keeps its coordinates: its new names
alone set it apart. The copies are made round-robin over the files until COUNT exist.

usage: copy_cifs.py COUNT FOLDER CIF...   (prints how many copies had a coordinate changed)
"""
import os
import re
import sys

TOKEN = re.compile(rb"'[^'\n]*'(?=\s|$)|\"[^\"\n]*\"(?=\s|$)|\S+")


def rename_blocks(text, mark):
    """Every data block header outside a text field, its name followed by `mark`."""
    lines = text.split(b"\n")
    in_field = False
    for i, line in enumerate(lines):
        if line.startswith(b";"):
            in_field = not in_field
        elif not in_field and line[:5].lower() == b"data_":
            name = line.split()[0]
            lines[i] = name + mark + line[len(name):]
    return b"\n".join(lines)


def change_coordinate(text, n):
    """The first site's x coordinate with its last digit changed, or None."""
    lines = text.split(b"\n")
    for i, line in enumerate(lines):
        if line.strip().lower() != b"loop_":
            continue
        tags = []
        k = i + 1
        while k < len(lines) and lines[k].lstrip().startswith(b"_"):
            tags.append(lines[k].split()[0].lower())
            k += 1
        if b"_atom_site_fract_x" not in tags:
            continue
        column = tags.index(b"_atom_site_fract_x")
        # The first row's values, from the line after the tags on.
        start = sum(len(line) + 1 for line in lines[:k])
        seen = 0
        for token in TOKEN.finditer(text, start):
            if token.group().startswith(b";") or token.group().startswith(b"_"):
                return None
            if seen == column:
                value = token.group()
                digits = [j for j, c in enumerate(value.split(b"(")[0]) if 48 <= c <= 57]
                if not digits:
                    return None
                at = token.start() + digits[-1]
                new = (text[at] - 48 + 1 + n % 9) % 10 + 48
                return text[:at] + bytes([new]) + text[at + 1:]
            seen += 1
        return None
    return None


def main():
    count, folder, sources = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    os.makedirs(folder, exist_ok=True)
    texts = []
    for path in sources:
        with open(path, "rb") as f:
            texts.append((os.path.splitext(os.path.basename(path))[0], f.read()))
    changed = 0
    for n in range(count):
        stem, text = texts[n % len(texts)]
        copy = n // len(texts) + 1
        mark = b"-%03d" % copy
        out = rename_blocks(text, mark)
        moved = change_coordinate(out, copy)
        if moved is not None:
            out = moved
            changed += 1
        with open(os.path.join(folder, "%03d-%s.cif" % (copy, stem)), "wb") as f:
            f.write(out)
    print(changed)


if __name__ == "__main__":
    main()
