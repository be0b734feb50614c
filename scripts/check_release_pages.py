#!/usr/bin/env python3
"""Fails when the release build of the pages carries a seam of the test build.

The pages are built twice into temporary folders, as a release build and as a test build builds them
(QUARN_AUTOMATION 0 and 1). Each marker below names code that only a test build may hold; the test
build must hold every one (so a marker that no longer matches anything is found out) and the release
build none.

    release pages: <marker> in <file>
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UI = os.path.join(ROOT, "ui")

MARKERS = {
    "__quarnClock": "the movable clock of the exams and contests",
    "/e2e/runner/": "the runner page of the end-to-end tests",
}


def build(out, automation):
    env = dict(os.environ, QUARN_AUTOMATION="1" if automation else "0")
    env.pop("QUARN_SETTINGS_FILE", None)  # the shipped settings
    subprocess.run(["npx", "vite", "build", "--outDir", out, "--emptyOutDir", "--logLevel", "error"],
                   cwd=UI, env=env, check=True, stdout=subprocess.DEVNULL)


def found(out):
    """marker -> the files of the build under `out` that hold it."""
    where = {marker: [] for marker in MARKERS}
    for folder, _, names in os.walk(out):
        for name in names:
            if not name.endswith((".js", ".html")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for marker in MARKERS:
                if marker in text:
                    where[marker].append(os.path.relpath(path, out))
    return where


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="quarn-pages-") as tmp:
        test_out, release_out = os.path.join(tmp, "test"), os.path.join(tmp, "release")
        build(test_out, automation=True)
        build(release_out, automation=False)
        for marker, files in found(test_out).items():
            if not files:
                failures.append(f"test pages: {marker} ({MARKERS[marker]}) is nowhere: the marker is out of date")
        for marker, files in found(release_out).items():
            failures += [f"release pages: {marker} ({MARKERS[marker]}) in {name}" for name in files]
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
