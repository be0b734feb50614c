"""The pages at the window sizes people use, in both themes, measured in the real engine: the calendar's
month chips show their event's title and its week view needs no sideways scrolling, the revision page's
figures keep their labels, a question bank keeps its titles readable, the dashboard keeps its greeting,
the canvas toolbar keeps one row (so the board does not jump when a selection adds its tools), the OA
builder's columns fit with its cart and settings on screen, and no page scrolls sideways. Each page is
looked at at 1024 x 700 with the rail collapsed (as a new user has it) and expanded, and at 1280 x 800
and 1920 x 1080; screenshots of each.

The app runs in a fixed zone in which it is about noon, so the events seeded for today stay today."""
import datetime
import json
import re
import unittest
import urllib.request

from pages import TEST_SETTINGS, Page, start_content, start_fake, stop_content, stop_fakes, wait_question
from webdriver import Session

IDENTITY = TEST_SETTINGS["identityEmulator"]
SIZES = [(1024, 700), (1280, 800), (1920, 1080)]


def noon_zone():
    now = datetime.datetime.now(datetime.timezone.utc)
    offset = round(12 - (now.hour + now.minute / 60))
    name = "Etc/GMT" if offset == 0 else f"Etc/GMT{'-' if offset > 0 else '+'}{abs(offset)}"
    return name, datetime.timezone(datetime.timedelta(hours=offset))


ZONE_NAME, ZONE = noon_zone()


def iso(moment):
    utc = moment.astimezone(datetime.timezone.utc)
    return utc.strftime("%Y-%m-%dT%H:%M:%S.") + f"{utc.microsecond // 1000:03d}Z"


def at_local(day, hour, minute=0):
    return datetime.datetime(day.year, day.month, day.day, hour, minute, tzinfo=ZONE)


def doc(meta):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\nStatement.\n"


def questions(section, titles, **meta):
    return {f"content/{section}/{re.sub('[^a-z0-9]+', '-', t.lower())}.md": doc({"title": t, **meta})
            for t in titles}


BANK_TITLES = ["Longest Substring Without Repeating Characters", "Merge K Sorted Linked Lists",
               "Serialize And Deserialize A Binary Tree", "Two Sum"]
FILES = {
    **questions("dsa", BANK_TITLES, difficulty="Medium", topic="Sliding Window",
                companies="[Amazon, Google, Microsoft]"),
    **questions("cs", ["Paging", "Deadlocks"], difficulty="Easy", topic="Operating Systems"),
    **questions("aptitude", ["Trains Crossing A Platform"], difficulty="Easy", topic="Speed"),
}

# Today's four events: three chips and "+1 more" in the month view, all four in the week.
EVENTS_TODAY = [(9, 0, "Onsite interview", "Acme", "high"), (13, 0, "System design mock", "", "medium"),
                (16, 30, "Contest practice", "", "low"), (19, 0, "HR round", "Acme", "medium")]


def event_record(n, day, hour, minute, title, company, priority):
    now = iso(datetime.datetime.now(ZONE))
    flags = {"d7": True, "d3": True, "d1": True, "h1": True}
    return {"id": f"ev-layout-{n}", "title": title, "companyName": company, "eventType": "Interview",
            "description": "", "dateTime": iso(at_local(day, hour, minute)), "priority": priority,
            "reminders": flags, "remindersSent": {k: False for k in flags}, "createdAt": now, "updatedAt": now}


def revision_record(slug, title, due, revised_days_ago):
    now = datetime.datetime.now(ZONE)
    created = now - datetime.timedelta(days=40)
    history = [{"at": iso(now - datetime.timedelta(days=d)), "note": ""} for d in revised_days_ago]
    return {
        "section": "dsa", "slug": slug, "title": title, "difficulty": "Medium", "topic": "Graphs",
        "basePath": "/section/dsa", "createdAtISO": iso(created),
        "lastRevisedAt": history[-1]["at"] if history else None, "totalRevisions": len(history),
        "history": history,
        "schedule": {"mode": "custom", "intervals": [1, 3, 7, 14, 30], "targetCount": 1,
                     "plan": [{"id": f"slot-layout-{slug}", "dueAt": iso(due), "status": "pending",
                               "intervalDays": 0, "pinned": True}]},
        "createdAt": iso(created), "updatedAt": iso(created), "id": f"dsa__{slug}",
    }


# How far the document and each scrolling column of the frame reach past their width, in pixels.
OVERFLOW = """
const over = el => el.scrollWidth - el.clientWidth;
return {document: over(document.scrollingElement),
        main: Math.max(0, ...[...document.querySelectorAll('main')].map(over))};
"""

# Text elements that show less than all of their text: [text, shown width, full width].
CLIPPED = """
const [selector] = arguments;
return [...document.querySelectorAll(selector)]
  .filter(el => el.offsetParent !== null && el.scrollWidth > el.clientWidth + 1)
  .map(el => [el.textContent.trim(), el.clientWidth, el.scrollWidth]);
"""


class LayoutEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.procs, cls.content, cls.s = [], None, None
        try:
            cls.procs = [start_fake("start.js")]
            cls.content = start_content("layout-1", FILES)
            cls.s = Session(extra_env={"TZ": ZONE_NAME})
            cls.p = Page(cls.s)
            cls.p.sign_up("Ada Lovelace", "ada.layout@example.com", "secret1")
            wait_question(cls.s, "trains-crossing-a-platform", "aptitude")
            cls.seed()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.s:
            cls.s.close()
        if cls.content:
            stop_content(cls.content)
        stop_fakes(cls.procs)

    @classmethod
    def seed(cls):
        with urllib.request.urlopen(IDENTITY + "/__accounts", timeout=10) as resp:
            uid = json.loads(resp.read())[-1]["localId"]
        today = datetime.datetime.now(ZONE).date()
        cls.today = today
        events = [event_record(n, today, *e) for n, e in enumerate(EVENTS_TODAY)]
        cls.p.set_meta(f"col:events:{uid}", events)
        now = datetime.datetime.now(ZONE)
        cls.p.set_meta(f"col:revisions:{uid}", [
            revision_record("graph-bfs", "Breadth First Search On A Grid", now - datetime.timedelta(days=2),
                            [30, 12, 5]),
            revision_record("two-pointers", "Two Pointers", now + datetime.timedelta(hours=2), [3]),
            revision_record("union-find", "Union Find With Path Compression", now + datetime.timedelta(days=4),
                            [60, 20, 1]),
        ])
        # a reload merges the stored records into the pages' copies
        cls.p.js("location.reload()")
        cls.p.wait("!!document.querySelector('.sb-rail')", timeout=60)

    # --- helpers -----------------------------------------------------------------------------------
    def window(self, width, height):
        self.s._request("POST", f"/session/{self.s.id}/window/rect", {"width": width, "height": height})
        self.p.wait(f"innerWidth <= {width} && innerWidth > {width} - 40 && innerHeight <= {height}")
        self.p.wait_still()  # the rail's width and the resize repaint settle

    def rail(self, expanded):
        """Collapses or expands the navigation rail through its own button."""
        want = "Collapse sidebar" if expanded else "Expand sidebar"
        if self.p.exists(f'button[aria-label="{want}"]'):
            return
        self.p.press('.sb-collapse-btn')
        self.p.wait(f"!!document.querySelector('button[aria-label=\"{want}\"]')")
        self.p.wait_still()

    def overflow(self):
        return self.s.execute(OVERFLOW)

    def clipped(self, selector):
        return self.s.execute(CLIPPED, selector)

    def layouts(self):
        """Every size, and at 1024 x 700 the rail expanded too: (name, width, height, expanded)."""
        yield "1024x700", 1024, 700, False
        yield "1024x700-rail", 1024, 700, True
        for width, height in SIZES[1:]:
            yield f"{width}x{height}", width, height, False

    def each_layout(self, name, check):
        """Runs `check(label)` in every layout and theme, with screenshots; back to 1024 x 700 after."""
        try:
            for label, width, height, expanded in self.layouts():
                self.window(width, height)
                self.rail(expanded)
                for theme in ("light", "dark"):
                    self.p.theme(theme)
                    with self.subTest(layout=label, theme=theme):
                        check(f"{label} {theme}")
                self.p.shots(f"layout-{name}-{label}")
        finally:
            self.p.theme("light")
            self.rail(False)
            self.window(1024, 700)

    def assert_no_sideways_scroll(self, where):
        self.assertEqual(self.overflow(), {"document": 0, "main": 0}, where)

    # --- the pages ---------------------------------------------------------------------------------
    def test_calendar_month_chips_show_their_titles_and_the_week_fits(self):
        p = self.p
        p.go("/calendar", "Calendar")
        p.wait_text("Onsite interview")

        def month(where):
            self.assert_no_sideways_scroll(where)
            chips = self.s.execute("""
                return [...document.querySelectorAll('[role=grid][aria-label=Month] button[title]')].map(b => {
                  const title = b.lastElementChild;
                  return [b.title, title.textContent, title.clientWidth, title.scrollWidth];
                });""")
            self.assertEqual([c[1] for c in chips], [e[2] for e in EVENTS_TODAY[:3]], where)
            for title, text, shown, full in chips:
                # the whole title, or at least its first several letters
                self.assertGreaterEqual(shown, min(full, 48), f"{where}: {title!r} shows {shown} of {full} px")
            self.assertIn("+1 more", p.text(f'[data-day="{self.today.isoformat()}"]'), where)

        self.each_layout("calendar-month", month)

        p.click("button", "Week")
        p.wait_text("HR round")

        def week(where):
            self.assert_no_sideways_scroll(where)
            grid = self.s.execute("""
                const g = document.querySelector('[data-testid=calendar-week]');
                return g && [g.scrollWidth, g.clientWidth];""")
            self.assertIsNotNone(grid, where)
            self.assertLessEqual(grid[0], grid[1], f"{where}: the week scrolls sideways")
            # the week's chips show their whole titles, on a second line where needed
            cut = self.s.execute("""
                const [day] = arguments;
                return [...document.querySelectorAll(`[data-day="${day}"] button[title] > span:last-child`)]
                  .filter(e => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1)
                  .map(e => e.textContent);""", self.today.isoformat())
            self.assertEqual(cut, [], where)

        self.each_layout("calendar-week", week)
        p.click("button", "Month")

    def test_revision_figures_keep_their_labels(self):
        p = self.p
        p.go("/revision", "Tracked questions")
        p.wait_text("Union Find With Path Compression")

        def figures(where):
            self.assert_no_sideways_scroll(where)
            labels = self.s.execute("""
                return [...document.querySelectorAll('[data-fade="0"] .truncate')].map(e => e.textContent);""")
            self.assertEqual(labels, ["Due today", "Overdue", "Upcoming", "Completed", "Pending", "Day streak"],
                             where)
            self.assertEqual(self.clipped('[data-fade="0"] .truncate'), [], where)
            # the heat map's weekday and month labels are drawn
            grid = p.text('section[aria-label="Revision activity"]')
            for label in ("Mon", "Wed", "Fri", "Less", "More"):
                self.assertIn(label, grid, where)
            months = self.s.execute("""
                return document.querySelectorAll('section[aria-label="Revision activity"] .absolute').length""")
            self.assertGreaterEqual(months, 12, where)
            # the lists keep their questions' titles readable
            for title, shown, full in self.clipped('section[aria-label] li a.truncate'):
                self.assertGreaterEqual(shown, 120, f"{where}: {title!r} shows {shown} of {full} px")

        self.each_layout("revision", figures)

    def test_a_bank_keeps_its_titles_readable(self):
        p = self.p
        p.go("/section/dsa", BANK_TITLES[0])

        def bank(where):
            self.assert_no_sideways_scroll(where)
            titles = self.s.execute("""
                return [...document.querySelectorAll('.bank-row')].map(r => r.querySelector(':scope > span.truncate'))
                  .map(e => [e.textContent, e.clientWidth, e.scrollWidth]);""")
            self.assertEqual(sorted(t[0] for t in titles), sorted(BANK_TITLES), where)
            for title, shown, full in titles:
                self.assertGreaterEqual(shown, min(full, 200), f"{where}: {title!r} shows {shown} of {full} px")
            self.assertEqual(self.clipped("main h1"), [], where)

        self.each_layout("bank-dsa", bank)

    def test_the_dashboard_keeps_its_greeting(self):
        p = self.p
        p.go("/", "Overall Preparation")
        p.wait("document.querySelector('main h1')?.textContent === 'Welcome back, Ada'")

        def dashboard(where):
            self.assert_no_sideways_scroll(where)
            self.assertEqual(self.clipped("main h1"), [], where)
            shown = self.s.execute("const r = document.querySelector('main h1').getBoundingClientRect();"
                                   "return r.width > 0 && r.right <= innerWidth")
            self.assertTrue(shown, where)
            self.assertEqual(self.clipped(".stat-card *, .breakdown-ring span"), [], where)

        self.each_layout("dashboard", dashboard)

    def test_the_canvas_toolbar_keeps_one_row(self):
        p = self.p
        p.go("/notes", "Welcome to Notes")
        p.click("button", "New canvas", within="[data-testid=notes-explorer]")
        p.wait("document.querySelector('[data-testid=notes-canvas]')")
        p.press('[aria-label="Insert a starter template"]')
        p.click("button", "Flowchart", within="[role=menu]")
        p.wait("document.querySelectorAll('[data-element]').length === 6")

        def rows():
            return self.s.execute("""
                const bar = document.querySelector('[role=toolbar][aria-label="Canvas tools"]');
                // the middle lines of the bar's buttons; a second row would sit a whole button lower
                const middles = [...bar.querySelectorAll('button')].filter(b => b.offsetParent !== null)
                  .map(b => { const r = b.getBoundingClientRect(); return (r.top + r.bottom) / 2; });
                const surface = document.querySelector('[data-testid=canvas-surface]').getBoundingClientRect();
                return {spread: Math.max(...middles) - Math.min(...middles), surface: Math.round(surface.top),
                        buttons: middles.length};""")

        def toolbar(where):
            self.assert_no_sideways_scroll(where)
            # the inserted template is selected as a whole: the selection's tools are in the bar, measured
            # once the bar has drawn them and settled
            p.wait("""[...document.querySelectorAll('[role=toolbar][aria-label="Canvas tools"] button')]
                      .filter(b => b.offsetParent !== null).length > 35""")
            p.wait_still()
            chosen = rows()
            self.assertGreater(chosen["buttons"], 35, where)
            self.assertLess(chosen["spread"], 10, f"{where}: the toolbar runs onto a second row")
            p.press('[aria-label="Select (V)"]')
            self.s._request("POST", f"/session/{self.s.id}/actions", {"actions": [
                {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown", "value": "\ue00c"},
                                                              {"type": "keyUp", "value": "\ue00c"}]}]})
            p.wait("!document.querySelector('[aria-label=\"Duplicate (Ctrl+D)\"]')")
            bare = rows()
            self.assertLess(bare["spread"], 10, f"{where}: the toolbar runs onto a second row")
            self.assertEqual(bare["surface"], chosen["surface"], f"{where}: the board moved")
            self.select_all()
            # tools the strip has no room for are reached with its scroll button
            for _ in range(4):
                # the strip learns of the tools the selection added after it has laid them out
                p.wait_still()
                if self.tool_in_view("Insert a starter template"):
                    break
                p.wait("!!document.querySelector('[aria-label=\"Scroll the tools right\"]')", timeout=5)
                p.press('[aria-label="Scroll the tools right"]')
            self.assertTrue(self.tool_in_view("Insert a starter template"), where)
            self.assertTrue(self.tool_in_view("Fit to content"), where)

        self.select_all()
        self.each_layout("canvas-toolbar", toolbar)

    def tool_in_view(self, title):
        """Whether the toolbar button lies wholly inside the visible part of the toolbar."""
        return self.s.execute("""
            const [title] = arguments;
            const b = document.querySelector(`[role=toolbar] [aria-label="${title}"]`).getBoundingClientRect();
            const strip = document.querySelector('[data-testid=canvas-tool-strip]').getBoundingClientRect();
            const bar = document.querySelector('[role=toolbar][aria-label="Canvas tools"]').getBoundingClientRect();
            const inStrip = b.left >= strip.left - 1 && b.right <= strip.right + 1;
            return b.width > 0 && b.left >= bar.left && b.right <= bar.right && (inStrip || b.left >= strip.right);""",
                               title)

    def select_all(self):
        """Selects the board's elements with a marquee over the whole surface."""
        left, top, width, height = self.s.execute(
            "const r = document.querySelector('[data-testid=canvas-surface]').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height]")
        self.p.press('[aria-label="Fit to content"]')
        moves = [{"type": "pointerMove", "duration": 0, "x": int(left + 4), "y": int(top + 4)},
                 {"type": "pointerDown", "button": 0},
                 {"type": "pointerMove", "duration": 60, "x": int(left + width / 2), "y": int(top + height / 2)},
                 {"type": "pointerMove", "duration": 60, "x": int(left + width - 4), "y": int(top + height - 4)},
                 {"type": "pointerUp", "button": 0}]
        self.s._request("POST", f"/session/{self.s.id}/actions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": moves}]})
        self.p.wait("!!document.querySelector('[aria-label=\"Duplicate (Ctrl+D)\"]')")

    def test_the_builder_columns_fit_with_its_cart_and_settings(self):
        p = self.p
        p.go("/oa/new", "Build your OA in four steps")
        p.wait_text(BANK_TITLES[1], within="[data-testid=oa-bank]")
        p.js("[...document.querySelectorAll('[data-testid=oa-bank-row]')][0].click()")

        def builder(where):
            self.assert_no_sideways_scroll(where)
            bank = self.s.execute("""
                const s = document.querySelector('[data-testid=oa-bank]');
                return [s.scrollWidth, s.clientWidth];""")
            self.assertLessEqual(bank[0], bank[1], f"{where}: the bank's columns run past it")
            seen = self.s.execute("""
                return ['oa-cart', 'oa-settings', 'oa-start'].map(id => {
                  const el = document.querySelector(`[data-testid=${id}]`);
                  return !!el && el.offsetParent !== null && el.getBoundingClientRect().width > 200;
                });""")
            self.assertEqual(seen, [True, True, True], f"{where}: cart, settings and start on the page")
            self.assertTrue(p.text("[data-testid=oa-cart-count]").startswith("1 question"), where)

        self.each_layout("oa-builder", builder)

    def test_search_has_the_frame_and_no_application_bar(self):
        p = self.p
        p.go("/search?q=two")
        p.wait("document.querySelector('input[placeholder^=\"Full-text search\"]')?.value === 'two'")
        p.click("button", "Search", within="main")
        p.wait_text("Two Sum", within="ul[aria-label=Results]")

        def search(where):
            self.assert_no_sideways_scroll(where)
            framed = self.s.execute("""
                return {rail: !!document.querySelector('.sb-rail'),
                        heading: document.querySelector('main h1')?.textContent,
                        bar: [...document.querySelectorAll('a')].some(a => a.textContent.trim() === 'Quarn'
                               && a.getAttribute('href') === '#/')};""")
            self.assertEqual(framed, {"rail": True, "heading": "Search", "bar": False}, where)

        self.each_layout("search", search)


if __name__ == "__main__":
    unittest.main()
