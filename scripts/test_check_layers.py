#!/usr/bin/env python3
"""The layering check itself: it reports planted upward includes and passes the real tree."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")

sys.path.insert(0, HERE)
from layer_tables import edited_copy as edited_map  # noqa: E402


def run_check(root, *extra):
    done = subprocess.run([sys.executable, CHECK, "--root", root, *extra], capture_output=True, text=True)
    return done.returncode, done.stdout


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


class CheckLayers(unittest.TestCase):
    def test_real_tree_passes(self):
        code, out = run_check(os.path.join(HERE, "..", "src"))
        self.assertEqual((code, out), (0, ""))

    def test_planted_faults_are_named_with_the_allowed_layers(self):
        cases = [
            ("core/store/db.cpp", '#include "library/progress.h"\n', "'core' may include platform"),
            ("platform/runtime.cpp", '#include "core/ipc/command.h"\n', "'platform' may include nothing"),
            ("library/commands.cpp", '#include "app/commands.h"\n', "'library' may include core, platform"),
            ("runner/exec.cpp", '#include "library/document.h"\n', "'runner' may include core, platform"),
            ("core/ipc/router.cpp", "#include <gtk/gtk.h>\n", "GTK and WebKit belong to platform/gtk_*.cpp"),
            ("platform/app.cpp", "#include <webkit2/webkit2.h>\n", "GTK and WebKit belong to platform/gtk_*.cpp"),
            ("widgets/x.cpp", "int x;\n", "folder 'widgets' has no row"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel=rel), tempfile.TemporaryDirectory() as root:
                plant(root, {rel: "// planted\n" + text, "platform/gtk_shell.cpp": "#include <gtk/gtk.h>\n"})
                code, out = run_check(root)
                self.assertEqual(code, 1, out)
                self.assertIn(rel if rel.startswith("widgets/") else f"{rel}:2: ", out)
                self.assertIn(expected, out)

    def test_allowed_includes_pass(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {
                "platform/gtk_shell.cpp": "#include <gtk/gtk.h>\n#include \"platform/app.h\"\n",
                "core/store/db.cpp": "#include \"platform/guarded.h\"\n#include \"core/text/utf8.h\"\n",
                "library/a.cpp": "#include \"core/store/db.h\"\n#include \"library/b.h\"\n#include <sqlite3.h>\n",
                "app/commands.cpp": "#include \"library/commands.h\"\n#include \"runner/commands.h\"\n",
                "main.cpp": "#include \"app/startup.h\"\n",
            })
            self.assertEqual(run_check(root), (0, ""))


class TheMap(unittest.TestCase):
    """The tables the check enforces are the ones docs/ARCHITECTURE.md holds."""

    CORE_ROW = "| `core` | floor | `platform` |"
    SHARED_HEADER = "| header | subsystems that may include it |\n|---|---|\n"

    def test_rows_changed_in_the_map_change_the_verdict(self):
        cases = [
            ("a layer loses its row's folder", self.CORE_ROW, "| `core` | floor | — |",
             {"core/store/db.cpp": '#include "platform/guarded.h"\n'}, 1, "'core' may include nothing of the program"),
            ("a shared header admits its subsystem", self.SHARED_HEADER,
             self.SHARED_HEADER + "| `library/document.h` | `runner` |\n",
             {"runner/exec.cpp": '#include "library/document.h"\n'}, 0, ""),
        ]
        for name, old, new, files, code, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as docs:
                plant(root, files)
                got_code, out = run_check(root, "--map", edited_map(docs, old, new))
                self.assertEqual(got_code, code, out)
                self.assertIn(expected, out)
                # the map as it stands gives the other verdict
                self.assertNotEqual(run_check(root)[0], code)

    def test_a_map_the_check_cannot_read_stops_it(self):
        cases = [
            ("no marker", "<!-- table: native-layers -->", "", "no table marked '<!-- table: native-layers -->'"),
            ("a row short of a cell", self.CORE_ROW, "| `core` | `platform` |", "row 2 has 2 cells, its header 3"),
            ("a folder without a row", self.CORE_ROW, "| `core` | floor | `platform`, `widgets` |",
             "core names widgets, which has no row"),
        ]
        for name, old, new, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as docs:
                code, out = run_check(root, "--map", edited_map(docs, old, new))
                self.assertEqual(code, 2, out)
                self.assertIn(expected, out)


if __name__ == "__main__":
    unittest.main()
