#!/usr/bin/env python3
"""Tests of check_ui_tokens.py against small planted trees and against the pages themselves.

Run: python3 -m unittest discover -s scripts -p 'test_check_ui_tokens.py'
"""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_ui_tokens.py")

# Every name this tree reads is defined in one of the ways the pages define them.
CLEAN_TREE = {
    "index.css": ":root {\n  --ink: #101322;\n  --accent: var(--blue);\n}\nhtml[data-theme='dark'] { --blue: #8494ff; }\n"
                 ".cal-tip { --callout: #10b981; }\n.box { color: var(--ink); border-color: var(--callout); }\n",
    "notes/Dot.tsx": "export const Dot = () => <span className=\"bg-[var(--accent)] text-[var(--ink)]\" />\n",
    "notes/mark.ts": "export function mark(span: HTMLElement) {\n  span.style.setProperty('--print-border', 'red')\n}\n"
                     "export const look = 'color: var(--print-border)'\n",
    "notes/Bar.tsx": "export const Bar = () => <div style={{ '--fill': '40%' } as never} className=\"w-[var(--fill)]\" />\n",
    "notes/exportStyle.ts": "export const STYLE = `\n:root { --soft: #5f6577; }\np { color: var(--soft); }\n`\n",
    "notes/Chip.tsx": "export const Chip = () => <i className=\"[--chip:4px] p-[var(--chip)]\" />\n",
    "sites/Code.tsx": "export const Code = () => <pre className=\"bg-[var(--code-surface,#0d0e13)]\" />\n",
    "notes/Dot.test.tsx": "expect(dot.className).toContain('var(--not-a-page)')\n",
}


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(root):
    done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
    return done.returncode, done.stdout


class CheckUiTokens(unittest.TestCase):
    def check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {**CLEAN_TREE, **extra})
            return run(root)

    def test_the_clean_tree_passes(self):
        self.assertEqual(self.check({}), (0, ""))

    def test_a_read_of_a_name_nothing_defines_is_reported_with_its_place(self):
        cases = [
            ("a Tailwind value", "notes/Tab.tsx", "const a = 1\nexport const Tab = () => <b className=\"bg-[var(--border)]\" />\n",
             "notes/Tab.tsx:2: var(--border)"),
            ("a style sheet", "notes/page.css", ".handle {\n  background: var( --accent2 );\n}\n", "notes/page.css:2: var(--accent2)"),
            ("an inline style", "notes/Line.tsx", "export const L = () => <hr style={{ color: 'var(--rule)' }} />\n",
             "notes/Line.tsx:1: var(--rule)"),
            ("a name used only as a fallback's neighbour", "notes/Pair.tsx",
             "export const P = () => <i className=\"bg-[var(--code-surface)]\" />\n", "notes/Pair.tsx:1: var(--code-surface)"),
        ]
        for what, rel, text, expected in cases:
            with self.subTest(what):
                status, out = self.check({rel: text})
                self.assertEqual(status, 1)
                self.assertTrue(out.startswith(expected), out)
                self.assertEqual(len(out.splitlines()), 1, out)

    def test_a_name_read_without_a_fallback_is_reported_at_every_read(self):
        status, out = self.check({"notes/Two.tsx": "export const a = 'var(--gone)'\nexport const b = 'var(--gone)'\n"})
        self.assertEqual(status, 1)
        self.assertEqual([line.split(": ")[0] for line in out.splitlines()], ["notes/Two.tsx:1", "notes/Two.tsx:2"])

    def test_the_pages_define_every_name_they_read(self):
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
