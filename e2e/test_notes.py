"""The notes application at "/notes" in the running app, signed up against the fake identity
service: the welcome note, a new note typed through WebDriver keys, autosave and versions,
annotations and drawings in the side file, renaming and deleting with pending writes, search and
backlinks, outside links in a separate window, restored layout, a damaged side file, and an edit that survives closing
the window."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from pages import CTRL, ENTER, FAKES, NotesAppCase, Page, close_as_a_user, drag, keys, poll, start_fake, stop_fakes
from webdriver import Session


# Both classes sign up against one identity fake, started once for the file.
RUNNING = []


def setUpModule():
    RUNNING.append(start_fake("start.js"))


def tearDownModule():
    stop_fakes(RUNNING)


class NotesEndToEnd(NotesAppCase):
    FAKES = ()
    @classmethod
    def prepare(cls):
        cls.opened_log = os.path.join(cls.data_home, "opened.log")

    @classmethod
    def extra_env(cls):
        return {"QUARN_TEST_OPENER": os.path.join(FAKES, "open_url.js"), "QUARN_OPENED_LOG": cls.opened_log}

    def open_note(self, name):
        self.p.js(f"""const rows = [...document.querySelectorAll('[data-testid=notes-explorer] [data-row-path]')];
                     const row = rows.find(r => r.dataset.rowPath === {json.dumps(name)});
                     if (!row) throw new Error('no row ' + {json.dumps(name)}); row.click();""")
        self.p.wait(f"document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes("
                    f"{json.dumps(name.rsplit('/', 1)[-1].rsplit('.', 1)[0])})")

    def typing(self, text):
        self.p.focus_editor()
        keys(self.s, text)

    # --- the story, in order -----------------------------------------------------------------
    def test_1_an_empty_folder_gets_the_welcome_note(self):
        self.p.go("/notes", expect_text="Welcome to Notes")
        self.assertIn("# Welcome to Notes :rocket:", self.wait_disk("Welcome to Notes.md", lambda t: True))
        preview = "[data-testid=note-preview]"
        self.p.wait(f"document.querySelector('{preview} .katex') && document.querySelector('{preview} svg[id^=mermaid], "
                    f"{preview} .quarn-mermaid svg')", timeout=30)
        self.assertTrue(self.p.exists(f"{preview} .quarn-callout.cal-tip"))
        self.assertIn("🚀", self.p.text("[data-testid=note-preview] h1"))
        self.p.shots("notes-welcome")

    def test_2_a_new_note_is_typed_previewed_and_saved(self):
        self.p.click("button", "New note", within="[data-testid=notes-explorer]")
        self.p.wait("document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes('Untitled')")
        self.assertTrue(self.p.exists("[data-testid=note-editor]") and self.p.exists("[data-testid=note-preview]"))
        self.typing("## Integral" + ENTER + "$\\int_0^1 x\\,dx$" + ENTER + ENTER + "```mermaid" + ENTER +
                    "graph LR" + ENTER + "A --> B" + ENTER + "```" + ENTER + ENTER +
                    "See [[Welcome to Notes]]" + ENTER + ENTER + "- [ ] first task" + ENTER + ENTER +
                    "Annotate this sentence please." + ENTER)
        preview = "[data-testid=note-preview]"
        self.p.wait(f"document.querySelectorAll('{preview} .katex').length > 0 && "
                    f"document.querySelector('{preview} a.quarn-wikilink') && "
                    f"document.querySelector('{preview} input[type=checkbox]') && "
                    f"document.querySelector('{preview} svg[id^=mermaid], {preview} .quarn-mermaid svg')", timeout=30)
        self.p.wait("document.querySelector('[data-testid=save-status]').textContent === 'Unsaved'", timeout=5)
        self.p.wait("document.querySelector('[data-testid=save-status]').textContent === 'Saved'", timeout=15)
        text = self.wait_disk("Untitled.md", lambda t: "first task" in t)
        self.assertIn("$\\int_0^1 x\\,dx$", text)
        self.p.shot("notes-split-light.png")

    def test_3_ctrl_s_adds_a_version(self):
        status, before = self.s.invoke("un_versions", {"path": "Untitled.md"})
        self.assertEqual(status, "ok", before)
        self.p.focus_editor()
        keys(self.s, "!")  # a version holds new text; the same text again is not a new version
        keys(self.s, "s", hold=[CTRL])
        deadline = time.time() + 10
        while time.time() < deadline:
            after = self.s.invoke("un_versions", {"path": "Untitled.md"})[1]
            if len(after) > len(before):
                break
            time.sleep(0.2)
        self.assertGreater(len(after), len(before))

    def test_4_a_highlight_and_a_rectangle_land_in_the_side_file(self):
        self.p.js("""const root = document.querySelector('[data-note-root]');
                     const p = [...root.querySelectorAll('p')].find(e => e.textContent.includes('Annotate this'));
                     const r = document.createRange(); r.selectNodeContents(p);
                     const sel = getSelection(); sel.removeAllRanges(); sel.addRange(r);""")
        self.p.wait("!document.querySelector('[aria-label=\"Highlight the selected text\"]').disabled")
        self.p.press("[aria-label='Highlight the selected text']")
        self.p.wait("document.querySelector('[data-note-root] .quarn-highlight')")
        self.p.press("[aria-label='Rectangle (R)']")
        box = self.p.js("const r = document.querySelector('[data-testid=drawing-layer]').getBoundingClientRect();"
                        "return [r.left, r.top, r.width]")
        drag(self.s, box[0] + 40, box[1] + 30, box[0] + 200, box[1] + 120)
        side = json.loads(self.wait_disk("Untitled.md.quarn.json",
                                         lambda t: '"rect"' in t and '"highlight"' in t, timeout=10))
        self.assertEqual(len(side["annotations"]), 1)
        self.assertEqual([d["kind"] for d in side["drawings"]], ["rect"])
        self.p.shot("notes-annotations-light.png")
        self.p.press("[aria-label='Read']")
        self.p.js("document.activeElement?.blur()")
        keys(self.s, "z", hold=[CTRL])
        self.wait_disk("Untitled.md.quarn.json", lambda t: '"rect"' not in t, timeout=10)

    def test_5_search_backlinks_and_the_rail(self):
        self.open_note("Welcome to Notes.md")
        self.p.wait_text("Untitled", within="[data-testid=note-rail]")
        self.p.js("const i = document.querySelector('[aria-label=\"Search all notes…\"]');"
                  "__e2e.set(i, 'first task')")
        self.p.wait_text("1 match in 1 note", within="[data-testid=notes-explorer]")
        self.p.js("""const b = document.querySelector('[data-testid=search-results] [data-row-path]');
                     b.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 120, clientY: 200}));""")
        self.p.wait("document.querySelector('[role=menu]')")
        self.p.shot("notes-search-light.png")
        self.p.key("Escape")
        self.p.js("document.body.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}))")
        self.p.js("__e2e.set(document.querySelector('[aria-label=\"Search all notes…\"]'), '')")
        self.p.shot("notes-rail-light.png")

    def test_6_an_outside_link_opens_in_a_separate_window(self):
        self.open_note("Untitled.md")
        url = "https://example.com/x"
        self.p.js(f"""const a = document.createElement('a'); a.href = '{url}'; a.textContent = 'out';
                     document.querySelector('[data-note-root]').appendChild(a); a.click(); a.remove();""")
        deadline = time.time() + 15
        windows = []
        while time.time() < deadline and not windows:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{url}$"],
                                   capture_output=True, text=True)
            windows = found.stdout.split()
            time.sleep(0.2)
        self.assertTrue(windows, "no separate window titled with the link's address")
        self.assertFalse(os.path.exists(self.opened_log), "the link also went to the system browser")

    def test_7_a_rename_after_an_edit_and_a_delete_write_nothing_under_the_old_path(self):
        self.open_note("Untitled.md")
        self.p.js("document.querySelector('[data-note-root] input[type=checkbox]').click()")
        self.wait_disk("Untitled.md", lambda t: "- [x] first task" in t)
        self.p.js("""const row = document.querySelector('[data-row-path="Untitled.md"]');
                     row.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 60, clientY: 200}));""")
        self.p.click("button", "Rename", within="[role=menu]")
        self.p.js("const i = document.querySelector('[aria-label=\"New name\"]'); i.value = 'Renamed';"
                  "i.dispatchEvent(new Event('input', {bubbles: true})); i.blur();")
        self.wait_disk("Renamed.md", lambda t: "- [x] first task" in t)
        self.wait_disk("Renamed.md.quarn.json", lambda t: '"highlight"' in t)
        self.assertIsNone(self.disk("Untitled.md"))
        self.assertIsNone(self.disk("Untitled.md.quarn.json"))
        self.assertIn("- [x] first task", self.disk("Renamed.md"))
        self.assertIn('"highlight"', self.disk("Renamed.md.quarn.json"))
        self.p.wait("document.querySelector('[data-row-path=\"Renamed.md\"]')")

        self.p.js("""const row = document.querySelector('[data-row-path="Renamed.md"]');
                     row.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 60, clientY: 200}));""")
        self.p.click("button", "Delete Renamed.md", within="[role=menu]")
        self.p.click("button", "Delete", within="[role=dialog]")
        self.p.wait("!document.querySelector('[data-row-path=\"Renamed.md\"]')")
        poll(lambda: self.disk("Renamed.md") is None and self.disk("Renamed.md.quarn.json") is None or None,
             bool, 15, 0.2, "Renamed.md and its side file deleted")
        self.assertIsNone(self.disk("Renamed.md"))
        self.assertIsNone(self.disk("Renamed.md.quarn.json"))

    def test_8_reload_and_a_cleared_local_storage_restore_tabs_and_view_mode(self):
        self.open_note("Welcome to Notes.md")
        self.p.press("[aria-label='Split view (Ctrl+E cycles)']")
        # the stored copy follows the local one a moment later: wait until it has caught up
        self.p.wait_meta("notes:prefs", lambda d: d.get("viewMode") == "split" and d == self.p.local("notes:prefs"))
        self.s.execute("localStorage.clear(); location.reload()")
        self.p.wait("document.querySelector('[data-testid=note-editor]') && "
                    "document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes('Welcome')",
                    timeout=30)

    def test_9_a_damaged_side_file_is_left_alone(self):
        damaged = "{not json"
        status, value = self.s.invoke("un_write", {"path": "Damaged.md", "content": "# Damaged\n\nText."})
        self.assertEqual(status, "ok", value)
        self.s.invoke("un_sidecar_write", {"path": "Damaged.md", "json": damaged})
        self.s.execute("location.reload()")
        self.p.wait("document.querySelector('[data-row-path=\"Damaged.md\"]')", timeout=30)
        for _ in range(2):
            self.open_note("Damaged.md")
            self.p.wait_text("could not be read")
            self.open_note("Welcome to Notes.md")
        self.assertEqual(self.disk("Damaged.md.quarn.json"), damaged)


class NotesCloseEndToEnd(unittest.TestCase):
    """An edit closed at once with the window manager's close is on disk."""

    def test_an_edit_closed_at_once_is_saved(self):
        data_home = tempfile.mkdtemp(prefix="quarn-e2e-notes-close-")
        try:
            s = Session(data_home=data_home)
            p = Page(s)
            p.sign_up("Grace Hopper", "grace-notes@example.com", "secret1")
            root = s.invoke("un_root_path")[1]
            s.invoke("un_write", {"path": "Close.md", "content": "start"})
            p.go("/notes")
            p.wait("document.querySelector('[data-row-path=\"Close.md\"]')", timeout=30)
            p.js("document.querySelector('[data-row-path=\"Close.md\"]').click()")
            p.wait("document.querySelector(\"[aria-label='Editor only']\")")
            p.press("[aria-label='Editor only']")
            # the note's text is in the editor before it is typed into, and the typing is in the page
            # before the window is closed
            p.wait("document.querySelector('.cm-content')?.textContent.includes('start')", timeout=30)
            p.focus_editor()
            keys(s, " closed at once")
            p.wait("document.querySelector('.cm-content')?.textContent.includes('closed at once')", timeout=30)
            # the app has ended only once its page's last writes are answered
            close_as_a_user(s)
            with open(os.path.join(root, "Close.md"), encoding="utf-8") as f:
                self.assertIn("closed at once", f.read())
            s.close()
        finally:
            shutil.rmtree(data_home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
