#!/usr/bin/env python3
"""Fails when a file includes a layer above its own.

  platform            GTK and WebKit (only in platform/gtk_*.cpp); nothing of the program above it
  shell               the floor the subsystems stand on; only startup.cpp and commands.cpp (the
                      composition root) include the subsystems
  library, runner, notes, sites, integrity
                      the shell and each other, never the composition root
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
SUBSYSTEMS = {"library", "runner", "notes", "sites", "integrity"}
ROOT_FILES = {"shell/startup.cpp", "shell/commands.cpp", "shell/startup.h", "shell/commands.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def problems():
    for folder, _, files in os.walk(ROOT):
        for name in files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
            layer = rel.split("/")[0]
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    top = target.split("/")[0]
                    where = f"{rel}:{number}: {target}"
                    if (top in ("gtk", "webkit2", "gdk", "glib", "gio") or target.startswith("gtk/")) and \
                            not (layer == "platform" and name.startswith("gtk_")):
                        yield f"{where} (GTK/WebKit outside platform/gtk_*.cpp)"
                    if layer == "platform" and (top == "shell" or top in SUBSYSTEMS):
                        yield f"{where} (platform includes a layer above it)"
                    if layer == "shell" and top in SUBSYSTEMS and rel not in ROOT_FILES:
                        yield f"{where} (only the composition root includes subsystems)"
                    if target in ROOT_FILES and rel not in ROOT_FILES and rel != "main.cpp":
                        yield f"{where} (the composition root is included from below)"


found = list(problems())
for p in found:
    print(p)
sys.exit(1 if found else 0)
