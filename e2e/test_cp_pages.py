"""The competitive-programming pages in the real app, against the fake judge, content service and maker's
site: a timed contest of the programme (start with a chosen limit, problems in the panel, verification of
solves made after the start, the countdown across a restart, time's up from a start moved back), then the
CP sheet (groups, filters and search, a problem docked below the runner in a small window, a problem's
judge page in the panel, the solution behind its reveal with an annotation that survives a reload, a
solution whose HTML tries a store command, Verify, and the panel views left alive while walking the sheet
with Alt+Right).

Native panels are not in a WebDriver screenshot, so captures are of the whole X screen."""
import json
import re
import shutil
import tempfile
import time
import unittest
import urllib.request

from pages import TEST_SETTINGS, Page, poll, start_content, start_fake, stop_fakes, x_capture
from webdriver import Session

JUDGE = TEST_SETTINGS["codeforcesSite"]
MAKER = TEST_SETTINGS["makerSite"]
IDENTITY = TEST_SETTINGS["identityEmulator"]
HANDLE = "cp_tester"
SECONDS = 1000


def doc(meta, body):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\n" + body + "\n"


# Eight sheet problems in three topics; in the store's order (by slug).
SHEET = {
    "cp-a-watermelon": ({"title": "Watermelon", "topic": "Math", "difficulty": "Easy", "rating": 800,
                         "source": f"{JUDGE}/problemset/problem/4/A"}, "Split the melon."),
    "cp-b-twins": ({"title": "Twins", "topic": "Greedy", "difficulty": "easy", "rating": 900,
                    "source": f"{JUDGE}/problemset/problem/160/A"}, "Take the largest coins."),
    "cp-c-linked": ({"title": "Linked by statement", "topic": "Graph", "difficulty": "Medium", "rating": 1400},
                    f"The problem lives at [the judge]({JUDGE}/contest/1385/problem/E)."),
    "cp-d-boredom": ({"title": "Boredom", "topic": "DP", "difficulty": "med", "rating": 1500,
                      "source": f"{JUDGE}/problemset/problem/455/A"}, "Pick numbers."),
    "cp-e-cut-ribbon": ({"title": "Cut Ribbon", "topic": "DP", "difficulty": "Medium", "rating": 1300,
                         "source": f"{JUDGE}/problemset/problem/189/A"}, "Cut the ribbon."),
    "cp-evil": ({"title": "Evil Solution", "topic": "Greedy", "difficulty": "Hard", "rating": 1900,
                 "source": f"{JUDGE}/contest/1000/problem/C"}, "A problem whose solution is unkind."),
    "cp-f-flights": ({"title": "Flights", "topic": "Graph", "difficulty": "Hard", "rating": 2100,
                      "source": f"{JUDGE}/contest/1000/problem/D"}, "Fly."),
    "cp-two-buttons": ({"title": "Two Buttons", "topic": "Graph", "difficulty": "Medium", "rating": 1400,
                        "source": f"{JUDGE}/problemset/problem/520/B"}, "Reach m from n."),
}
ORDER = sorted(SHEET)
# The judge page each problem puts in the panel: its source, else the judge's address in its statement.
JUDGE_PATHS = {slug: (meta.get("source") or re.search(re.escape(JUDGE) + r"[^\s)]*", body)[0])[len(JUDGE):]
               for slug, (meta, body) in SHEET.items()}
FILES = {f"content/cp/{slug}.md": doc(meta, body) for slug, (meta, body) in SHEET.items()}


def http_json(url, body=None):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(url, data=data, method="POST" if data is not None else "GET",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as resp:
        text = resp.read()
    try:
        return json.loads(text or b"null")
    except ValueError:  # the content service's control answers plain text
        return text.decode()


def clock_seconds(text):
    """"29:41" or "01:02:03" as seconds."""
    parts = [int(p) for p in text.strip().split(":")]
    seconds = 0
    for p in parts:
        seconds = seconds * 60 + p
    return seconds


class CpPagesEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.procs, cls.content, cls.s = [], None, None
        cls.data_home = tempfile.mkdtemp(prefix="quarn-e2e-cp-")
        try:
            cls.procs = [start_fake("start.js"), start_fake("maker.js"), start_fake("codeforces.js")]
            cls.content = start_content("cp-1", FILES)
            cls.s = Session(data_home=cls.data_home)
            cls.p = Page(cls.s)
            cls.p.sign_up("Ada", "ada@example.com", "secret1")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.s:
            cls.s.close()
        if cls.content:
            cls.content.stdin.close()
            cls.content.wait(10)
        stop_fakes(cls.procs)
        shutil.rmtree(cls.data_home, ignore_errors=True)

    # --- helpers -------------------------------------------------------------------------------------
    def uid(self):
        return http_json(IDENTITY + "/__accounts")[0]["localId"]

    def record(self):
        return self.p.meta(f"cp:{self.uid()}") or {}

    def views(self):
        return http_json(JUDGE + "/__views")

    def reported(self, path, timeout=40):
        """Waits until a panel page of the judge at `path` reports itself (its script ran, opening its
        stream)."""
        poll(lambda: any(r["address"].split("?")[0].endswith(path) for r in http_json(JUDGE + "/__reports")) or None,
             bool, timeout, 0.1, f"a judge page at {path} reporting")

    def clock(self):
        return self.p.js("const t = document.querySelector('[role=timer]'); return t ? t.innerText : ''")

    def restart(self):
        type(self).s.close()
        type(self).s = Session(data_home=self.data_home)
        type(self).p = Page(type(self).s)
        self.p.wait("location.hash !== '#/login' && !!document.querySelector('.sb-rail, .sb-profile')", timeout=60)

    # --- contests ------------------------------------------------------------------------------------
    def test_1_a_contest_starts_with_a_chosen_limit_and_shows_its_problems(self):
        p = self.p
        p.go("/cp", "CP Contests")
        p.wait_text("Not added yet")
        self.assertIn("20 contests · 5 problems", p.text())
        self.assertIn("0 / 5", p.text())
        p.shots("cp-tests")
        p.go("/cp/test-1/c1", "Start test")
        self.assertIn("5 problems · default 2h 30m", p.text())
        p.click("button", "30m")
        p.click("button", "Start test")
        p.wait("document.querySelector('[role=timer]')", timeout=30)
        self.assertLessEqual(clock_seconds(self.clock()), 30 * 60)
        self.assertGreater(clock_seconds(self.clock()), 29 * 60)
        key = "test-1/c1"
        record = self.record()
        self.assertEqual(record["customLimits"][key], 30)
        self.assertAlmostEqual(record["timers"][key] / SECONDS, time.time(), delta=60)
        # Q1 to Q5 each put their own judge page in the panel
        self.reported("/problemset/problem/1999/D")
        for q, path in [(2, "/problemset/problem/1382/B"), (3, "/contest/1613/problem/C"),
                        (4, "/contest/1934/problem/B"), (5, "/contest/1553/problem/B")]:
            p.click("button", f"Q{q}")
            p.wait_text(f"Problem {q}")
            self.reported(path)
        p.click("button", "Q1")
        p.wait_text("Problem 1")
        x_capture("cp-contest-running-light")
        p.theme("dark")
        x_capture("cp-contest-running-dark")
        p.theme("light")

    def test_2_verify_counts_only_the_solves_after_the_start(self):
        p = self.p
        start_s = self.record()["timers"]["test-1/c1"] // SECONDS
        http_json(JUDGE + "/__users", {HANDLE: {"submissions": [
            {"id": 11, "creationTimeSeconds": start_s - 3600, "verdict": "OK",
             "problem": {"contestId": 1999, "index": "D"}},
            {"id": 12, "creationTimeSeconds": start_s + 5, "verdict": "OK",
             "problem": {"contestId": 1382, "index": "B"}},
            {"id": 13, "creationTimeSeconds": start_s + 6, "verdict": "WRONG_ANSWER",
             "problem": {"contestId": 1613, "index": "C"}},
            {"id": 14, "creationTimeSeconds": start_s - 60, "verdict": "OK",
             "problem": {"contestId": 520, "index": "B"}},
        ]}})
        p.js(f"__e2e.set(document.querySelector('input[placeholder=\"CF handle\"]'), {json.dumps(HANDLE)})")
        p.click("button", "Verify")
        p.wait_text("+1 solved")
        self.assertEqual(self.record()["solved"], {"test-1/c1/q2": True})
        self.assertIn("1/5 solved", p.text())
        p.click("button", "Verify")
        p.wait_text("No new in-contest solves")
        # the handle typed here became the profile's
        self.assertEqual(self.p.meta(f"profile:{self.uid()}").get("codeforcesHandle"), HANDLE)

    def test_3_the_countdown_goes_on_across_a_restart(self):
        # The contest started ten minutes earlier than it did, so that a countdown begun afresh at the
        # restart cannot pass for one that went on, however quickly the cases before this one ran.
        record = self.record()
        start = record["timers"]["test-1/c1"] - 10 * 60 * SECONDS
        record["timers"]["test-1/c1"] = start
        self.p.set_meta(f"cp:{self.uid()}", record)
        self.restart()
        self.p.go("/cp/test-1/c1")
        self.p.wait("document.querySelector('[role=timer]')", timeout=30)
        left = clock_seconds(self.clock())
        expected = 30 * 60 - (time.time() * SECONDS - start) / SECONDS
        self.assertAlmostEqual(left, expected, delta=5)
        self.assertLess(left, 30 * 60 - 5)
        # it counts on the contest clock: moved a minute forward, it shows a minute less
        self.p.advance_clock(60 * SECONDS)
        shown = poll(lambda: clock_seconds(self.clock()), lambda s: s <= left - 60, what="the countdown")
        self.assertAlmostEqual(shown, left - 60, delta=5)

    def test_4_a_start_moved_back_shows_times_up(self):
        p = self.p
        record = self.record()
        record["timers"]["test-1/c1"] = int(time.time() * SECONDS) - 31 * 60 * SECONDS
        p.set_meta(f"cp:{self.uid()}", record)
        p.go("/cp/test-1", "Contest 1")
        p.go("/cp/test-1/c1", "Time's up")
        self.assertEqual(self.clock().strip(), "Time's up")
        x_capture("cp-contest-finished-light")
        p.theme("dark")
        x_capture("cp-contest-finished-dark")
        p.theme("light")
        p.go("/cp/test-1", "in progress")

    # --- the sheet -----------------------------------------------------------------------------------
    def test_5_the_sheet_groups_filters_and_searches(self):
        p = self.p
        p.go("/cp-sheet", "CP Sheet")
        p.wait_text(f"{len(SHEET)} of {len(SHEET)}", timeout=90)
        groups = p.js("return [...document.querySelectorAll('section button[aria-expanded]')]"
                      ".map(b => b.querySelector('.font-semibold').textContent)")
        self.assertEqual(groups, ["Graph", "DP", "Greedy", "Math"])
        p.click("button", "Hard")
        p.wait_text(f"2 of {len(SHEET)}")
        self.assertEqual(p.js("return [...document.querySelectorAll('a[href^=\"#/cp-sheet/\"]')]"
                              ".map(a => a.getAttribute('href'))"), ["#/cp-sheet/cp-f-flights", "#/cp-sheet/cp-evil"])
        p.click("button", "Clear")
        p.js("__e2e.set(document.querySelector('input[aria-label=\"Search the sheet\"]'), '1400')")
        p.wait_text(f"2 of {len(SHEET)}")
        p.js("__e2e.set(document.querySelector('input[aria-label=\"Search the sheet\"]'), 'boredom')")
        p.wait_text(f"1 of {len(SHEET)}")
        p.js("__e2e.set(document.querySelector('input[aria-label=\"Search the sheet\"]'), '')")
        p.wait_text(f"{len(SHEET)} of {len(SHEET)}")
        p.shots("cp-sheet-list")

    def test_5b_docked_below_in_a_small_window_the_runner_shows_its_cases_inside_the_page_margin(self):
        p = self.p
        rect = f"/session/{self.s.id}/window/rect"
        before = self.s._request("GET", rect)
        try:
            self.s._request("POST", rect, {"width": 1024, "height": 700})
            p.wait("innerWidth <= 1024 && innerHeight <= 700")
            p.go("/cp-sheet", "CP Sheet")
            p.js("localStorage.setItem('quarn.cpsheet.dock', 'bottom')")
            p.go("/cp-sheet/cp-two-buttons", "Two Buttons")
            p.wait("document.querySelector('[data-testid=testcase-tab]')")
            box = p.js("""
              const edges = (e) => { const r = e.getBoundingClientRect();
                return {top: r.top, bottom: r.bottom, left: r.left, right: r.right}; };
              const runner = document.querySelector('[data-testid=code-runner]');
              const panel = document.querySelector('[data-panel-label]');
              const split = [...document.querySelectorAll('[role=separator]')].find(s => !runner.contains(s));
              const add = [...document.querySelectorAll('[data-testid=testcase-tab] button')]
                .find(b => b.textContent.trim() === 'Add case').getBoundingClientRect();
              const hit = document.elementFromPoint(add.left + add.width / 2, add.top + add.height / 2);
              return {window: [innerWidth, innerHeight], runner: edges(runner), panel: edges(panel),
                      split: edges(split), console: edges(document.querySelector('[data-testid=runner-console]')),
                      back: edges([...document.querySelectorAll('a')].find(a => a.textContent.includes('CP Sheet'))),
                      addCaseShown: !!hit && !!hit.closest('[data-testid=testcase-tab]')};
            """)
            p.shot("cp-sheet-problem-docked-bottom-1024x700.png")
            width, height = box["window"]
            # the runner's cases are above the split, not under the panel
            self.assertLessEqual(box["console"]["bottom"], box["split"]["top"] + 1, box)
            self.assertTrue(box["addCaseShown"], box)
            # the page margin on every side
            self.assertGreaterEqual(min(box["runner"]["left"], box["back"]["left"], box["back"]["top"]), 8, box)
            self.assertLessEqual(box["runner"]["right"], width - 8, box)
            self.assertLessEqual(box["panel"]["bottom"], height - 8, box)
        finally:
            # off the problem page, so the next visit mounts it with the default dock
            p.js("localStorage.removeItem('quarn.cpsheet.dock')")
            p.go("/cp-sheet", "CP Sheet")
            self.s._request("POST", rect, {"width": before["width"], "height": before["height"]})

    def test_6_a_problem_shows_the_judge_page_and_its_solution_takes_an_annotation(self):
        p = self.p
        p.go("/cp-sheet/cp-two-buttons", "Two Buttons")
        p.wait_text(f"· Q{ORDER.index('cp-two-buttons') + 1} of {len(SHEET)}")
        self.reported("/problemset/problem/520/B")
        x_capture("cp-sheet-problem-light")
        p.theme("dark")
        x_capture("cp-sheet-problem-dark")
        p.theme("light")
        p.click("button", "Solution")
        p.click("button", "Show solution")
        p.wait_text("Every step of the backward walk is forced")
        p.js("""
          const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          let node;
          while ((node = walk.nextNode()) && !node.data.includes('backward walk')) {}
          const at = node.data.indexOf('backward walk');
          const range = document.createRange();
          range.setStart(node, at); range.setEnd(node, at + 'backward walk'.length);
          const sel = getSelection(); sel.removeAllRanges(); sel.addRange(range);
        """)
        p.wait("document.getElementById('cp-annotation-toolbar')")
        p.click("button", "Highlight", within="#cp-annotation-toolbar")
        p.wait("document.querySelector('[data-annotation-id]')")
        x_capture("cp-sheet-solution-annotated-light")
        p.js("location.reload()")
        p.wait_text("Two Buttons", timeout=60)
        # The tabs come with the signed-in user, which the reloaded page reads after its first paint.
        p.wait("[...document.querySelectorAll('button')].some(b => b.textContent.trim() === 'Solution')", timeout=30)
        p.click("button", "Solution")
        p.wait("[...document.querySelectorAll('[data-annotation-id]')].map(e => e.textContent).join('')"
               " === 'backward walk'", timeout=30)

    def test_7_a_solution_that_tries_a_store_command_changes_nothing(self):
        p = self.p
        p.go("/cp-sheet/cp-evil", "Evil Solution")
        p.click("button", "Solution")
        p.click("button", "Show solution")
        p.wait_text("The idea is a simple greedy.")
        # an error handler of a picture that fails to load would have run once every picture is done
        p.wait("[...document.images].every(i => i.complete)")
        self.assertIsNone(p.meta("cp-evil"))
        left = p.js("""
          return {
            scripts: [...document.querySelectorAll('script')].filter(s => s.textContent.includes('cp-evil')).length,
            handlers: [...document.querySelectorAll('[onerror]')].length,
            links: [...document.querySelectorAll('a[href^="javascript:"]')].length,
          }""")
        self.assertEqual(left, {"scripts": 0, "handlers": 0, "links": 0})
        self.assertIsNone(p.meta("cp-evil"))

    def test_8_verify_marks_an_accepted_problem_solved(self):
        p = self.p
        p.go("/cp-sheet/cp-two-buttons", "Two Buttons")
        p.wait(f"!!document.querySelector('button[title^=\"Checks {HANDLE}\"]')", timeout=30)
        p.press(f"button[title^=\"Checks {HANDLE}\"]")
        p.wait_text("Accepted submission found — marked as solved.")
        status, value = self.s.invoke("db_list_progress", {"uid": self.uid(), "section": "cp"})
        self.assertEqual((status, value), ("ok", {"cp-two-buttons": "solved"}))

    def test_9_walking_the_sheet_keeps_at_most_five_panel_views_alive(self):
        p = self.p
        p.go(f"/cp-sheet/{ORDER[0]}", SHEET[ORDER[0]][0]["title"])
        p.wait_text(f"· Q1 of {len(SHEET)}")
        http_json(JUDGE + "/__reports/reset", {})
        for i in range(1, 8):
            p.js("document.activeElement && document.activeElement.blur();"
                 "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', altKey: true, bubbles: true}))")
            p.wait_text(f"· Q{i + 1} of {len(SHEET)}")
            self.reported(JUDGE_PATHS[ORDER[i]])
            self.assertLessEqual(self.views()["live"], 5)
        self.assertLessEqual(self.views()["peak"], 5, self.views())
        p.go("/cp-sheet", "CP Sheet")
        deadline = time.time() + 20
        while time.time() < deadline and self.views()["live"] > 0:
            time.sleep(0.3)
        self.assertEqual(self.views()["live"], 0)


if __name__ == "__main__":
    unittest.main()
