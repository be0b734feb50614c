"""The layering tables of docs/ARCHITECTURE.md, as the layering checks read them.

A table is found by the marker line `<!-- table: <name> -->` above it: the first Markdown table
after the marker, header and separator rows skipped. Each row comes back as its cells, stripped of
spaces and backticks; a cell listing several names ("`core`, `platform`") reads as a list through
names(). A missing marker, or a marker with no table under it, raises TableError naming the file
and the table, so a check whose map went astray says so instead of passing.
"""
import os

DEFAULT_MAP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "ARCHITECTURE.md")
NONE = {"—", "-", ""}


class TableError(Exception):
    pass


def rows(name, path=DEFAULT_MAP):
    """The body rows of the table marked `name`, each a list of cells."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise TableError(f"{path}: cannot be read ({e.strerror})") from e
    marker = f"<!-- table: {name} -->"
    try:
        at = next(i for i, line in enumerate(lines) if line.strip() == marker)
    except StopIteration:
        raise TableError(f"{path}: no table marked '{marker}'") from None
    at += 1
    while at < len(lines) and not lines[at].strip():
        at += 1
    table = []
    while at < len(lines) and lines[at].lstrip().startswith("|"):
        table.append(lines[at].strip())
        at += 1
    if len(table) < 2:
        raise TableError(f"{path}: the marker '{marker}' has no table under it")
    width = len(cells(table[0]))
    body = [cells(line) for line in table[2:]]
    for number, row in enumerate(body, 1):
        if len(row) != width:
            raise TableError(f"{path}: table '{name}' row {number} has {len(row)} cells, its header {width}")
    return body


def cells(line):
    inner = line.strip()
    if inner.startswith("|"):
        inner = inner[1:]
    if inner.endswith("|"):
        inner = inner[:-1]
    return [cell.strip().replace("`", "") for cell in inner.split("|")]


def names(cell):
    """The names a cell lists, comma-separated; none for an empty cell or a dash."""
    if cell.strip() in NONE:
        return []
    return [part.strip() for part in cell.split(",") if part.strip()]


def edited_copy(folder, old, new, path=DEFAULT_MAP):
    """For the checks' own tests: a copy of the map in `folder` with the text `old` replaced by `new`;
    answers the copy's path. A map that no longer holds `old` raises TableError."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise TableError(f"{path}: no longer holds {old!r}")
    copy = os.path.join(folder, os.path.basename(path))
    with open(copy, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))
    return copy
