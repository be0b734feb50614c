#!/usr/bin/env python3
"""Fails when a page reads a custom property (a CSS variable) that nothing defines.

A read is `var(--name)` anywhere in the .css, .ts and .tsx files of ui/src (style sheets, Tailwind
arbitrary values such as "bg-[var(--name)]", inline styles, style sheets held in strings). A read
with a fallback, `var(--name, value)`, is left alone: the fallback is what such a page means to show
where no one sets the name. An undefined name without one resolves to nothing, and whatever it
colours (a button, a border, a dot) silently disappears.

A name counts as defined when any of these sets it:
- a declaration "--name: value" in a style sheet (the themes of index.css, rules of a class) or in a
  style sheet kept in a string;
- an inline style set from code: the key '--name' of a style object, style.setProperty('--name', …),
  or a Tailwind arbitrary property "[--name:value]";
- the theme of Tailwind itself (ui/node_modules/tailwindcss/theme.css, when installed).
Test files (*.test.ts, *.test.tsx) are not pages and are not read.

Each undefined read is reported as

    <file>:<line>: var(--name) is defined nowhere (no theme, no style sets it)

and the exit status is 1.

Usage: check_ui_tokens.py [--root UI_SRC]
"""
import argparse
import os
import re
import sys

DEFAULT_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "src")
SUFFIXES = (".css", ".ts", ".tsx")
TEST_FILE = re.compile(r"\.test(-d)?\.tsx?$")
NAME = r"--[A-Za-z0-9_-]+"

READ = re.compile(r"var\(\s*(" + NAME + r")\s*(,)?")
# "--name:" in a rule or a string, "'--name':" as a style object's key, "[--name:" in a class name.
DECLARED = re.compile(r"(?<![\w-])(" + NAME + r")['\"]?\s*:")
SET_FROM_CODE = re.compile(r"setProperty\(\s*['\"`](" + NAME + r")['\"`]")


def tailwind_theme(root):
    path = os.path.join(root, "..", "node_modules", "tailwindcss", "theme.css")
    try:
        with open(path, encoding="utf-8") as f:
            return set(DECLARED.findall(f.read()))
    except OSError:
        return set()


def sources(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "node_modules")
        for name in sorted(files):
            if name.endswith(SUFFIXES) and not TEST_FILE.search(name):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as f:
                    yield os.path.relpath(path, root), f.read()


def undefined_reads(root):
    """The reads without a fallback of names nothing defines: (file, line, name), in file order."""
    defined = tailwind_theme(root)
    reads = []
    for rel, text in sources(root):
        defined.update(DECLARED.findall(text))
        defined.update(SET_FROM_CODE.findall(text))
        for m in READ.finditer(text):
            if not m.group(2):
                reads.append((rel, text.count("\n", 0, m.start()) + 1, m.group(1)))
    return [r for r in reads if r[2] not in defined]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Checks that every custom property the pages read is defined.")
    parser.add_argument("--root", default=DEFAULT_ROOT, help="the pages' source folder (ui/src)")
    args = parser.parse_args(argv)
    found = undefined_reads(os.path.abspath(args.root))
    for rel, line, name in found:
        print(f"{rel}:{line}: var({name}) is defined nowhere (no theme, no style sets it)")
    if found:
        names = sorted({name for _, _, name in found})
        print(f"check_ui_tokens: {len(found)} read(s) of {len(names)} undefined name(s): {' '.join(names)}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
