#!/usr/bin/env python3
"""Fails when a module of the pages imports across the layers of ui/src.

The layers and what each may import are the table "page-layers" of docs/ARCHITECTURE.md (read
through layer_tables.py). Every folder directly under ui/src is a layer, and so is a deeper folder
that has a row of its own (say "content/navigation"): its files belong to it, not to the folder above, and
the folder above reaches it only if its row names it. A module may import its own layer, core/, and the index.ts of each
layer its row below names; app/, test/ and the entry script at the top of ui/src may import anything. A test file (*.test.ts, *.test.tsx, *.test-d.ts) may also import the
helpers in test/. Relative paths stay inside their folder; other folders are named through "@/".

Read are the module references of every .ts and .tsx file: import and export ... from, bare and
dynamic imports, vi.mock-style references and module augmentations (declare module). An import
outside the row, or of a feature's file other than its index.ts, is reported as

    <file>:<line>: '<import>' <what is wrong>; <folder> may import <what its row allows>

and the exit status is 1. A table that names an unknown folder or has a cycle, or a map whose table
cannot be read, exits with 2.

Usage: check_ui_layers.py [--root UI_SRC] [--map ARCHITECTURE.md]
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_tables  # noqa: E402  (beside this script)

EVERYTHING = "*"
TOP = "."  # the files directly in ui/src: main.tsx, the entry script


def load_table(path=layer_tables.DEFAULT_MAP):
    """{folder: the features whose index.ts it may import, or EVERYTHING} from the map's table
    "page-layers" ("." is the top of ui/src)."""
    table = {}
    for row in layer_tables.rows("page-layers", path):
        folder, allowed = row[0], row[1]
        table[folder] = EVERYTHING if allowed == "everything" else tuple(layer_tables.names(allowed))
    return table


# The table as the map holds it; a map that cannot be read leaves it empty and main() says why.
try:
    MAY_IMPORT = load_table()
    MAP_PROBLEM = None
except layer_tables.TableError as problem:
    MAY_IMPORT, MAP_PROBLEM = {}, str(problem)

DEFAULT_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "src")
SOURCE_SUFFIXES = (".ts", ".tsx")
TEST_FILE = re.compile(r"\.test(-d)?\.tsx?$")
CANDIDATES = ("", ".ts", ".tsx", ".d.ts", "/index.ts", "/index.tsx")
INDEX_NAMES = ("", "index", "index.ts", "index.tsx")

# String literals and comments, in source order. Template literals are skipped whole so that
# nothing inside one reads as code.
TOKEN = re.compile(
    r"""(?P<string>'(?:\\.|[^'\\\n])*'|"(?:\\.|[^"\\\n])*")"""
    r"""|(?P<template>`(?:\\.|[^`\\])*`)"""
    r"""|(?P<comment>//[^\n]*|/\*.*?\*/)""",
    re.S,
)
# What precedes a string that names a module.
MODULE_LEAD = re.compile(
    r"(?:\bfrom|\bimport|\bimport\s*\(|\bvi\s*\.\s*(?:mock|doMock|unmock|doUnmock|importActual|importMock)\s*\("
    r"|\bdeclare\s+module)\s*$"
)


def table_problems(table):
    """Rows that name unknown folders, and cycles among the features' rows."""
    problems = []
    for folder, row in table.items():
        if row == EVERYTHING:
            continue
        for other in row:
            if other not in table:
                problems.append(f"layer table: {folder} names {other}, which has no row")
            elif table[other] == EVERYTHING:
                problems.append(f"layer table: {folder} names {other}, which may import everything")
    done, visiting = set(), []

    def visit(folder):
        if folder in done:
            return
        if folder in visiting:
            cycle = visiting[visiting.index(folder):] + [folder]
            problems.append("layer table: cycle " + " -> ".join(cycle))
            return
        visiting.append(folder)
        row = table.get(folder, ())
        for other in () if row == EVERYTHING else row:
            visit(other)
        visiting.pop()
        done.add(folder)

    for folder in table:
        visit(folder)
    return problems


def module_references(text):
    """(line, specifier) of every module reference in a source text."""
    found = []
    code_tail = ""
    position = 0
    for token in TOKEN.finditer(text):
        code_tail = (code_tail + text[position:token.start()])[-120:]
        if token.lastgroup == "string" and MODULE_LEAD.search(code_tail):
            found.append((text.count("\n", 0, token.start()) + 1, token.group()[1:-1]))
        # a string or comment stands between code pieces, never as part of a lead
        code_tail += " _ " if token.lastgroup != "comment" else "\n" * token.group().count("\n") + " "
        position = token.end()
    return found


def layer_of(path, table=MAY_IMPORT):
    """The layer a path belongs to: the deepest folder with a row, else its top folder."""
    head, _, rest = path.partition("/")
    if not rest:
        return TOP
    deepest = head
    for layer in table:
        if "/" in layer and path.startswith(layer + "/") and len(layer) > len(deepest):
            deepest = layer
    return deepest


def resolve(root, importer, specifier):
    """The imported path relative to root, or None for a package. Unresolved paths stay as written."""
    if specifier.startswith("@/"):
        target = specifier[2:]
    elif specifier in (".", "..") or specifier.startswith(("./", "../")):
        target = os.path.normpath(os.path.join(os.path.dirname(importer), specifier)).replace(os.sep, "/")
    else:
        return None
    for suffix in CANDIDATES:
        if os.path.isfile(os.path.join(root, target + suffix)):
            return (target + suffix).replace("//", "/")
    return target


def allowed_text(folder, row, test_file):
    if row == EVERYTHING:
        return "everything"
    parts = [folder] if folder == "core" else [folder, "core"]
    parts += [f"{other} (index.ts)" for other in sorted(row)]
    if test_file:
        parts.append("test")
    return ", ".join(parts)


def problem(root, importer, specifier, table):
    """What is wrong with one import, or None."""
    target = resolve(root, importer, specifier)
    if target is None:
        return None
    if target == ".." or target.startswith("../"):
        return "reaches outside ui/src"
    folder = layer_of(importer, table)
    if target in table or os.path.isdir(os.path.join(root, target)):
        target += "/index.ts"  # a folder named whole means its index.ts
    target_layer = layer_of(target, table)
    inside = target[len(target_layer) + 1:] if target_layer != TOP else target
    if specifier.startswith(".") and target_layer != folder:
        return f"leaves {folder}/ by a relative path (other folders are named through @/)"
    row = table[folder]
    if row == EVERYTHING or target_layer in (folder, "core"):
        return None
    if target_layer == "test" and TEST_FILE.search(importer):
        return None
    if target_layer not in row:
        return f"imports {target_layer if target_layer != TOP else 'the top of ui/src'}"
    if inside not in INDEX_NAMES:
        return f"reaches inside {target_layer}/ instead of its index.ts"
    return None


def check(root, table=MAY_IMPORT):
    """Report lines for every import across the layers under root."""
    reports = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            importer = os.path.relpath(path, root).replace(os.sep, "/")
            layer = layer_of(importer, table)
            shown = os.path.relpath(path)
            if layer not in table:
                reports.append(f"{shown}: the folder {layer}/ has no row in the layer table")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line, specifier in module_references(text):
                wrong = problem(root, importer, specifier, table)
                if wrong:
                    allowed = allowed_text(layer, table[layer], bool(TEST_FILE.search(importer)))
                    reports.append(f"{shown}:{line}: '{specifier}' {wrong}; {layer} may import {allowed}")
    return reports


def main(argv=None):
    parser = argparse.ArgumentParser(description="Checks the layering of the pages' imports.")
    parser.add_argument("--root", default=DEFAULT_ROOT, help="the pages' source folder (default: ui/src)")
    parser.add_argument("--map", default=None, help="the map holding the table (default: docs/ARCHITECTURE.md)")
    args = parser.parse_args(argv)
    table = MAY_IMPORT
    if args.map is not None:
        try:
            table = load_table(args.map)
        except layer_tables.TableError as problem:
            print(problem)
            return 2
    elif MAP_PROBLEM is not None:
        print(MAP_PROBLEM)
        return 2
    broken_table = table_problems(table)
    if broken_table:
        print("\n".join(broken_table))
        return 2
    if not os.path.isdir(args.root):
        print(f"{args.root}: no such folder")
        return 2
    reports = check(args.root, table)
    if reports:
        print("\n".join(reports))
        print(f"{len(reports)} import(s) break the layering of the pages")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
