"""Lecture notes from the running app's page: synchronised from the fake maker site on loopback, read
through the page's command calls, their images shown through the "notes" scheme, and annotations
stored and listed."""
import json
import os
import subprocess
import unittest
import urllib.request

from pages import screenshot
from webdriver import ROOT, Session

FAKES = os.path.join(ROOT, "services")

with open(os.path.join(ROOT, "config", "settings.test.json")) as f:
    MAKER = json.load(f)["makerSite"]

# Resolves with the image's natural size once it loaded, or "error".
LOAD_IMAGE = """
    const [src, done] = arguments;
    const img = document.createElement('img');
    img.onload = () => {
      img.style.cssText = 'position:fixed;top:8px;left:8px;width:64px;height:48px;z-index:99999';
      done([img.naturalWidth, img.naturalHeight]);
    };
    img.onerror = () => { img.remove(); done('error'); };
    img.src = src;
    document.body.appendChild(img);
"""


def start_maker():
    proc = subprocess.Popen(["node", os.path.join(FAKES, "maker.js")], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    line = proc.stdout.readline()
    while line and line.strip() != "ready":
        line = proc.stdout.readline()
    if not line:
        raise RuntimeError("maker.js did not start")
    return proc


class LectureNotesEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.maker = start_maker()
        try:
            cls.s = Session()
            cls.s.wait_for("return document.readyState === 'complete'")
        except BaseException:
            cls.maker.terminate()
            cls.maker.wait(10)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.maker.terminate()
        cls.maker.wait(10)

    def notes_requests(self):
        with urllib.request.urlopen(MAKER + "/__requests", timeout=10) as resp:
            return [r for r in json.loads(resp.read()) if r["path"] in ("/notes-manifest", "/get-notes")]

    def test_1_synchronised_notes_are_read_and_their_images_shown(self):
        self.assertEqual(tuple(self.s.invoke("notes_status")), ("ok", {"count": 0, "treeSha": None}))
        self.assertEqual(self.s.execute_async(LOAD_IMAGE, "notes://localhost/img/a.png"), "error")

        status, text = self.s.invoke_text("notes_sync")
        self.assertEqual(status, "ok", text)
        pairs = json.loads(text, object_pairs_hook=lambda kv: kv)
        self.assertEqual([k for k, _ in pairs], ["sha", "total", "downloaded", "skipped", "deleted", "already_current"])
        stats = dict(pairs)
        self.assertEqual((stats["total"], stats["downloaded"], stats["already_current"]), (3, 3, False))
        fetched = sorted(r["notesPath"] for r in self.notes_requests() if r["path"] == "/get-notes")
        self.assertEqual(fetched, ["arrays/intro.md", "c++/a b.md", "img/a.png"])

        status, body = self.s.invoke("note_get", {"path": "arrays/intro.md"})
        self.assertEqual(status, "ok", body)
        self.assertTrue(body.startswith("# Arrays\n"), body)
        self.assertEqual(tuple(self.s.invoke("note_get", {"path": "c++/a b.md"})),
                         ("ok", "# C++ & friends\n\nTemplates.\n"))
        self.assertEqual(tuple(self.s.invoke("note_get", {"path": "arrays/Intro.md"})), ("ok", None))
        self.assertEqual(tuple(self.s.invoke("notes_status")), ("ok", {"count": 2, "treeSha": stats["sha"]}))

        self.assertEqual(self.s.execute_async(LOAD_IMAGE, "notes://localhost/img/a.png"), [4, 3])
        self.assertEqual(self.s.execute_async(LOAD_IMAGE, "notes://localhost//img/a.png"), [4, 3])
        self.assertEqual(self.s.execute_async(LOAD_IMAGE, "notes://localhost/img/a.png%00"), "error")
        self.assertEqual(self.s.execute_async(LOAD_IMAGE, "notes://localhost/img/missing.png"), "error")
        self.s.wait_for("const s = document.getElementById('splash'); return !s || s.classList.contains('splash-done')")
        screenshot(self.s, "lecture-notes-image.png")  # once the splash faded out

        status, again = self.s.invoke("notes_sync")
        self.assertEqual(status, "ok", again)
        self.assertEqual((again["already_current"], again["skipped"]), (True, 3))

    def test_2_annotations_round_trip(self):
        doc = "lecture:arrays/intro.md"
        annotation = {"id": "a1", "start": 2, "end": 8, "type": "highlight", "color": {"id": "yellow"}}
        self.assertEqual(tuple(self.s.invoke("db_annotations", {"docKey": doc})), ("ok", {"items": [], "deleted": []}))
        self.assertEqual(tuple(self.s.invoke("db_put_annotation",
                                             {"id": "a1", "docKey": doc, "payload": json.dumps(annotation)})),
                         ("ok", None))
        self.assertEqual(tuple(self.s.invoke("db_annotations", {"docKey": doc})),
                         ("ok", {"items": [annotation], "deleted": []}))
        self.assertEqual(tuple(self.s.invoke("db_delete_annotation", {"id": "a1", "docKey": doc})), ("ok", None))
        self.assertEqual(tuple(self.s.invoke("db_annotations", {"docKey": doc})),
                         ("ok", {"items": [], "deleted": ["a1"]}))


if __name__ == "__main__":
    unittest.main()
