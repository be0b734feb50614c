"""The notes' ways in and out in the running app, signed up against the fake identity service: a
note with a formula, a diagram and a pasted image; its snapshots compared and restored; Markdown,
standalone HTML and PDF exports; files and a folder imported through the test build's chooser."""
import json
import os
import signal
import subprocess
import time
import unittest

from pages import CTRL, ENTER, NotesAppCase, keys, poll
from webdriver import quarn_binary

BACKSPACE = "\ue003"
END = "\ue010"
# A 2 x 2 red PNG.
PNG = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg=="


def window_of(pid):
    """Whether the process has a visible window; a search that does not answer in time counts as none."""
    try:
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], stdout=subprocess.DEVNULL,
                              timeout=10).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def pdf_tail(path):
    """The last kilobyte of a PDF file as it is now."""
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 1024))
        return f.read()


class NotesExportEndToEnd(NotesAppCase):
    PREFIX = "quarn-e2e-notes-io-"
    EMAIL = "ada-notes-io@example.com"

    @classmethod
    def prepare(cls):
        cls.choose_path = os.path.join(cls.data_home, "choose.txt")
        cls.pdf = os.path.join(cls.data_home, "printed.pdf")
        cls.picks = os.path.join(cls.data_home, "picks")
        os.makedirs(os.path.join(cls.picks, "course", "week1"))
        for name, text in [("README.TXT", "# Read me\n\nImported text.\n"), ("notes.md", "# Notes\n"),
                           ("course/week1/a.md", "# A\n"), ("course/b.md", "# B\n")]:
            with open(os.path.join(cls.picks, name), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(cls.picks, "a.pdf"), "wb") as f:
            f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")

    @classmethod
    def extra_env(cls):
        return {"QUARN_TEST_CHOOSE": cls.choose_path, "QUARN_TEST_PRINT_TO": cls.pdf}

    def real_click(self, selector):
        """A trusted click at the element's centre (a file input opens only for one)."""
        x, y = self.p.js(f"const r = document.querySelector({json.dumps(selector)}).getBoundingClientRect();"
                         "return [r.left + r.width / 2, r.top + r.height / 2]")
        self.s._request("POST", f"/session/{self.s.id}/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "duration": 0, "x": int(x), "y": int(y)},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})

    def export(self, label):
        self.p.press("[aria-label='Export']")
        self.p.wait("document.querySelector('[role=menu]')")
        self.p.click("button", label, within="[role=menu]")

    def exported(self, suffix):
        """The path the export notice names, once it names a file of that kind in the export folder."""
        exports = os.path.join(self.root, "_exports") + "/"
        notice = self.p.wait(f"[...document.querySelectorAll('[role=status]')].map(e => e.textContent)"
                             f".find(t => t.startsWith('Exported to {exports}') && t.endsWith('{suffix}'))",
                             timeout=30)
        return notice[len("Exported to "):]

    def choose(self, *paths):
        with open(type(self).choose_path, "w", encoding="utf-8") as f:
            f.write("\n".join(os.path.join(self.picks, p) for p in paths) + "\n")

    # --- the story, in order -----------------------------------------------------------------
    def test_1_a_note_with_a_formula_a_diagram_and_a_pasted_image(self):
        self.p.go("/notes", expect_text="Welcome to Notes")
        self.p.click("button", "New note", within="[data-testid=notes-explorer]")
        self.p.wait("document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes('Untitled')")
        self.p.focus_editor()
        keys(self.s, END, hold=[CTRL])
        keys(self.s, "Euler: $e^{i\\pi} + 1 = 0$" + ENTER + ENTER + "```mermaid" + ENTER + "graph LR" + ENTER +
             "A --> B" + ENTER + "```" + ENTER + ENTER)
        self.p.js(f"""const bytes = Uint8Array.from(atob('{PNG}'), c => c.charCodeAt(0));
                     const dt = new DataTransfer();
                     dt.items.add(new File([bytes], 'dot.png', {{type: 'image/png'}}));
                     document.querySelector('.cm-content').dispatchEvent(
                       new ClipboardEvent('paste', {{clipboardData: dt, bubbles: true, cancelable: true}}));""")
        self.p.wait("document.querySelector('.cm-content')?.textContent.includes('usernote://assets/')", timeout=15)
        self.p.focus_editor()
        keys(self.s, END, hold=[CTRL])
        keys(self.s, ENTER + ENTER + "First draft")
        preview = "[data-testid=note-preview]"
        self.p.wait(f"document.querySelector('{preview} .katex') && "
                    f"document.querySelector('{preview} svg[id^=mermaid], {preview} .quarn-mermaid svg') && "
                    f"document.querySelector('{preview} img[src^=\"usernote:\"]')?.naturalWidth === 2", timeout=30)

    def test_2_two_saves_compared_and_the_older_restored(self):
        keys(self.s, "s", hold=[CTRL])
        self.wait_disk("Untitled.md", lambda t: t.rstrip().endswith("First draft"))
        first = self.disk("Untitled.md")
        self.p.focus_editor()
        keys(self.s, END, hold=[CTRL])
        keys(self.s, BACKSPACE * 5 + "final")
        keys(self.s, "s", hold=[CTRL])
        second = self.wait_disk("Untitled.md", lambda t: t.rstrip().endswith("First final"))
        # A snapshot is taken once its write has reached the disk, and the dialog lists what is there when
        # it opens: wait until both saves have one. Slow typing on a busy machine can leave an earlier
        # autosave's snapshot as well; the two saves are still the newest two.
        poll(lambda: self.s.invoke("un_versions", {"path": "Untitled.md"})[1], lambda v: len(v) >= 2, 30, 0.2,
             "the note's versions")
        self.p.press("[aria-label='Version history']")
        self.p.wait("(m => !!m && Number(m[1]) >= 2)((__e2e.scope('[role=dialog]') || {innerText: ''})"
                    ".innerText.match(/(\\d+) local snapshots/))")
        self.p.js("""const rows = [...document.querySelectorAll('[role=dialog] li button')]
                       .filter(b => / K?B$/.test(b.textContent));
                     rows[1].click();""")
        self.p.wait_text("First draft", within="[role=dialog]")
        self.p.press("[role=dialog] [title='Compare two versions']")
        self.p.click("button", "Compare against current note", within="[role=dialog]")
        self.p.wait("document.querySelector('[data-testid=version-diff]')")
        lines = self.p.js("return [...document.querySelectorAll('[data-testid=version-diff] > div')]"
                          ".map(d => d.dataset.kind + ':' + d.lastElementChild.textContent)")
        self.assertIn("del:First draft", lines)
        self.assertIn("add:First final", lines)
        self.p.shot("notes-version-compare-light.png")

        self.p.click("button", "Restore this version", within="[role=dialog]")
        self.p.wait("!document.querySelector('[role=dialog]')")
        self.p.wait("(t => t.includes('First draft') && !t.includes('First final'))"
                    "(document.querySelector('.cm-content').textContent)", timeout=10)
        self.wait_disk("Untitled.md", lambda t: t == first)
        versions = self.s.invoke("un_versions", {"path": "Untitled.md"})[1]
        texts = [self.s.invoke("un_version_read", {"path": "Untitled.md", "id": v["id"]})[1] for v in versions]
        self.assertIn(second, texts)

    def test_3_exports(self):
        # a title that needs escaping in the page
        self.p.js("""const row = document.querySelector('[data-row-path="Untitled.md"]');
                     row.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 60, clientY: 200}));""")
        self.p.click("button", "Rename", within="[role=menu]")
        self.p.js("const i = document.querySelector('[aria-label=\"New name\"]'); i.value = \"Q&A 'euler'\";"
                  "i.dispatchEvent(new Event('input', {bubbles: true})); i.blur();")
        self.p.wait("document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes('Q&A')")
        self.p.press("[aria-label='Export']")
        self.p.wait("document.querySelector('[role=menu]')")
        self.p.shot("notes-export-menu-light.png")
        self.p.key("Escape")

        self.export("Markdown (.md)")
        md = self.exported(".md")
        with open(md, encoding="utf-8") as f:
            self.assertEqual(f.read(), self.disk("Q&A 'euler'.md"))

        self.export("Standalone HTML")
        html_path = self.exported(".html")
        with open(html_path, encoding="utf-8") as f:
            html = f.read()
        self.assertNotIn("usernote:", html)
        self.assertIn("data:image/png;base64,", html)
        self.assertRegex(html, r"@font-face\{[^}]*src:url\(data:font/woff2;base64,")
        self.assertNotRegex(html, r"url\([^)]*\.(woff2?|ttf)\)")
        self.assertIn("<title>Q&amp;A &#39;euler&#39;</title>", html)
        self.assertIn("<h1>Q&amp;A &#39;euler&#39;</h1>", html)
        self.assertRegex(html, r'<footer class="quarn-export">Exported from Quarn Notes · [^<]+</footer>')

        self.export("PDF (print dialog)")
        deadline = time.time() + 30
        # the printer writes the file in pieces: it is whole once it ends on the end-of-file marker
        while time.time() < deadline and not (os.path.exists(self.pdf) and b"%%EOF" in pdf_tail(self.pdf)):
            time.sleep(0.3)
        self.assertTrue(os.path.exists(self.pdf), "no PDF was printed")
        text = subprocess.run(["pdftotext", self.pdf, "-"], capture_output=True, text=True, check=True).stdout
        self.assertIn("First draft", text)
        self.assertIn("Euler", text)
        for outside in ["Welcome to Notes", "Import files", "Statistics", "Backlinks", "Saved", "Notes root"]:
            self.assertNotIn(outside, text)
        self.p.wait("!document.documentElement.classList.contains('notes-printing')", timeout=10)

    def send_files(self, selector, *paths):
        """Picks files in a file input the way WebDriver does (the automation session answers the chooser)."""
        element = self.s._request("POST", f"/session/{self.s.id}/element", {"using": "css selector", "value": selector})
        eid = next(iter(element.values()))
        self.s._request("POST", f"/session/{self.s.id}/element/{eid}/value",
                        {"text": "\n".join(os.path.join(self.picks, p) for p in paths)})

    def test_4_files_are_imported(self):
        self.send_files("[data-testid=import-files-input]", "README.TXT", "notes.md", "a.pdf")
        self.p.wait_text("Imported 2 notes, skipped 1.", timeout=15)
        self.p.shot("notes-import-notice-light.png")
        self.p.wait("document.querySelector('[role=tab][aria-selected=true]')?.textContent.includes('README')")
        self.assertEqual(self.disk("README.md"), "# Read me\n\nImported text.\n")
        self.assertEqual(self.disk("notes.md"), "# Notes\n")
        self.send_files("[data-testid=import-files-input]", "README.TXT")
        self.p.wait_text("Imported 1 note.", timeout=15)
        self.assertEqual(self.disk("README 2.md"), "# Read me\n\nImported text.\n")

    def test_5_files_and_a_folder_are_imported_through_the_chooser(self):
        """The shell's own chooser answer in a view that WebDriver does not control: the app starts again
        without automation, and the test build runs the steps below in it on SIGUSR1, each a click."""
        type(self).s.close()
        script = os.path.join(self.data_home, "step.js")
        env = dict(os.environ, XDG_DATA_HOME=self.data_home,
                   XDG_CACHE_HOME=os.path.join(self.data_home, "cache-home"),
                   QUARN_TEST_CHOOSE=type(self).choose_path, QUARN_TEST_EVAL=script)
        log = open(os.path.join(self.data_home, "seam.log"), "wb")
        app = subprocess.Popen([quarn_binary()], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            # SIGUSR1 is handled once the main view exists, before its window shows
            def window():
                self.assertIsNone(app.poll(), "the app ended")
                return window_of(app.pid)

            poll(window, bool, 60, 0.2, "the app's window")

            def notes():
                # the notes on disk but the welcome note, written when the notes page first opens
                paths = (os.path.relpath(os.path.join(d, n), self.root)
                         for d, _, files in os.walk(self.root) if "/." not in d + "/" for n in files)
                return {p: self.disk(p) for p in paths if p.endswith(".md") and not p.startswith("Welcome")}

            def step(name, button, test):
                """Clicks the button once (opening the notes page first); answers the notes it imported
                once they pass `test`."""
                before = notes()
                with open(script, "w", encoding="utf-8") as f:
                    f.write(f"""(() => {{
                      const button = document.querySelector('[data-testid=notes-import] button:{button}')
                      if (!button) {{ location.hash = '#/notes'; return }}
                      if (window.quarnStep === '{name}') return
                      window.quarnStep = '{name}'
                      button.click()
                    }})()""")

                def added():
                    self.assertIsNone(app.poll(), "the app ended")
                    app.send_signal(signal.SIGUSR1)
                    return {k: v for k, v in notes().items() if k not in before}

                return poll(added, test, 60, 0.5, f"the notes the {name} import added")

            start = notes()
            self.choose("README.TXT", "notes.md", "a.pdf")
            files = step("files", "first-child",
                         lambda added: sorted(added.values()) == ["# Notes\n", "# Read me\n\nImported text.\n"])

            self.choose("course")
            folder = step("folder", "nth-child(2)", lambda added: added == {"week1/a.md": "# A\n", "b.md": "# B\n"})
        finally:
            app.terminate()
            try:
                app.wait(15)
            except subprocess.TimeoutExpired:
                app.kill()
            log.close()
        # once the app has ended, nothing came besides what the two imports added
        self.assertEqual(notes(), {**start, **files, **folder})


if __name__ == "__main__":
    unittest.main()
