#!/usr/bin/env python3
"""Fails when a native source file includes a layer it may not.

The table below is the layering of src/ (LAYOUT.md): a folder may include itself and the folders in
its row. A subsystem reaches another subsystem only through the headers listed in SHARED_HEADERS.
GTK and WebKit headers belong to the platform layer's gtk_*.cpp files alone.
"""
import argparse
import os
import re
import sys

SUBSYSTEMS = ["auth", "updates", "library", "runner", "notes", "sites", "integrity"]

MAY_INCLUDE = {
    "platform": [],
    "core": ["platform"],
    **{s: ["core", "platform"] for s in SUBSYSTEMS},
    "app": ["core", "platform", *SUBSYSTEMS],
    "main.cpp": ["app"],
    "compat": [],
}

# Headers of one subsystem that another may include: {header: [subsystems allowed]}.
SHARED_HEADERS = {}

GTK_TOPS = {"gtk", "gdk", "glib", "gio", "webkit2", "webkit", "libsoup", "cairo", "pango", "glib-object.h",
            "glib.h", "gtk.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def layer_of(rel):
    head = rel.split("/")[0]
    return head


def problems(root):
    known = set(MAY_INCLUDE)
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            layer = layer_of(rel)
            if layer not in known:
                yield f"{rel}: folder '{layer}' has no row in the layering table"
                continue
            allowed = MAY_INCLUDE[layer]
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
                    if layer in SUBSYSTEMS and layer in SHARED_HEADERS.get(target, []):
                        continue
                    may = ", ".join(allowed) if allowed else "nothing of the program"
                    yield f"{where}: '{layer}' may include {may}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src"))
    args = parser.parse_args()
    found = list(problems(args.root))
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
