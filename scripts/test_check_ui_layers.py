#!/usr/bin/env python3
"""Tests of check_ui_layers.py against small planted trees and against the pages themselves.

Run: python3 -m unittest discover -s scripts -p 'test_check_ui_layers.py'
"""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_ui_layers.py")

sys.path.insert(0, HERE)
from layer_tables import edited_copy as edited_map  # noqa: E402

loader_spec = importlib.util.spec_from_file_location("check_ui_layers", SCRIPT)
layers = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(layers)

# A small tree that keeps the rules: every later case adds one file to it.
CLEAN_TREE = {
    "main.tsx": "import './index.css'\nimport { App } from '@/app/App'\n",
    "index.css": "",
    "core/ipc.ts": "export const invoke = 1\n",
    "core/lib/db.ts": "import { invoke } from '../ipc'\nexport { invoke }\n",
    "content/index.ts": "export { parseFrontmatter } from './frontmatter'\n",
    "content/frontmatter.ts": "export function parseFrontmatter() {}\n",
    "planner/index.ts": "export { GlobalSearch } from './GlobalSearch'\n",
    "planner/GlobalSearch.tsx": (
        "import {\n  parseFrontmatter,\n} from '@/content'\n"
        "import { invoke } from '@/core/ipc'\n"
        "// import { App } from '@/app/App' is what core must never do\n"
        "const text = \"from '@/app/App'\"\n"
        "export const GlobalSearch = () => `${text} import('@/app/App')`\n"
    ),
    "planner/GlobalSearch.test.tsx": "import { bridge } from '@/test/bridge'\nvi.mock('@/core/ipc')\n",
    "app/App.tsx": "import { GlobalSearch } from '@/planner/GlobalSearch'\nexport const App = GlobalSearch\n",
    "test/bridge.ts": "import { App } from '@/app/App'\nexport const bridge = App\n",
}


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(root, *extra):
    done = subprocess.run([sys.executable, SCRIPT, "--root", root, *extra], capture_output=True, text=True, cwd=root)
    return done.returncode, done.stdout


class PlantedTree(unittest.TestCase):
    def check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {**CLEAN_TREE, **extra})
            return run(root)

    def test_the_clean_tree_passes(self):
        self.assertEqual(self.check({}), (0, ""))

    def test_core_importing_a_feature_is_reported_with_its_place_and_row(self):
        status, out = self.check({"core/theme.ts": "export const a = 1\n\nimport { GlobalSearch } from '@/planner'\n"})
        self.assertEqual(status, 1)
        self.assertIn("core/theme.ts:3: '@/planner' imports planner; core may import core\n", out)

    def test_a_feature_reaching_into_another_features_file_is_reported(self):
        status, out = self.check({"planner/query.ts": "import { parseFrontmatter } from '@/content/frontmatter'\n"})
        self.assertEqual(status, 1)
        self.assertIn(
            "planner/query.ts:1: '@/content/frontmatter' reaches inside content/ instead of its index.ts;"
            " planner may import planner, core, content (index.ts)\n",
            out,
        )

    def test_every_form_of_module_reference_is_read(self):
        cases = [
            ("dynamic import", "core/a.ts", "const Page = lazy(() => import('@/app/App'))\n"),
            ("re-export", "core/a.ts", "export { App } from '@/app/App'\n"),
            ("bare import", "core/a.ts", "import '@/app/App'\n"),
            ("type import", "core/a.ts", "import type { App } from '@/app/App'\n"),
            ("mocked module", "core/a.test.ts", "vi.mock('@/app/App', () => ({}))\n"),
            ("module augmentation", "content/a.ts", "declare module '@/planner/GlobalSearch' {}\n"),
        ]
        for name, path, text in cases:
            with self.subTest(name):
                status, out = self.check({path: text})
                self.assertEqual(status, 1)
                self.assertIn(f"{path}:1: ", out)

    def test_the_other_rules(self):
        cases = [
            ("a relative path out of the folder", {"planner/b.ts": "import { invoke } from '../core/ipc'\n"},
             "planner/b.ts:1: '../core/ipc' leaves planner/ by a relative path"),
            ("test helpers outside a test file", {"planner/c.ts": "import { bridge } from '@/test/bridge'\n"},
             "planner/c.ts:1: '@/test/bridge' imports test;"),
            ("a feature outside the row", {"content/d.ts": "import { GlobalSearch } from '@/planner'\n"},
             "content/d.ts:1: '@/planner' imports planner; content may import content, core\n"),
            ("the entry script from below", {"planner/e.ts": "import '@/main'\n"},
             "planner/e.ts:1: '@/main' imports the top of ui/src;"),
            ("a folder without a row", {"extras/f.ts": "export {}\n"},
             "extras/f.ts: the folder extras/ has no row in the layer table"),
        ]
        for name, extra, report in cases:
            with self.subTest(name):
                status, out = self.check(extra)
                self.assertEqual(status, 1)
                self.assertIn(report, out)


    def test_a_deeper_folder_with_a_row_is_a_layer_of_its_own(self):
        # The map has no such row today; a planted one lets content/navigation sit above the planner
        # while the rest of content may not.
        navigation = {
            "content/navigation/index.ts": "export { Drawer } from './Drawer'\n",
            "content/navigation/Drawer.tsx": "import { GlobalSearch } from '@/planner'\nexport const Drawer = GlobalSearch\n",
            "app/routes.tsx": "import { Drawer } from '@/content/navigation'\nexport const routes = [Drawer]\n",
        }
        content_row = "| `content` | — |"
        deeper_row = "| `content/navigation` | `content`, `planner` | |\n" + content_row

        def check(extra):
            with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as docs:
                plant(root, {**CLEAN_TREE, **navigation, **extra})
                return run(root, "--map", edited_map(docs, content_row, deeper_row))

        self.assertEqual(check({}), (0, ""))
        self.assertEqual(self.check(navigation)[0], 1, "without its row the folder is part of content")
        cases = [
            ("the folder above by a relative path", {"content/routes.tsx": "import { Drawer } from './navigation'\n"},
             "content/routes.tsx:1: './navigation' leaves content/ by a relative path"),
            ("the folder above through @/", {"content/routes.tsx": "import { Drawer } from '@/content/navigation'\n"},
             "content/routes.tsx:1: '@/content/navigation' imports content/navigation; content may import content, core\n"),
            ("a layer below its row", {"planner/p.ts": "import { Drawer } from '@/content/navigation'\n"},
             "planner/p.ts:1: '@/content/navigation' imports content/navigation;"),
            ("past its index.ts", {"app/x.ts": "import '@/content/navigation/Drawer'\n",
                                    "content/navigation/more.ts": "import '@/content/frontmatter'\n"},
             "content/navigation/more.ts:1: '@/content/frontmatter' reaches inside content/ instead of its index.ts"),
            ("its parent by a relative path",
             {"content/navigation/up.ts": "import { parseFrontmatter } from '../frontmatter'\n"},
             "content/navigation/up.ts:1: '../frontmatter' leaves content/navigation/ by a relative path"),
        ]
        for name, extra, report in cases:
            with self.subTest(name):
                status, out = check(extra)
                self.assertEqual(status, 1)
                self.assertIn(report, out)


class LayerTable(unittest.TestCase):
    def test_the_table_is_acyclic_and_names_only_its_own_rows(self):
        self.assertEqual(layers.table_problems(layers.MAY_IMPORT), [])

    def test_a_cycle_and_an_unknown_folder_are_found(self):
        table = {"core": (), "a": ("b",), "b": ("c", "a"), "c": ("nowhere",), "app": layers.EVERYTHING}
        self.assertEqual(
            layers.table_problems(table),
            ["layer table: c names nowhere, which has no row", "layer table: cycle a -> b -> a"],
        )


class TheMap(unittest.TestCase):
    """The table the check enforces is the one docs/ARCHITECTURE.md holds."""

    PLANNER_ROW = "| `planner` | `content` | |"

    def check(self, old, new):
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as docs:
            plant(root, CLEAN_TREE)
            return run(root, "--map", edited_map(docs, old, new))

    def test_a_row_changed_in_the_map_changes_the_verdict(self):
        status, out = self.check(self.PLANNER_ROW, "| `planner` | — | |")
        self.assertEqual(status, 1)
        self.assertIn("planner/GlobalSearch.tsx:3: '@/content' imports content; planner may import planner, core\n", out)

    def test_a_map_the_check_cannot_read_stops_it(self):
        cases = [
            ("no marker", "<!-- table: page-layers -->", "", "no table marked '<!-- table: page-layers -->'"),
            ("a row short of a cell", self.PLANNER_ROW, "| `planner` | `content` |", "has 2 cells, its header 3"),
            ("a folder without a row", self.PLANNER_ROW, "| `planner` | `library`, `nowhere` | |",
             "layer table: planner names nowhere, which has no row"),
        ]
        for name, old, new, expected in cases:
            with self.subTest(name):
                status, out = self.check(old, new)
                self.assertEqual(status, 2, out)
                self.assertIn(expected, out)


class ThePages(unittest.TestCase):
    def test_the_pages_keep_their_layers(self):
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout), (0, ""))


if __name__ == "__main__":
    unittest.main()
