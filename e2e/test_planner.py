"""The study planner end to end: a signed-up user keeps an event and a task on "/calendar", is
reminded of them by the header bell, and their records reach the meta store; revision records
written straight into the meta store are restored into an emptied browser copy and worked through on
"/revision" (revise, the heat map's day dialog, the schedule editor); a deleted event stays deleted
after browser storage is cleared; and everything is still there after a restart on the same data
directory. Screenshots of every planner view, light and dark.

The app runs in a fixed zone chosen so that its local time is near noon while the suite runs: "due
later today" and "two days ahead" then never cross a midnight mid-test."""
import datetime
import json
import os
import shutil
import tempfile
import unittest
import urllib.request

from pages import SHOTS, Page, TEST_SETTINGS, start_fake, stop_fakes
from webdriver import Session

IDENTITY = TEST_SETTINGS["identityEmulator"]


def noon_zone():
    """A fixed-offset zone (name for TZ, and its tzinfo) in which it is now about noon."""
    now = datetime.datetime.now(datetime.timezone.utc)
    offset = round(12 - (now.hour + now.minute / 60))
    name = "Etc/GMT" if offset == 0 else f"Etc/GMT{'-' if offset > 0 else '+'}{abs(offset)}"
    return name, datetime.timezone(datetime.timedelta(hours=offset))


ZONE_NAME, ZONE = noon_zone()


def local_now():
    return datetime.datetime.now(ZONE)


def iso(moment):
    """The pages' ISO form: UTC with milliseconds."""
    utc = moment.astimezone(datetime.timezone.utc)
    return utc.strftime("%Y-%m-%dT%H:%M:%S.") + f"{utc.microsecond // 1000:03d}Z"


def at_local(day, hour, minute=0):
    return datetime.datetime(day.year, day.month, day.day, hour, minute, tzinfo=ZONE)


def sunday_index(day):
    return (day.weekday() + 1) % 7


def revision_record(slug, title, due, difficulty):
    created = local_now() - datetime.timedelta(days=10)
    return {
        "section": "dsa", "slug": slug, "title": title, "difficulty": difficulty, "topic": "Graphs",
        "basePath": "/section/dsa", "createdAtISO": iso(created), "lastRevisedAt": None, "totalRevisions": 0,
        "history": [],
        "schedule": {"mode": "custom", "intervals": [1, 3, 7, 14, 30], "targetCount": 1,
                     "plan": [{"id": f"slot-e2e-{slug}", "dueAt": iso(due), "status": "pending",
                               "intervalDays": 0, "pinned": True}]},
        "createdAt": iso(created), "updatedAt": iso(created), "id": f"dsa__{slug}",
    }


class PlannerEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes = [start_fake("start.js")]
        cls.data_home = tempfile.mkdtemp(prefix="quarn-e2e-planner-")
        try:
            cls.s = Session(data_home=cls.data_home, extra_env={"TZ": ZONE_NAME})
        except BaseException:
            stop_fakes(cls.fakes)
            raise
        cls.page = Page(cls.s)
        cls.today = local_now().date()
        cls.event_day = cls.today + datetime.timedelta(days=2)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        stop_fakes(cls.fakes)
        shutil.rmtree(cls.data_home, ignore_errors=True)

    @property
    def p(self):
        return type(self).page

    def uid(self):
        with urllib.request.urlopen(IDENTITY + "/__accounts", timeout=10) as resp:
            return json.loads(resp.read())[-1]["localId"]

    def badge(self):
        return self.p.js("const b = document.querySelector('[data-testid=bell-badge]'); return b && b.textContent")

    def open_bell(self):
        self.p.press('button[aria-label="Notifications"]')
        return self.p.wait("document.querySelector('[role=dialog][aria-label=Notifications]')")

    def close_bell(self):
        self.p.key("Escape")
        self.p.wait("!document.querySelector('[role=dialog][aria-label=Notifications]')")

    def cell_text(self, selector):
        return self.p.js(f"const c = document.querySelector({json.dumps(selector)}); return c ? c.textContent : null")

    # --- the story, in order -----------------------------------------------------------------
    def test_1_the_calendar_starts_empty(self):
        # the zone is in effect: the page's local hour is the one this suite chose
        self.p.sign_up("Ada Lovelace", "ada.planner@example.com", "secret1")
        type(self).user = self.uid()
        # the session's first capture can show the splash long gone from the page: take it aside
        if SHOTS:
            self.s.screenshot(os.path.join(self.data_home, "warm-up.png"))
        self.assertEqual(self.s.execute("return new Date().getHours()"), local_now().hour)
        self.p.go("/calendar", "No events yet")
        self.p.wait_text("Add your OAs, interviews and deadlines and they'll show up here and on your dashboard.")
        self.assertTrue(self.p.exists('header button[aria-label="Notifications"]'))
        self.assertIsNone(self.badge())
        self.p.shots("calendar-month-empty")

    def test_2_an_event_and_a_task_through_the_editors(self):
        p = self.p
        p.press('main button[aria-label="Add event"]')
        p.wait_text("New event", within="[role=dialog]")
        p.set_field("Title", "Onsite interview", within="[role=dialog]")
        p.set_field("Company (optional)", "Acme", within="[role=dialog]")
        p.click("button", "High", within="[role=dialog]")
        p.set_field("Date", self.event_day.isoformat(), within="[role=dialog]")
        p.set_field("Time", "10:00", within="[role=dialog]")
        p.shots("event-editor")
        p.click("button", "Add event", within="[role=dialog]")
        p.wait("!document.querySelector('[role=dialog]')")

        p.press('button[aria-label="Add task"]')
        p.wait_text("New task", within="[role=dialog]")
        p.set_field("Title", "Mock interview", within="[role=dialog]")
        self.assertEqual(p.field("Due date", within="[role=dialog]"), self.today.isoformat())
        p.click("button", "Add task", within="[role=dialog]")
        p.wait("!document.querySelector('[role=dialog]')")
        p.wait_text("Mock interview")
        self.assertIn("1 open", p.text())

        day = f'[data-day="{self.event_day.isoformat()}"]'
        self.assertIn("Onsite interview", self.cell_text(day))
        self.assertIn("10:00 AM", self.cell_text(day))
        self.assertNotIn("No events yet", p.text())
        p.shots("calendar-month")

        p.click("button", "Week")
        if sunday_index(self.today) + 2 > 6:
            p.press('button[aria-label="Next"]')
        p.wait(f"document.querySelector('{day}')?.textContent.includes('Onsite interview')")
        p.shots("calendar-week")

        p.click("button", "Today")
        p.click("button", "Day")
        p.press('button[aria-label="Next"]')
        p.press('button[aria-label="Next"]')
        p.wait("document.querySelector('[data-hour=\"10\"]')?.textContent.includes('Onsite interview')")
        self.assertIn("Acme · OA", self.cell_text('[data-hour="10"]'))
        p.shots("calendar-day")
        p.click("button", "Today")
        p.click("button", "Month")

    def test_3_the_bell_reminds_of_both(self):
        self.p.wait("document.querySelector('[data-testid=bell-badge]')?.textContent === '2'")
        self.open_bell()
        text = self.p.text("[role=dialog][aria-label=Notifications]")
        for expected in ["Upcoming event", "Acme — Onsite interview is coming up soon.", "Task due today",
                         "Mock interview", "Mark all read"]:
            self.assertIn(expected, text)
        self.p.shots("bell-panel")
        self.p.click("button", "Mark all read", within="[role=dialog][aria-label=Notifications]")
        self.p.wait("!document.querySelector('[data-testid=bell-badge]')")
        self.assertNotIn("Mark all read", self.p.text("[role=dialog][aria-label=Notifications]"))
        self.close_bell()

    def test_4_the_records_reach_the_meta_store(self):
        uid = type(self).user
        events = self.p.wait_meta(f"col:events:{uid}", lambda d: len(d) == 1)
        event = events[0]
        type(self).event_id = event["id"]
        self.assertEqual((event["title"], event["companyName"], event["priority"], event["eventType"]),
                         ("Onsite interview", "Acme", "high", "OA"))
        self.assertEqual(event["dateTime"], iso(at_local(self.event_day, 10)))
        tasks = self.p.wait_meta(f"col:tasks:{uid}", lambda d: len(d) == 1)
        self.assertEqual((tasks[0]["title"], tasks[0]["dueDate"]), ("Mock interview", iso(at_local(self.today, 0))))
        notes = self.p.wait_meta(f"col:notifications:{uid}", lambda d: len(d) == 2 and all(n["read"] for n in d))
        self.assertEqual(sorted(n["sourceId"] for n in notes),
                         sorted([f"event:{event['id']}:soon", f"task:{tasks[0]['id']}:due"]))

    def test_5_revisions_from_the_meta_store_are_listed_reminded_and_revised(self):
        p, uid = self.p, type(self).user
        p.go("/revision", "Nothing under revision yet")
        p.shots("revision-empty")
        now = local_now()
        p.set_meta(f"col:revisions:{uid}", [
            revision_record("graph-bfs", "Graph BFS", now - datetime.timedelta(days=3), "Medium"),
            revision_record("two-pointers", "Two Pointers", now + datetime.timedelta(hours=2), "Easy"),
        ])
        self.assertIsNone(p.local(f"col:revisions:{uid}"))
        p.js("location.reload()")
        p.go("/revision", "Two Pointers")
        p.wait_text("Graph BFS", within='section[aria-label="Overdue"]')
        self.assertIn("3 days overdue", p.text('section[aria-label="Overdue"]'))
        self.assertIn("Two Pointers", p.text('section[aria-label="Due today"]'))
        self.assertIn("Due today", p.text('section[aria-label="Due today"]'))
        self.assertEqual(len(p.local(f"col:revisions:{uid}")), 2)  # restored into the browser copy

        p.wait("document.querySelector('[data-testid=bell-badge]')?.textContent === '2'")
        self.open_bell()
        text = p.text("[role=dialog][aria-label=Notifications]")
        for expected in ["Revision overdue", "“Graph BFS” is overdue for revision.", "Revision due today",
                         "Time to revise “Two Pointers”."]:
            self.assertIn(expected, text)
        self.close_bell()

        p.press('section[aria-label="Overdue"] button[title="Mark as revised now"]')
        p.wait_text("Nothing overdue — nice.", within='section[aria-label="Overdue"]')
        p.press(f'[data-day="{self.today.isoformat()}"]')
        p.wait_text("Revised on", within="[role=dialog]")
        dialog = p.text("[role=dialog]")
        self.assertIn("1 revision", dialog)
        self.assertIn("Graph BFS", dialog)
        self.assertIn(self.today.strftime("%B"), dialog)
        p.shots("revision-day-dialog")
        p.key("Escape")
        p.wait("!document.querySelector('[role=dialog]')")
        self.assertIn("1 in year", p.text('section[aria-label="Revision activity"]'))
        p.shots("revision-year")
        p.click("button", "week", within='section[aria-label="Revision activity"]')
        p.wait_text("1 in week", within='section[aria-label="Revision activity"]')
        p.shots("revision-week")
        p.click("button", "year", within='section[aria-label="Revision activity"]')

    def test_6_the_schedule_editor_adds_two_pinned_days(self):
        p, uid = self.p, type(self).user
        p.press('section[aria-label="Due today"] button[aria-label="Edit schedule"]')
        p.wait_text("Revision dates", within="[role=dialog]")
        self.assertIn("Two Pointers", p.text("[role=dialog]"))
        save = "[...document.querySelectorAll('[role=dialog] button')].find(b => b.textContent === 'Save')"
        self.assertTrue(p.js(f"return {save}.disabled"))
        picks = [self.today + datetime.timedelta(days=n) for n in (5, 6)]
        for day in picks:
            title = day.strftime("%B %Y")
            if title not in p.text("[role=dialog]"):
                p.press('[role=dialog] button[aria-label="Next month"]')
                p.wait_text(title, within="[role=dialog]")
            p.press(f'[role=dialog] [data-day="{day.isoformat()}"]')
        p.wait_text("3 revisions scheduled", within="[role=dialog]")
        self.assertFalse(p.js(f"return {save}.disabled"))
        p.shots("schedule-editor")
        p.js(f"{save}.click()")
        p.wait("!document.querySelector('[role=dialog]')")

        def gained(records):
            rec = next(r for r in records if r["id"] == "dsa__two-pointers")
            return len(rec["schedule"]["plan"]) == 3

        records = p.wait_meta(f"col:revisions:{uid}", gained)
        plan = next(r for r in records if r["id"] == "dsa__two-pointers")["schedule"]["plan"]
        added = [s for s in plan if s["id"] != "slot-e2e-two-pointers"]
        self.assertEqual([(s["dueAt"], s["pinned"], s["status"]) for s in added],
                         [(iso(at_local(d, 9)), True, "pending") for d in picks])

    def test_7_a_deleted_event_stays_deleted_after_browser_storage_is_cleared(self):
        p, uid = self.p, type(self).user
        p.go("/calendar", "Mock interview")
        p.press(f'[data-day="{self.event_day.isoformat()}"] button[title^="Onsite interview"]')
        p.wait_text("Edit event", within="[role=dialog]")
        p.click("button", "Delete", within="[role=dialog]")
        p.wait("!document.querySelector('[role=dialog]')")
        p.wait_text("No events yet")
        p.wait_meta(f"coltomb:events:{uid}", lambda d: type(self).event_id in d)
        p.wait_meta(f"col:events:{uid}", lambda d: d == [])

        p.js("localStorage.clear(); location.reload()")
        p.go("/calendar", "Mock interview")
        self.assertIn("No events yet", p.text())
        self.assertNotIn("Onsite interview", p.text())
        self.assertEqual(p.local(f"coltomb:events:{uid}"), [type(self).event_id])
        p.go("/revision", "Two Pointers")
        p.wait_text("Graph BFS")
        self.assertEqual(len(p.local(f"col:revisions:{uid}")), 2)
        # the notifications came back from the meta store too: no reminder is made twice
        p.wait(f"localStorage.getItem('col:notifications:{uid}')")
        self.assertEqual(len(p.local(f"col:notifications:{uid}")), 4)

    def test_8_everything_is_still_there_after_a_restart(self):
        type(self).s.close()
        type(self).s = Session(data_home=self.data_home, extra_env={"TZ": ZONE_NAME})
        type(self).page = Page(type(self).s)
        p = self.p
        p.wait("location.hash !== '#/login' && !!document.querySelector('.sb-rail, .sb-profile')", timeout=60)
        p.go("/calendar", "Mock interview")
        self.assertIn("No events yet", p.text())
        p.go("/revision", "Two Pointers")
        p.wait_text("Graph BFS")
        self.assertIn("1 in year", p.text('section[aria-label="Revision activity"]'))
        self.assertIn("Tracked questions (2)", p.text())


if __name__ == "__main__":
    unittest.main()
