"""The exam end to end, signed in, over questions synchronised from the fake content service (a Python
problem with two samples and a hidden case, a multiple-choice question and a SQL question), with a
copy of `sleep` named "firefox" running: an OA built in the builder under the company policy with the
camera passes the gate (the flagged browser acknowledged, the camera granted, the lighting measured),
runs its samples, submits, is watched for an outside paste, a developer-tools key and a switch to
another program, and ends through the end dialog on the result page with its chains anchored and
whole; a one-minute OA whose edited code was never submitted runs out and has that code judged.

The exam's time is the test build's movable clock: a case moves it forward (the beats due on the way
fire one by one, as if the time had passed) instead of waiting it out."""
import json
import shutil
import tempfile
import unittest

from pages import (Desktop, Page, keys, poll, run_as, start_content, start_fake, stop_content, stop_fakes,
                   wait_question)
from webdriver import Session

CTRL, ESCAPE, F12 = "\ue009", "\ue00c", "\ue03c"


def doc(meta, body):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\n" + body + "\n"


def block(name, value):
    return f"<!-- {name} -->\n```json\n{json.dumps(value)}\n```"


CASES = [{"stdin": "1 2", "expected": "3"}, {"stdin": "5 7", "expected": "12"},
         {"stdin": "2000000000 2000000000", "expected": "4000000000", "hidden": True}]
SETUP = "CREATE TABLE e(id INTEGER, name TEXT);\nINSERT INTO e VALUES (1, 'Ada'), (2, 'Bob'), (3, 'Ada');"
FILES = {
    "content/dsa/sum-of-two.md": doc(
        {"title": "Sum of Two", "difficulty": "Easy", "topic": "Math", "languages": "[python]", "timeLimit": 5},
        "Read two integers and print their sum.\n\n" + block("TESTS", {"cases": CASES})),
    "content/cs/process-states.md": doc(
        {"title": "Process States", "difficulty": "Easy", "topic": "Operating Systems"},
        "Which state does a process wait in for its I/O to finish?\n\n"
        + block("MCQ", {"options": ["Running", "Blocked", "Ready", "Terminated"], "answer": 1})),
    "content/sql-practice/named-ada.md": doc(
        {"title": "Named Ada", "difficulty": "Easy", "topic": "Select"},
        "List the ids of the employees named Ada.\n\n<!-- SETUP -->\n```sql\n" + SETUP + "\n```\n\n"
        "<!-- SOLUTION -->\n```sql\nSELECT id FROM e WHERE name = 'Ada';\n```"),
}
SUM = "print(sum(map(int, input().split())))"
# Judging this takes a few seconds, long enough to see the end's overlay.
SLOW_SUM = "import time; time.sleep(1.2); print(sum(map(int, input().split())))"
QUERY = "SELECT id FROM e WHERE name = 'Ada'"

PASTE_BLOCKED = "Pasting external content is disabled for this assessment."
APP_SWITCH = "App switch detected — this is recorded. Stay on the assessment."
SHORTCUT = "That shortcut is recorded during the assessment."
FINALIZING = "Finalizing your OA — collecting and grading your answers…"

# The clocks the page shows ("MM:SS" or "HH:MM:SS") in seconds, largest (the whole exam's) first.
CLOCKS = ("[...document.querySelectorAll('body *')]"
          ".filter(e => e.children.length === 0 && /^(\\d{1,2}:)?\\d{2}:\\d{2}$/.test(e.textContent.trim()))"
          ".map(e => e.textContent.trim().split(':').reduce((s, p) => s * 60 + Number(p), 0))"
          ".sort((a, b) => b - a)")


class OAExamEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.procs, cls.content, cls.s, cls.browser = [], None, None, None
        cls.tmp = tempfile.mkdtemp(prefix="quarn-e2e-exam-")
        try:
            cls.browser = run_as(cls.tmp, "firefox", ["900"])
            cls.procs = [start_fake("start.js"), start_fake("maker.js")]
            cls.content = start_content("exam-1", FILES)
            cls.s = Session()
            cls.p = Page(cls.s)
            cls.p.sign_up("Ada", "ada@example.com", "secret1")
            for path in FILES:
                _, section, name = path.split("/")
                wait_question(cls.s, name[:-3], section)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.s:
                cls.s.close()
            if cls.content:
                stop_content(cls.content)
            stop_fakes(cls.procs)
        finally:
            if cls.browser:
                cls.browser.kill()
                cls.browser.wait()
            shutil.rmtree(cls.tmp, ignore_errors=True)

    # --- helpers -----------------------------------------------------------------------------------
    def ok(self, command, args=None):
        status, value = self.s.invoke(command, args)
        self.assertEqual(status, "ok", f"{command}: {value}")
        return value

    def attempt(self, attempt_id):
        return json.loads(self.ok("db_get_oa_attempt", {"id": attempt_id}))

    def shot(self, name):
        self.p.shot(f"exam-{name}")

    def run_out(self, attempt_id):
        """Moves the page's clock a second past the end of the started attempt's time."""
        started = self.wait_attempt(attempt_id, lambda a: a["startedAtMs"] is not None)
        left = started["durationMs"] - (self.p.clock_now() - started["startedAtMs"])
        self.p.advance_clock(max(0, left) + 1000)

    def pick(self, title):
        self.p.wait(f"__e2e.scope('[data-testid=oa-bank]')?.innerText.includes({json.dumps(title)})"
                    " || [...document.querySelectorAll('[data-testid=oa-bank] button')]"
                    ".some(b => b.textContent.trim().startsWith('Attempted ('))")
        if title not in self.p.text("[data-testid=oa-bank]"):  # met in an earlier OA: under "Attempted"
            self.p.js("[...document.querySelectorAll('[data-testid=oa-bank] button')]"
                      ".find(b => b.textContent.trim().startsWith('Attempted (')).click()")
            self.p.wait_text(title, within="[data-testid=oa-bank]")
        self.p.js(f"[...document.querySelectorAll('[data-testid=oa-bank-row]')]"
                  f".find(r => r.innerText.includes({json.dumps(title)})).click()")

    def build(self, title, picks, policy="practice", camera=False, minutes=None):
        """Builds an OA in the builder from (bank tab, source, question title) picks, starts it and
        answers the new attempt's id."""
        self.p.go("/oa/new", expect_text="Your OA")
        if self.p.exists("[data-testid=oa-guide]"):
            self.p.click("button", "Got it")
        for tab, source, question in picks:
            self.p.click("button", tab, within="nav[aria-label='Question banks']")
            if source:
                self.p.js(f"[...document.querySelectorAll('[aria-label=Sources] button')]"
                          f".find(b => b.textContent.startsWith({json.dumps(source + ' (')})).click()")
            self.pick(question)
        self.p.wait_text(f"{len(picks)} question{'s' if len(picks) > 1 else ''} selected",
                         within="[data-testid=oa-cart]")
        self.p.js(f"__e2e.set(document.querySelector('[data-testid=oa-settings] input'), {json.dumps(title)})")
        if minutes is not None:
            self.p.js(f"__e2e.set(document.querySelector('[data-testid=oa-duration]'), '{minutes}')")
        self.p.press(f"[data-testid=oa-policy-{policy}]")
        if camera:
            self.p.press("[data-testid=oa-camera]")
        self.p.press("[data-testid=oa-start]")
        return self.p.wait("/^#\\/oa\\/[^/]+$/.test(location.hash) && location.hash !== '#/oa/new'"
                           " && location.hash.slice(5)", timeout=20)

    def type_code(self, text):
        self.p.wait("document.querySelector('.cm-content')", timeout=30)
        self.p.js("document.querySelector('.cm-content').focus()")
        keys(self.s, "a", hold=[CTRL])
        keys(self.s, text)
        keys(self.s, ESCAPE)

    def editor_text(self):
        return self.p.js("return document.querySelector('.cm-content').innerText")

    def open_question(self, n, title):
        self.p.click("button", str(n))
        self.p.wait_text(title)

    def wait_result_page(self, attempt_id, timeout=60):
        self.p.wait(f"location.hash === '#/oa/{attempt_id}/result'", timeout=timeout)

    def events(self, attempt_id):
        got = self.ok("integrity_events", {"attemptId": attempt_id})
        for e in got:
            e["detail"] = json.loads(e["detail"] or "{}")
        return got

    # --- a company OA with the camera, from the gate to the result page ------------------------------
    def test_1_company_exam_with_camera_ends_sealed_and_anchored(self):
        attempt_id = self.build("Company Exam", [("DSA", None, "Sum of Two"),
                                                 ("CS Fundamentals", None, "Process States"),
                                                 ("SQL", "Quarn", "Named Ada")],
                                policy="company", camera=True)
        p = self.p

        # the gate: the running browser is flagged and only an acknowledgement lets the exam start
        p.wait_text("Before you begin")
        p.wait_text("Close these before starting — they'll be flagged while the exam runs:", timeout=30)
        p.wait_text("firefox (Browser)")
        p.click("button", "Allow camera")
        p.wait("[...document.querySelectorAll('button, span, div')].some(e => e.textContent.trim() === 'Granted')",
               timeout=20)
        brightness = p.wait("(document.body.innerText.match(/brightness (\\d+)\\/255/) || [])[1]", timeout=30)
        self.assertTrue(0 <= int(brightness) <= 255)
        self.assertFalse(p.enabled("button", "Start assessment"))
        self.assertIn("Complete the required items above to start.", p.text())
        p.check("I understand these will be flagged and penalised during the exam, and want to start anyway.")
        p.wait("__e2e.byText('button', 'Start assessment') && !__e2e.byText('button', 'Start assessment').disabled")
        self.assertIn("You're all set — your timer starts when you enter.", p.text())
        self.shot("gate.png")
        self.assertIsNone(self.attempt(attempt_id)["startedAtMs"])
        p.click("button", "Start assessment")

        # the exam: the camera's detector has taken its first frame (no face in the mock camera's
        # picture) before anything is typed: choosing the detector tries the GPU's first frame, which
        # on a software renderer holds the page for a long while under load; then its clock falls
        p.wait_text("End OA", timeout=30)
        p.wait_busy("document.querySelector('[data-camera-status]')?.dataset.cameraStatus === 'noface'", 300,
                    "the camera monitoring")
        p.record_texts()
        p.wait_text("Read two integers and print their sum.")
        first = p.wait(CLOCKS + "[0]", timeout=10)
        p.advance_clock(2500)
        p.wait(f"({CLOCKS})[0] < {first}", timeout=10)
        self.assertLess(p.js("return " + CLOCKS)[0], first)
        self.assertLessEqual(first, 90 * 60)

        # Run judges the two samples; Submit judges every case
        self.type_code(SUM)
        self.assertEqual(self.editor_text().strip(), SUM)
        p.click("button", "Run")
        p.wait_text("Samples (2)")
        p.wait("[...document.querySelectorAll('body *')].filter(e => e.children.length === 0"
               " && e.textContent.trim() === 'Passed').length === 2", timeout=60)
        self.shot("coding-panel.png")
        p.click("button", "Submit")
        p.wait_text("Submitted. You can resubmit a newer version or move on.", timeout=60)
        done = self.wait_attempt(attempt_id, lambda a: a["perProblem"].get("sum-of-two", {}).get("bestTotal"))
        judged = done["perProblem"]["sum-of-two"]
        self.assertEqual((judged["bestPassed"], judged["bestTotal"], judged.get("solved")), (3, 3, True))

        # an outside paste of 2,000 characters is refused
        before = self.editor_text()
        self.assertTrue(p.paste(".cm-content", "x" * 2000))
        p.wait_seen(PASTE_BLOCKED, timeout=10)
        self.shot("warning.png")
        self.assertEqual(self.editor_text(), before)

        # a developer-tools key is recorded
        p.js("document.querySelector('.cm-content').focus()")
        keys(self.s, F12)
        p.wait_seen(SHORTCUT, timeout=10)

        # moving to another program and back
        desktop = Desktop()
        try:
            app = desktop.app_window()
            desktop.focus(app)
            poll(lambda: self.ok("app_owns_foreground") or None, bool, what="the app's window holding the focus")
            other = desktop.open_other()
            desktop.focus(other)
            p.wait_seen(APP_SWITCH, timeout=15)
            p.advance_clock(1000)  # a second away, on the clock the time away is measured by
            desktop.focus(app)
        finally:
            desktop.close()
        self.wait_events(attempt_id, lambda got: "tab_return" in {e["type"] for e in got})

        # the other answers, left unsubmitted: the end grades them
        self.open_question(2, "Which state does a process wait in for its I/O to finish?")
        p.js("[...document.querySelectorAll('button, label')].find(e => e.textContent.trim().startsWith('B.')).click()")
        self.open_question(3, "List the ids of the employees named Ada.")
        self.type_code(QUERY)

        # the end dialog, then the result page
        p.click("button", "End OA")
        p.wait_text("Submit your Online Assessment?")
        self.assertIn("Once submitted, you will not be able to make further changes.", p.text())
        self.shot("end-dialog.png")
        p.click("button", "Submit & End OA")
        self.wait_result_page(attempt_id)
        p.wait_seen(FINALIZING, timeout=5)

        sealed = self.attempt(attempt_id)
        self.assertEqual(sealed["status"], "submitted")
        self.assertEqual(sealed["judgingStatus"], "complete")
        self.assert_anchored(attempt_id, sealed)

        got = self.events(attempt_id)
        kinds = {e["type"] for e in got}
        self.assertLessEqual({"app_flagged", "paste_blocked", "shortcut", "tab_switch", "tab_return"}, kinds, got)
        baseline = [e for e in got if e["type"] == "app_flagged" and e["detail"].get("name") == "firefox"]
        self.assertTrue(baseline, got)
        self.assertEqual((baseline[0]["detail"]["category"], baseline[0]["detail"].get("baseline")),
                         ("browser", True))
        [blocked] = [e for e in got if e["type"] == "paste_blocked"]
        self.assertEqual((blocked["detail"]["chars"], blocked["detail"]["origin"]), (2000, "external"))
        self.assertEqual([e["detail"]["key"] for e in got if e["type"] == "shortcut"], ["F12"])
        switch = [e for e in got if e["type"] == "tab_switch"]
        self.assertEqual([e["detail"]["source"] for e in switch], ["window"])
        [back] = [e for e in got if e["type"] == "tab_return"]
        self.assertEqual(back["detail"]["source"], "window")
        self.assertGreaterEqual(back["detail"]["awayMs"], 1000)

        # what the end collected: the chosen option and the query, graded where they stood
        mcq = sealed["perProblem"]["process-states"]
        self.assertEqual((mcq.get("aiMethod"), mcq.get("aiScore"), mcq.get("solved")), ("mcq", 100, True))
        sql = sealed["perProblem"]["named-ada"]
        self.assertEqual((sql.get("aiMethod"), sql.get("aiScore"), sql.get("solved")), ("ai-sql", 100, True))
        self.assertEqual(sealed["perProblem"]["sum-of-two"].get("solved"), True)

    # --- a one-minute OA that runs out ---------------------------------------------------------------
    def test_2_time_running_out_judges_the_unsubmitted_code(self):
        attempt_id = self.build("One Minute", [("DSA", None, "Sum of Two")], minutes=1)
        p = self.p
        p.wait_text("Before you begin")
        p.wait("__e2e.byText('button', 'Start assessment') && !__e2e.byText('button', 'Start assessment').disabled")
        p.click("button", "Start assessment")
        p.wait_text("End OA", timeout=30)
        p.record_texts()
        self.type_code(SLOW_SUM)
        self.wait_attempt(attempt_id, lambda a: SLOW_SUM in json.dumps(a["perProblem"].get("sum-of-two", {})))
        # still running, until its clock runs out; the overlay shows while the code is judged after that
        self.assertEqual(self.attempt(attempt_id)["status"], "in-progress")
        self.run_out(attempt_id)
        p.wait(f"document.body.innerText.includes({json.dumps(FINALIZING)})", timeout=30)
        self.shot("overlay.png")
        self.wait_result_page(attempt_id, timeout=60)

        sealed = self.attempt(attempt_id)
        self.assertEqual(sealed["status"], "expired")
        judged = sealed["perProblem"]["sum-of-two"]
        self.assertFalse(judged.get("submitted"))
        self.assertEqual((judged.get("bestPassed"), judged.get("bestTotal"), judged.get("solved")), (3, 3, True))
        self.assertTrue(judged.get("answered"))
        self.assert_anchored(attempt_id, sealed)

    # --- the store -----------------------------------------------------------------------------------
    def assert_anchored(self, attempt_id, sealed):
        """The sealed attempt holds the heads of its chains, nothing was chained after them, and every
        chain verifies."""
        anchors = sealed["integrityAnchors"]
        self.assertTrue(anchors)
        # What could still chain an event once the attempt is sealed runs on the page's clock (the
        # monitor's idle checks, which report 30 s without input): moved past them, the heads stay.
        self.p.advance_clock(40_000)
        self.assertEqual(anchors, self.ok("integrity_heads", {"attemptId": attempt_id}))
        verified = self.ok("integrity_verify", {"attemptId": attempt_id})
        self.assertTrue(verified and all(v["ok"] for v in verified), verified)
        # each chain's times run forward with its numbers, also across a move of the clock (events
        # sent together may be chained in either order)
        got = self.events(attempt_id)
        for session in {e["sessionId"] for e in got}:
            times = [e["ts"] for e in sorted((e for e in got if e["sessionId"] == session), key=lambda e: e["seq"])]
            self.assertTrue(all(b >= a - 1000 for a, b in zip(times, times[1:])), times)

    def wait_attempt(self, attempt_id, test):
        return poll(lambda: self.attempt(attempt_id), test, what="the attempt")

    def wait_events(self, attempt_id, test):
        return poll(lambda: self.events(attempt_id), test, what="the integrity events")


if __name__ == "__main__":
    unittest.main()
