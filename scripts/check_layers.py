#!/usr/bin/env python3
"""Fails when a native source file includes a layer it may not.

The layering of src/ is the table "native-layers" of docs/ARCHITECTURE.md (read through
layer_tables.py): a folder may include itself and the folders in its row. A subsystem reaches another
subsystem only through the headers its table "shared-headers" lists. GTK and WebKit headers belong to
the platform layer's gtk_* files alone.

Usage: check_layers.py [--root SRC] [--map ARCHITECTURE.md]; a map whose tables cannot be read exits 2.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_tables  # noqa: E402  (beside this script)

EVERY_SUBSYSTEM = "every subsystem"


def load_tables(path=layer_tables.DEFAULT_MAP):
    """(subsystems, may_include, shared_headers) from the map: the folders whose layer is "subsystem",
    {folder: [folders it may include]} and {header: [subsystems that may include it]}."""
    layers = layer_tables.rows("native-layers", path)
    if any(len(row) != 3 for row in layers):
        raise layer_tables.TableError(f"{path}: table 'native-layers' has the columns folder | layer | may include")
    subsystems = [folder for folders, kind, _ in layers if kind == "subsystem" for folder in layer_tables.names(folders)]
    may_include = {}
    for folders, _, allowed in layers:
        row = []
        for name in layer_tables.names(allowed):
            row.extend(subsystems if name == EVERY_SUBSYSTEM else [name])
        for folder in layer_tables.names(folders):
            may_include[folder] = list(row)
    for folder, row in may_include.items():
        for other in row:
            if other not in may_include:
                raise layer_tables.TableError(f"{path}: table 'native-layers': {folder} names {other}, which has no row")
    shared = {}
    for row in layer_tables.rows("shared-headers", path):
        header, who = row[0], row[1]
        shared[header] = layer_tables.names(who)
    return subsystems, may_include, shared


GTK_TOPS = {"gtk", "gdk", "glib", "gio", "webkit2", "webkit", "libsoup", "cairo", "pango", "glib-object.h",
            "glib.h", "gtk.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def layer_of(rel):
    head = rel.split("/")[0]
    return head


def problems(root, tables):
    subsystems, may_include, shared_headers = tables
    known = set(may_include)
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            layer = layer_of(rel)
            if layer not in known:
                yield f"{rel}: folder '{layer}' has no row in the layering table"
                continue
            allowed = may_include[layer]
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    top = target.split("/")[0]
                    where = f"{rel}:{number}: #include {target}"
                    if top in GTK_TOPS and not (layer == "platform" and name.startswith("gtk_")):
                        yield f"{where}: GTK and WebKit belong to platform/gtk_*.cpp only"
                        continue
                    if top not in known or top == layer:
                        continue
                    if top in allowed:
                        continue
                    if layer in subsystems and layer in shared_headers.get(target, []):
                        continue
                    may = ", ".join(allowed) if allowed else "nothing of the program"
                    yield f"{where}: '{layer}' may include {may}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
    parser.add_argument("--map", default=layer_tables.DEFAULT_MAP, help="the map holding the layering tables")
    args = parser.parse_args()
    try:
        tables = load_tables(args.map)
    except layer_tables.TableError as e:
        print(e)
        return 2
    found = list(problems(args.root, tables))
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
