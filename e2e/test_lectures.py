"""The subject catalogue and the lecture workspace in the running app, against the fake identity and
maker services: the catalogue, a subject without video ids, the "dbms" fixture playlist (which the
test build ships in place of the real file) driving the fake player page through its messages, a
lecture note fetched from the site, its contents and scroll memory, completion in the progress
summary, the theater drawer, My Notes, Ask AI, and a lecture revision listed on "/revision"."""
import json
import unittest
import urllib.request

from pages import Page, TEST_SETTINGS, start_fake, stop_fakes
from webdriver import Session

MAKER = TEST_SETTINGS["makerSite"]
IDENTITY = TEST_SETTINGS["identityEmulator"]
PANEL = "section[aria-label=Notes] .overflow-y-auto"


def http_json(url, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(url, data=data, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as resp:
        return json.loads(resp.read())


class LecturesEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes = [start_fake("start.js"), start_fake("maker.js")]
        try:
            cls.s = Session()
        except BaseException:
            stop_fakes(cls.fakes)
            raise
        cls.page = Page(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        stop_fakes(cls.fakes)

    @property
    def p(self):
        return type(self).page

    def requests(self):
        return http_json(MAKER + "/__requests")

    def cues(self):
        return [r for r in self.requests() if r["path"] == "cue"]

    def wait_cue(self, video_id, rate):
        def seen():
            return any(c["videoId"] == video_id and c["rate"] == rate for c in self.cues())
        self.p.wait("true")
        for _ in range(80):
            if seen():
                return
            self.p.js("return new Promise(r => setTimeout(r, 250))")
        self.fail(f"no cue of {video_id} at {rate}: {self.cues()}")

    def panel_top(self):
        return self.p.js(f"return document.querySelector({json.dumps(PANEL)}).scrollTop")

    def test_1_the_catalogue(self):
        self.p.sign_up("Ada Lovelace", "ada.lectures@example.com", "secret1")
        with urllib.request.urlopen(IDENTITY + "/__accounts", timeout=10) as resp:
            type(self).uid = json.loads(resp.read())[-1]["localId"]
        self.p.go("/subjects", "26 subjects")
        for text in ["DSA & Problem Solving", "Getting started", "1 video", "22 videos", "Continue"]:
            self.p.wait(f"document.body.textContent.includes({json.dumps(text)})")
        self.p.shots("subjects")

    def test_2_a_subject_without_video_ids(self):
        self.p.go("/subjects/os", "Video 1 of 32")
        self.p.wait_text("Lecture 1")
        self.p.wait_text("No video for this lecture.")

    def test_3_an_addressed_lecture_is_cued_and_its_note_fetched(self):
        self.p.go("/subjects/dbms?lecture=dbms-3", "Video 4 of 22")
        self.p.wait("location.hash === '#/subjects/dbms'")
        self.wait_cue("dbmsLect003", 1)
        self.p.wait_text("Normal forms", within=PANEL)
        fetched = [r for r in self.requests() if r["path"] == "/get-notes" and r["notesPath"] == "dbms/3.md"]
        self.assertTrue(fetched, "the note missing from the manifest was fetched from the site")
        self.assertEqual(fetched[-1]["query"], "?path=dbms%2F3.md")
        self.p.wait("[...document.querySelectorAll('section[aria-label=Notes] img')].some(i => i.complete && i.naturalWidth === 4)")
        self.p.shots("lecture-split")

        # the contents button is enabled once the panel has read the note's headings
        self.p.wait("(__e2e.byText('button', 'On this page') || {disabled: true}).disabled === false")
        self.p.click("button", "On this page")
        self.p.wait_text("Part 5", within="nav[aria-label='On this page']")
        self.p.shots("lecture-notes-contents")
        self.p.click("button", "Part 5", within="nav[aria-label='On this page']")
        self.p.wait(f"document.querySelector({json.dumps(PANEL)}).scrollTop > 200")
        self.p.js("return new Promise(r => setTimeout(r, 800))")
        stored = self.p.local("quarn:notesScroll:dbms:dbms-3")
        self.assertGreater(stored, 200)

        self.p.go("/subjects", "26 subjects")
        self.p.go("/subjects/dbms", "Video 4 of 22")
        self.p.wait_text("Normal forms", within=PANEL)
        self.p.wait(f"Math.abs(document.querySelector({json.dumps(PANEL)}).scrollTop - {stored}) < 4")

    def test_4_a_rate_from_the_player_cues_the_next_lecture(self):
        http_json(MAKER + "/__rate", {"rate": 1.5})
        self.p.wait("localStorage.getItem('quarn:videoSpeed') === '1.5'")
        self.p.press('button[aria-label="Next lecture (→)"]')
        self.p.wait_text("Video 5 of 22")
        self.wait_cue("dbmsLect004", 1.5)
        self.p.wait_text("Local Dev Environment Detected", within=PANEL)
        self.p.press('button[aria-label="Previous lecture (←)"]')
        self.p.wait_text("Video 4 of 22")

    def test_5_completion_reaches_the_progress_summary(self):
        self.p.click("button", "Mark Complete")
        self.p.wait_text("1 / 22 done")
        doc = self.p.wait_meta(f"userprogress:{self.uid}",
                               lambda d: "dbms-3" in d.get("subjectDetails", {}).get("DBMS", {}).get("completed", []))
        self.assertEqual(doc["subjects"]["DBMS"], 5)

    def test_6_theater_and_its_notes_drawer(self):
        self.p.press('[aria-label=Layout] button[aria-label="Theater"]')
        self.p.wait("!document.querySelector('aside[aria-label=Playlist]')")
        self.p.shots("lecture-theater")
        self.p.press('button[title="Open notes"]')
        self.p.wait_text("Close notes")
        self.p.wait_text("Normal forms", within=PANEL)
        self.p.shots("lecture-theater-drawer")
        self.p.press('button[aria-label="Close notes"]')
        self.p.wait("!!document.querySelector('button[title=\"Open notes\"]')")
        self.p.press('[aria-label=Layout] button[aria-label="Side by side"]')
        self.p.wait("!!document.querySelector('aside[aria-label=Playlist]')")

    def test_7_my_notes_bold(self):
        self.p.click("button", "My Notes")
        self.p.wait_text("Nothing yet.")
        self.p.click("button", "Edit")
        self.p.wait("!!document.querySelector('section[aria-label=Notes] textarea')")
        self.p.js("""
            const t = document.querySelector('section[aria-label=Notes] textarea');
            __e2e.set(t, 'remember joins');
            t.setSelectionRange(9, 14);
        """)
        self.p.press('button[aria-label="Bold"]')
        self.p.wait("document.querySelector('section[aria-label=Notes] textarea').value === 'remember **joins**'")
        self.p.click("button", "Preview")
        self.p.wait("document.querySelector('section[aria-label=Notes] .md-note strong')?.textContent === 'joins'")
        self.p.click("button", "Notes")

    def test_8_ask_ai(self):
        self.p.click("button", "Ask AI")
        self.p.wait("!!document.querySelector('[role=dialog][aria-label=\"Ask AI\"] textarea')")
        self.p.js("__e2e.set(document.querySelector('[role=dialog][aria-label=\"Ask AI\"] textarea'), 'What is 3NF?')")
        self.p.press('[role=dialog][aria-label="Ask AI"] button[aria-label="Send"]')
        self.p.wait_text("echo: What is 3NF?")
        self.p.shots("lecture-ask-ai")
        self.p.key("Escape")

    def test_9_a_lecture_revision_is_listed(self):
        self.p.click("button", "Mark revised")
        self.p.wait_text("Revised!")
        self.p.go("/revision", "Fixture lecture 4")


if __name__ == "__main__":
    unittest.main()
