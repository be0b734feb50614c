"""The dashboard end to end: a new user's "/" while the first synchronisation is still running, the
totals it brings in place once it ends, solved questions in the cards, the week and the streak, an
event added on "/calendar" in the cards and the side rail, and the Codeforces card once a handle
arrives in the cloud profile. Screenshots: the new user's dashboard, the dashboard with data (light
and dark, with the side rail at 1280 x 800) and the Codeforces card.

The app runs in a fixed zone in which it is about noon, so "two days ahead" and "today" never cross
a midnight mid-test."""
import base64
import datetime
import hashlib
import json
import os
import subprocess
import unittest
import urllib.request

from pages import TEST_SETTINGS, Page, start_fake, stop_fakes
from webdriver import ROOT, Session

IDENTITY = TEST_SETTINGS["identityEmulator"]
FIRESTORE = "http://" + TEST_SETTINGS["firestoreEmulator"]
CONTENT_FAKE = os.path.join(ROOT, "services", "content.py")
TOOLCHAINS = ["C", "Cpp", "Python", "Javascript", "Typescript", "Java", "Pypy3", "Go", "Rust", "Kotlin"]


def noon_zone():
    now = datetime.datetime.now(datetime.timezone.utc)
    offset = round(12 - (now.hour + now.minute / 60))
    name = "Etc/GMT" if offset == 0 else f"Etc/GMT{'-' if offset > 0 else '+'}{abs(offset)}"
    return name, datetime.timezone(datetime.timedelta(hours=offset))


ZONE_NAME, ZONE = noon_zone()


def doc(title):
    return f"---\ntitle: {title}\ndifficulty: Easy\ntopic: Basics\n---\nStatement of {title}.\n"


QUESTIONS = {
    "content/dsa/two-sum.md": doc("Two Sum"),
    "content/dsa/lru-cache.md": doc("LRU Cache"),
    "content/dsa/clone-graph.md": doc("Clone Graph"),
    "content/cs/paging.md": doc("Paging"),
    "content/cs/locks.md": doc("Locks"),
    "content/aptitude/trains.md": doc("Trains"),
}
HELD = "content/aptitude/trains.md"


def content_state(files, hold=()):
    sections = {}
    for path, text in files.items():
        sections.setdefault(path.split("/")[1], {"files": {}})["files"][path] = hashlib.sha256(text.encode()).hexdigest()
    return {"latest": json.dumps({"buildId": "dash-1"}),
            "manifest": json.dumps({"buildId": "dash-1", "sections": sections}),
            "files": {p: base64.b64encode(t.encode()).decode() for p, t in files.items()},
            "hold": list(hold)}


def http_json(url, body=None, timeout=10):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(url, data=data, method="POST" if data is not None else "GET",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=timeout) as resp:
        text = resp.read()
    try:
        return json.loads(text or b"null")
    except ValueError:
        return text.decode()


# What the dashboard shows, read in one go.
READ = """
const card = label => {
  const el = [...document.querySelectorAll('.stat-card')].find(c => c.innerText.includes(label));
  return el ? el.innerText.split('\\n').map(s => s.trim()).filter(Boolean) : null;
};
return {
  overall: card('Overall Preparation'), cp: card('CP Progress'), problems: card('Problems Solved'),
  events: card('Upcoming Events'), revision: card('Revision Due'),
  weekly: document.querySelector('.weekly-progress')?.innerText || '',
  placeholder: document.querySelectorAll('.placeholder-bar').length,
  todayBar: [...document.querySelectorAll('.weekly-progress .recharts-bar-rectangle path')]
    .filter(p => p.getAttribute('fill') === 'var(--purple)').length,
  bars: document.querySelectorAll('.weekly-progress .recharts-bar-rectangle path').length,
  subjects: [...document.querySelectorAll('.subject-card h3')].map(h => h.textContent),
  toolchains: [...document.querySelectorAll('.toolchain-row')].map(r => r.textContent.trim()),
  rail: document.querySelector('.dashboard-rail')?.innerText || '',
};
"""


class DashboardEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes, cls.content, cls.s = [], None, None
        try:
            cls.fakes = [start_fake("start.js"), start_fake("maker.js")]
            port = int(TEST_SETTINGS["contentBase"].rsplit(":", 1)[1])
            cls.content = subprocess.Popen(["python3", CONTENT_FAKE, "--port", str(port)], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, text=True)
            assert cls.content.stdout.readline().startswith("PORT")
            cls.content_base = f"http://127.0.0.1:{port}"
            # the first synchronisation waits on one file, so the new user's dashboard can be seen first
            http_json(cls.content_base + "/_control/state", content_state(QUESTIONS, hold=[HELD]))
            cls.s = Session(extra_env={"TZ": ZONE_NAME})
        except BaseException:
            cls.stop()
            raise
        cls.p = Page(cls.s)
        cls.today = datetime.datetime.now(ZONE).date()

    @classmethod
    def stop(cls):
        if cls.s:
            cls.s.close()
        if cls.content:
            cls.content.stdin.close()
            cls.content.wait(10)
        stop_fakes(cls.fakes)

    @classmethod
    def tearDownClass(cls):
        cls.stop()

    def read(self):
        return self.s.execute(READ)

    def wait_read(self, test, timeout=30):
        last = None
        deadline = datetime.datetime.now() + datetime.timedelta(seconds=timeout)
        while datetime.datetime.now() < deadline:
            last = self.read()
            if test(last):
                return last
            self.s.execute("return new Promise(r => setTimeout(r, 250))")
        raise AssertionError(f"the dashboard never showed it (last: {last!r})")

    def uid(self):
        return http_json(IDENTITY + "/__accounts")[0]["localId"]

    def typed(self):
        self.p.wait("document.querySelector('main h1').textContent === 'Welcome back, Ada'")

    def window(self, width, height):
        self.s._request("POST", f"/session/{self.s.id}/window/rect", {"width": width, "height": height})
        self.p.wait(f"window.innerWidth <= {width} && window.innerWidth >= 1024")

    def test_1_a_new_user_sees_the_empty_dashboard_then_the_synchronised_totals(self):
        p = self.p
        p.sign_up("Ada Lovelace", "ada@example.com", "secret1")
        self.window(1280, 800)
        p.wait_text("Welcome back, Ada")
        first = self.wait_read(lambda r: r["overall"] and r["overall"][0] != "—" and len(r["toolchains"]) == 10)
        self.assertEqual(first["overall"], ["0%", "Overall Preparation", "Blended across all tracks"])
        self.assertEqual(first["problems"][0], "0/0")
        self.assertEqual(first["cp"][:2], ["0/5", "CP Progress"])
        self.assertIn("Start a streak today", first["weekly"])
        self.assertIn("0 this week", first["weekly"])
        self.assertEqual(first["placeholder"], 7)
        self.assertIn("Solve a Problem", first["weekly"])
        self.assertEqual(first["subjects"], ["DBMS", "OS", "SQL", "OOP", "STL"])
        self.assertIn("No attempts yet.", first["rail"])
        self.assertEqual(first["toolchains"], TOOLCHAINS)
        self.typed()
        p.shot("dashboard-new-user.png")

        http_json(self.content_base + "/_control/release", {})
        after = self.wait_read(lambda r: r["problems"] and r["problems"][0] == "0/3", timeout=60)
        self.assertEqual(after["overall"], ["0%", "Overall Preparation", "Blended across all tracks"])

    def test_2_solved_questions_fill_the_cards_the_week_and_the_streak(self):
        uid = self.uid()
        for slug in ("two-sum", "lru-cache"):
            status, value = self.s.invoke("db_set_progress", {"uid": uid, "slug": slug, "status": "solved"})
            self.assertEqual(status, "ok", value)
        self.p.go("/calendar", "Calendar")
        self.p.go("/", "Problems Solved")
        shown = self.wait_read(lambda r: r["problems"] and r["problems"][0] == "2/3")
        # dsa 2/3 → 67 % with weight 2; cs and aptitude 0 %; the five featured subjects 0 %
        self.assertEqual(shown["overall"], ["18%", "Overall Preparation", "+2 solved this week"])
        self.assertIn("1-day streak", shown["weekly"])
        self.assertIn("2 this week", shown["weekly"])
        self.assertEqual(shown["placeholder"], 0)
        # only today has solves, so it is the one bar drawn, in today's colour
        self.assertEqual((shown["bars"], shown["todayBar"]), (1, 1))

    def test_3_an_event_two_days_ahead_reaches_the_cards_and_the_rail(self):
        p = self.p
        day = self.today + datetime.timedelta(days=2)
        p.go("/calendar", "Calendar")
        p.press('main button[aria-label="Add event"]')
        p.wait_text("New event", within="[role=dialog]")
        p.set_field("Title", "Onsite interview", within="[role=dialog]")
        p.set_field("Company (optional)", "Acme", within="[role=dialog]")
        p.click("button", "High", within="[role=dialog]")
        p.set_field("Date", day.isoformat(), within="[role=dialog]")
        p.set_field("Time", "10:00", within="[role=dialog]")
        p.click("button", "Add event", within="[role=dialog]")
        p.wait("!document.querySelector('[role=dialog]')")

        p.go("/", "Problems Solved")
        shown = self.wait_read(lambda r: r["events"] and r["events"][0] == "1")
        self.assertEqual(shown["events"], ["1", "Upcoming Events", "next in 2 days"])
        self.assertIn("Next 1 event", shown["rail"])
        self.assertIn("Acme — Onsite interview", self.p.text(".upcoming-timeline"))
        dot = self.s.execute(f"""
          const cells = [...document.querySelectorAll('.mini-calendar [data-day="{day.day}"]')];
          return cells.map(c => c.querySelector('.day-dot').dataset.color || null);""")
        self.assertIn("#f59e0b", dot)
        self.assertIn("Acme — Onsite interview", p.text(".hp-row"))
        self.assertIn("in 2 days", p.text(".hp-row"))
        self.typed()
        p.shots("dashboard-data")

    def test_4_a_codeforces_handle_in_the_cloud_profile_fills_the_card(self):
        uid = self.uid()
        http_json(FIRESTORE + "/__documents", {"path": f"users/{uid}", "fields": {"codeforcesHandle": "byte_wrangler"}})
        self.s.execute("location.reload()")
        self.p.wait_text("Welcome back, Ada", timeout=60)
        self.p.wait("document.querySelector('.cf-rating')", timeout=60)
        card = self.p.text(".cf-card")
        for text in ["Byte_Wrangler", "Expert", "1684", "+184", "1 contest tracked — trend appears after your next contest.",
                     "max rating", "1720", "contests"]:
            self.assertIn(text, card)
        self.s.execute("document.querySelector('.cf-card').scrollIntoView()")
        self.p.shot("dashboard-codeforces-card.png")


if __name__ == "__main__":
    unittest.main()
