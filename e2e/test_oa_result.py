"""The result page and the integrity report end to end, signed in, over a question synchronised from
the fake content service, with a copy of `sleep` named "firefox" running and the download folder
named through XDG_CONFIG_HOME: a two-minute OA built under the company policy with the camera runs
its face detection over the engine's mock camera (which shows no face), has its code submitted and two outside pastes
refused seventy seconds apart, and runs out (its clock moved forward, not waited out). The result page then shows the time-up chip, the cards,
the restricted browser found at the start and the 5% deduction of the second paste; the report's
badge follows the store (an edited event, the edit undone, an event chained after the seal), the
export lands in the download folder, and a stored evidence image opens from its event's row. Last,
the store is edited behind the page's back: the attempt's policy, the sessions' attempt id, the
event rows; each shows as a tampered log."""
import glob
import json
import os
import sqlite3
import tempfile
import unittest

import test_oa_exam as exam
from pages import app_log, download_home, poll, run_as, start_content, start_fake, wait_file, wait_question, Page
from webdriver import Session

VISION_LINES = ("[vision] hand detector ready", "[vision] backend=mediapipe-facelandmarker objectDetection=false")
EVIDENCE_NOTE = "· local evidence, never uploaded"
EXPORT_KEYS = ["attemptId", "policy", "risk", "breakdown", "verify", "anchors", "events"]
BADGE = "__e2e.scope('[data-testid=oa-chain-badge]')?.textContent.trim()"
# A small JPEG drawn in the page, answered as its bytes.
JPEG = """
    const done = arguments[arguments.length - 1];
    const c = document.createElement('canvas');
    c.width = 160; c.height = 120;
    const g = c.getContext('2d');
    g.fillStyle = '#334155'; g.fillRect(0, 0, 160, 120);
    g.fillStyle = '#f59e0b'; g.fillRect(40, 30, 80, 60);
    c.toBlob(b => b.arrayBuffer().then(a => done([...new Uint8Array(a)])), 'image/jpeg', 0.8);
"""


def cell(section, label):
    """The value shown under `label` in a stat or card of `section` (its innerText's next line)."""
    lines = [line.strip() for line in section.splitlines() if line.strip()]
    return lines[lines.index(label) + 1] if label in lines else None


class OAResultEndToEnd(unittest.TestCase):
    # The exam suite's builder, editor and store steps, used as they stand.
    build = exam.OAExamEndToEnd.build
    pick = exam.OAExamEndToEnd.pick
    type_code = exam.OAExamEndToEnd.type_code
    ok = exam.OAExamEndToEnd.ok
    attempt = exam.OAExamEndToEnd.attempt
    events = exam.OAExamEndToEnd.events
    wait_result_page = exam.OAExamEndToEnd.wait_result_page
    wait_attempt = exam.OAExamEndToEnd.wait_attempt
    run_out = exam.OAExamEndToEnd.run_out

    @classmethod
    def setUpClass(cls):
        cls.procs, cls.content, cls.s, cls.browser = [], None, None, None
        cls.tmp = tempfile.mkdtemp(prefix="quarn-e2e-result-")
        try:
            config, cls.downloads = download_home(cls.tmp)
            cls.browser = run_as(cls.tmp, "firefox", ["900"])
            cls.procs = [start_fake("start.js"), start_fake("maker.js")]
            cls.content = start_content("result-1", exam.FILES)
            cls.s = Session(extra_env={"XDG_CONFIG_HOME": config})
            cls.p = Page(cls.s)
            cls.p.sign_up("Ada", "ada-result@example.com", "secret1")
            wait_question(cls.s, "sum-of-two", "dsa")
        except BaseException:
            cls.tearDownClass()
            raise

    # the same session, fakes, browser copy and folder as the exam suite's, so they end the same way
    tearDownClass = vars(exam.OAExamEndToEnd)["tearDownClass"]

    # --- helpers -----------------------------------------------------------------------------------
    def both(self, name, into_view=None):
        if into_view:
            self.p.js(f"document.querySelector({json.dumps(into_view)}).scrollIntoView({{block: 'start'}})")
        self.p.shots(f"result-{name}")

    def reopen(self, attempt_id):
        """Leaves the result page and comes back, so it reads the attempt and the chain afresh."""
        self.p.go("/oa")
        self.p.wait("!document.querySelector('[data-testid=oa-integrity-report]')", timeout=15)
        self.p.go(f"/oa/{attempt_id}/result")
        self.p.wait("document.querySelector('[data-testid=oa-integrity-report]')", timeout=30)

    def badge_after_reopen(self, attempt_id, expected):
        self.reopen(attempt_id)
        self.p.wait(f"{BADGE} === {json.dumps(expected)} || {BADGE}", timeout=15)
        self.assertEqual(self.p.js(f"return {BADGE}"), expected)

    def store(self):
        [path] = glob.glob(os.path.join(self.s.data_home, "**", "quarn.db"), recursive=True)
        return sqlite3.connect(path, timeout=10)

    def set_detail(self, session_id, seq, detail):
        with self.store() as db:
            db.execute("UPDATE integrity_events SET detail=? WHERE session_id=? AND seq=?", (detail, session_id, seq))

    # --- one OA from the exam to the report ---------------------------------------------------------
    def test_expired_company_exam_reports_its_integrity(self):
        p = self.p
        attempt_id = self.build("Result Exam", [("DSA", None, "Sum of Two")], policy="company", camera=True,
                                minutes=2)

        # the gate: the running browser acknowledged, the camera granted
        p.wait_text("firefox (Browser)", timeout=30)
        p.click("button", "Allow camera")
        p.wait("[...document.querySelectorAll('button, span, div')].some(e => e.textContent.trim() === 'Granted')",
               timeout=20)
        p.check("I understand these will be flagged and penalised during the exam, and want to start anyway.")
        p.wait("__e2e.byText('button', 'Start assessment') && !__e2e.byText('button', 'Start assessment').disabled",
               timeout=30)
        p.click("button", "Start assessment")
        p.wait_text("End OA", timeout=30)
        p.record_texts()

        # an outside paste at once is refused
        p.wait("document.querySelector('.cm-content')", timeout=30)
        self.assertTrue(p.paste(".cm-content", "y" * 300))
        first_paste = p.clock_now()
        p.wait_seen(exam.PASTE_BLOCKED, timeout=10)

        # the camera runs the face detector, which finds no face in the mock camera's picture (choosing
        # the detector tries the GPU's first frame, which on a software renderer holds the page for a
        # long while under load)
        p.wait_busy("document.querySelector('[data-camera-status]')?.textContent === 'No face'", 300,
                    "the camera monitoring")
        self.assertEqual(p.js("return document.querySelector('[data-camera-status]').title"),
                         "Camera monitoring: noface")
        p.click("button", "Camera debug")
        row = "document.querySelector('[data-row={}]')?.textContent".format
        p.wait(f"{row(json.dumps('Frames flowing'))} === 'yes'", timeout=15)
        self.assertEqual(p.js(f"return {row(json.dumps('Backend'))}"), "mediapipe-facelandmarker")
        self.assertIn("Camera detection", p.text("[role=dialog][aria-label='Camera detection']"))
        p.shots("result-exam-camera")
        p.click("button", "Camera debug")
        log = poll(lambda: app_log(self.s), lambda t: all(line in t for line in VISION_LINES), timeout=15,
                   what="the app's log")
        self.assertLess(log.index(VISION_LINES[0]), log.index(VISION_LINES[1]))

        # the code submitted and judged
        self.type_code(exam.SUM)
        p.click("button", "Submit")
        p.wait_text("Submitted. You can resubmit a newer version or move on.", timeout=60)

        # a second outside paste seventy seconds after the first
        p.advance_clock(max(0, first_paste + 70_000 - p.clock_now()))
        self.assertTrue(p.paste(".cm-content", "z" * 300))
        poll(lambda: self.events(attempt_id), lambda got: [e["type"] for e in got].count("paste_blocked") == 2,
             what="the integrity events")

        # left to run out: the result page
        self.run_out(attempt_id)
        self.wait_result_page(attempt_id, timeout=60)
        p.wait("document.querySelector('[data-testid=oa-integrity-report]')", timeout=60)
        p.wait(f"{BADGE} === 'Verified + anchored'", timeout=30)
        sealed = self.attempt(attempt_id)
        self.assertEqual(sealed["status"], "expired")
        self.assertIn("Auto-submitted (time up)", p.text())
        cards = {k: p.text(f"[data-testid=oa-card-{k}]").split("\n")
                 for k in ("score", "solved", "cases", "accuracy")}
        score = sealed["result"]
        self.assertEqual({k: v[:2] for k, v in cards.items() if k != "accuracy"},
                         {"score": ["Score", f"{score['score']} / {score['maxScore']}"],
                          "solved": ["Problems solved", "1 / 1"], "cases": ["Test cases passed", "3 / 3"]})
        # the accuracy counts the one submitted question, listed under "Your submissions", solved
        self.assertEqual([line for line in cards["accuracy"] if line],
                         ["Submission accuracy", "100%", "AC ÷ all subs"])
        self.assertIn("Sum of Two", p.text("[data-testid=oa-submissions]"))
        # two pastes were refused: the summary does not call the run clean above the report
        self.assertNotIn("Clean run", p.text("[data-testid=oa-integrity-log]"))
        self.both("page")

        report = p.text("[data-testid=oa-integrity-report]")
        self.assertIn("Company OA policy · ", report)
        # the browser running before the start is listed, once, as found at the start
        with self.subTest("the restricted browser found at the start"):
            rows = p.js("return [...document.querySelectorAll('[data-testid=oa-event-list] li')]"
                        ".map(li => li.innerText.replace(/\\s+/g, ' '))")
            flagged = [r for r in rows if "Flagged app running" in r]
            self.assertEqual(len(flagged), 1, rows)
            self.assertRegex(flagged[0], r"firefox \(browser\) already present at start", rows)
        penalties = p.text("[data-testid=oa-penalties]")
        self.assertRegex(cell(penalties, "Deducted") or "", r"^−[\d.]+ \(5%\)$", penalties)
        self.both("report-verified", into_view="[data-testid=oa-integrity-report]")

        # an event's detail edited in the store breaks the chain; undoing the edit mends it
        got = self.events(attempt_id)
        [paste, second] = [e for e in got if e["type"] == "paste_blocked"]
        # both of an event's clocks, its time and the monotonic one in its detail, went the seventy
        # seconds forward
        self.assertGreaterEqual(second["ts"] - paste["ts"], 70_000)
        self.assertAlmostEqual(second["detail"]["mono"] - paste["detail"]["mono"], second["ts"] - paste["ts"],
                               delta=1000)
        with self.store() as db:
            [(stored,)] = db.execute("SELECT detail FROM integrity_events WHERE session_id=? AND seq=?",
                                     (paste["sessionId"], paste["seq"])).fetchall()
        self.set_detail(paste["sessionId"], paste["seq"], stored.replace("300", "3", 1))
        self.badge_after_reopen(attempt_id, "Log tampered")
        self.both("report-tampered", into_view="[data-testid=oa-integrity-report]")
        self.set_detail(paste["sessionId"], paste["seq"], stored)
        self.badge_after_reopen(attempt_id, "Verified + anchored")

        # an event chained after the seal moves the head away from the anchor
        self.ok("integrity_log_event", {"sessionId": paste["sessionId"], "ts": p.clock_now(),
                                        "kind": "shortcut", "severity": "low", "confidence": 1,
                                        "detail": json.dumps({"key": "F12"})})
        self.badge_after_reopen(attempt_id, "Modified after submit")

        # the export, keys in order, indented by two spaces
        p.click("button", "Export", within="[data-testid=oa-integrity-report]")
        exported = wait_file(os.path.join(self.downloads, f"integrity-{attempt_id}.json"))
        self.assertTrue(exported.startswith('{\n  "attemptId": '), exported[:60])
        self.assertEqual([k for k, _ in json.loads(exported, object_pairs_hook=list)], EXPORT_KEYS)
        document = json.loads(exported)
        self.assertEqual((document["attemptId"], document["policy"]), (attempt_id, "company"))
        self.assertEqual(len(document["events"]), len(got) + 1)

        # an evidence image stored for the second paste opens from its row
        image = self.s.execute_async(JPEG)
        self.ok("integrity_store_evidence", {"sessionId": second["sessionId"], "seq": second["seq"], "image": image})
        self.reopen(attempt_id)
        p.js("const more = [...document.querySelectorAll('[data-testid=oa-integrity-report] button')]"
             ".find(b => b.textContent.trim().startsWith('Show all ')); if (more) more.click()")
        p.wait("__e2e.byText('button', 'Evidence', '[data-testid=oa-event-list]')", timeout=15)
        p.click("button", "Evidence", within="[data-testid=oa-event-list]")
        p.wait_text(EVIDENCE_NOTE, within="[role=dialog]")
        p.wait("[...document.querySelectorAll('[role=dialog] img')].some(i => i.complete && i.naturalWidth === 160)",
               timeout=15)
        self.assertIn("Paste blocked", p.text("[role=dialog]"))
        self.both("evidence")

        # the attempt claims the practice policy: the company policy sealed into its session still
        # counts, deductions and all, and the log reads as tampered
        with self.store() as db:
            [(payload,)] = db.execute("SELECT payload FROM oa_attempts WHERE id=?", (attempt_id,)).fetchall()
            claimed = json.loads(payload)
            claimed["proctoring"]["integrity"] = "practice"
            db.execute("UPDATE oa_attempts SET payload=? WHERE id=?", (json.dumps(claimed), attempt_id))
        self.badge_after_reopen(attempt_id, "Log tampered")
        self.assertIn("Company OA policy · ", p.text("[data-testid=oa-integrity-report]"))
        p.wait("document.querySelector('[data-testid=oa-penalties]')", timeout=15)
        penalties = p.text("[data-testid=oa-penalties]")
        self.assertRegex(cell(penalties, "Deducted") or "", r"^−[\d.]+ \(5%\)$", penalties)
        with self.store() as db:
            db.execute("UPDATE oa_attempts SET payload=? WHERE id=?", (payload, attempt_id))
        self.badge_after_reopen(attempt_id, "Modified after submit")

        # the sessions moved to another attempt: the sealed heads have no chain left, tampered
        with self.store() as db:
            db.execute("UPDATE integrity_sessions SET attempt_id=? WHERE attempt_id=?", (attempt_id + "-x", attempt_id))
        self.badge_after_reopen(attempt_id, "Log tampered")
        self.assertIn(" · 0 events · ", p.text("[data-testid=oa-integrity-report]"))
        with self.store() as db:
            db.execute("UPDATE integrity_sessions SET attempt_id=? WHERE attempt_id=?", (attempt_id, attempt_id + "-x"))
        self.badge_after_reopen(attempt_id, "Modified after submit")

        # every event row of its sessions deleted: the report stays, with no events and tampered
        with self.store() as db:
            db.execute("DELETE FROM integrity_events WHERE session_id IN "
                       "(SELECT id FROM integrity_sessions WHERE attempt_id=?)", (attempt_id,))
        self.badge_after_reopen(attempt_id, "Log tampered")
        self.assertIn(" · 0 events · ", p.text("[data-testid=oa-integrity-report]"))
        self.both("report-events-deleted", into_view="[data-testid=oa-integrity-log]")
        self.s._request("POST", f"/session/{self.s.id}/window/rect", {"width": 1024, "height": 700})
        self.both("report-events-deleted-1024x700", into_view="[data-testid=oa-integrity-log]")


if __name__ == "__main__":
    unittest.main()
