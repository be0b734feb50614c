"""Autosave of several open notes in the running app: an edit in one note and, within the autosave
delay, an edit in another both reach the disk on their own delays, and they stay there when the app
is killed right after; the notes page in both themes at a small window."""
import json
import os
import signal
import time

from pages import NotesAppCase, keys
from webdriver import pids_with_data_home, quarn_binary

AUTOSAVE_S = 1.5
TRIES = 4


class NotesAutosaveEndToEnd(NotesAppCase):
    PREFIX = "quarn-e2e-notes-autosave-"
    EMAIL = "ada-autosave@example.com"

    def open_note(self, path, shown):
        """Opens the note in the editor and waits for its text."""
        self.p.js(f"document.querySelector('[data-row-path={json.dumps(path)}]').click()")
        self.p.wait("document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes("
                    f"{json.dumps(path[:-3])})")
        if not self.p.exists("[aria-label='Editor only'][aria-pressed=true]"):
            self.p.press("[aria-label='Editor only']")
        self.p.wait(f"document.querySelector('.cm-content')?.textContent.includes({json.dumps(shown)})")

    def edit_two_notes(self, a, b):
        """Types into note a, then at once into note b; answers the seconds between the last key in a
        and the edit in b, and the save status right after it, as the page saw them. Both notes are
        open before the first key, so the switch between them is a tab's, and it runs inside the page:
        no round trip of the driver's falls within the delay it measures."""
        for path, text in ((a, "alpha"), (b, "beta")):
            status, value = self.s.invoke("un_write", {"path": path, "content": text})
            self.assertEqual(status, "ok", value)
        self.s.execute("location.reload()")
        self.p.wait(f"document.querySelector('[data-row-path={json.dumps(b)}]')", timeout=30)
        self.open_note(b, "beta")
        self.open_note(a, "alpha")
        self.p.focus_editor()
        self.p.js("window.__lastKeyAt = 0;"
                  " document.addEventListener('keydown', () => { window.__lastKeyAt = performance.now() }, true)")
        keys(self.s, "one")
        answer = self.s.execute_async("""
            const [path, shown, done] = arguments;
            document.querySelector('[data-row-path="' + CSS.escape(path) + '"]').click();
            const name = path.slice(0, -3);
            const step = () => {
              const tab = document.querySelector('[role=tab][aria-selected=true]');
              const editor = document.querySelector('.cm-content');
              if (!tab || !tab.textContent.includes(name) || !editor || !editor.textContent.includes(shown))
                return requestAnimationFrame(step);
              editor.focus();
              document.execCommand('insertText', false, 'two');
              const gap = performance.now() - window.__lastKeyAt;
              requestAnimationFrame(() => done({gap, status: document.querySelector('[data-testid=save-status]').textContent}));
            };
            step();
        """, b, "beta")
        return answer["gap"] / 1000, answer["status"]

    def test_1_edits_in_two_notes_both_reach_the_disk_and_the_status_waits_for_both(self):
        self.p.go("/notes", expect_text="Welcome to Notes")
        # The case needs the second edit to land while the first note's save is still waiting; on a
        # loaded machine the switch between the notes can take longer than the delay, and then the
        # notes are written afresh and edited again.
        for attempt in range(TRIES):
            switch, status = self.edit_two_notes("A.md", "B.md")
            if switch < AUTOSAVE_S:
                break
            # the edits of this try are written before the notes are written afresh
            self.p.wait("document.querySelector('[data-testid=save-status]').textContent === 'Saved'", timeout=10)
        self.assertLess(switch, AUTOSAVE_S, f"the second note was edited after the first one's delay, {TRIES} times")
        self.assertEqual(status, "Unsaved")
        self.wait_disk("A.md", lambda t: "one" in t and "alpha" in t, timeout=10)
        self.wait_disk("B.md", lambda t: "two" in t and "beta" in t, timeout=10)
        self.p.wait("document.querySelector('[data-testid=save-status]').textContent === 'Saved'", timeout=10)
        self.assertFalse(self.p.exists("[data-testid=notes-explorer] [title='Unsaved changes']"))

    def test_2_the_page_at_1024_by_700_in_both_themes(self):
        self.s._request("POST", f"/session/{self.s.id}/window/rect", {"width": 1024, "height": 700})
        self.p.wait("window.innerWidth <= 1024")
        self.p.press("[aria-label='Split view (Ctrl+E cycles)']")
        self.p.focus_editor()
        keys(self.s, "x")  # a dirty dot on the tab and in the explorer
        # At the explorer's own width each import button keeps its icon whole.
        widths = self.p.js("return [...document.querySelectorAll('[data-testid=notes-import] svg')]"
                           ".map(s => Math.round(s.getBoundingClientRect().width))")
        self.assertEqual(widths, [13, 13])
        self.p.js("[...document.querySelectorAll('[data-testid=notes-explorer] button')]"
                  ".find(b => b.textContent.trim() === 'Recently opened').click()")
        self.p.shots("notes-autosave-1024")
        for left in range(self.p.js("return document.querySelectorAll('[role=tab]').length") - 1, -1, -1):
            self.p.press("[title='Close tab']")
            self.p.wait(f"document.querySelectorAll('[role=tab]').length === {left}")
        self.p.wait_text("No note open")
        self.p.shots("notes-empty-1024")

    def test_3_edits_in_two_notes_outlive_a_kill_after_the_delay(self):
        self.edit_two_notes("C.md", "D.md")
        # within the autosave delay (and a margin) both notes are on disk, before the kill
        self.wait_disk("C.md", lambda t: "one" in t, timeout=AUTOSAVE_S + 2)
        self.wait_disk("D.md", lambda t: "two" in t, timeout=AUTOSAVE_S + 2)
        binary = os.path.realpath(quarn_binary())
        apps = [pid for pid in pids_with_data_home(self.data_home)
                if os.path.realpath(f"/proc/{pid}/exe") == binary]
        self.assertTrue(apps, "the app under test was not found")
        for pid in apps:
            os.kill(pid, signal.SIGKILL)
        self.assertIn("one", self.disk("C.md"))
        self.assertIn("two", self.disk("D.md"))
