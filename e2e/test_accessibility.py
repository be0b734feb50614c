"""Every page a user reaches from the sidebar and the header, in the light and the dark theme, checked
with axe-core in the running app: no serious or critical violation (text contrast, names of buttons,
links and form fields, roles). The app serves the sample library of demo/ with a few more questions
for the banks it leaves empty, the maker's site for the lecture notes, and a user signed up on the
login page; the login page itself is checked once that user has logged out.

A failure lists each violation as page, theme, rule, the element's selector and its text, and for
contrast the two colours and their ratio."""
import datetime
import json
import os
import unittest
import urllib.request

from pages import TEST_SETTINGS, Page, start_content, start_fake, stop_content, stop_fakes, wait_question
from webdriver import ROOT, Session

AXE = os.path.join(ROOT, "ui", "node_modules", "axe-core", "axe.min.js")
DEMO = os.path.join(ROOT, "demo", "content")
THEMES = ("light", "dark")


def doc(meta, body):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\n" + body + "\n"


def library():
    """The sample library, plus one question for each bank it has none for."""
    files = {}
    for folder, _, names in os.walk(DEMO):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                files["content/" + os.path.relpath(path, DEMO)] = f.read()
    files["content/cs/sample-deadlock.md"] = doc(
        {"title": "Sample: what a deadlock needs", "topic": "Operating systems", "difficulty": "Medium"},
        "Name the four conditions that together allow a deadlock.")
    files["content/dsa-technical/sample-stack-queue.md"] = doc(
        {"title": "Sample: a queue from two stacks", "topic": "Stacks", "difficulty": "Easy"},
        "Explain how two stacks can serve as one queue.")
    files["content/cp/sample-cp-sum.md"] = doc(
        {"title": "Sample: the sum of a list", "topic": "Math", "difficulty": "Easy", "rating": 800},
        "Print the sum of the numbers on the line.")
    return files


# What a state needs done on its page: a function of the Page.
def press(selector):
    return lambda p: p.press(selector)


def type_in_header_search(p):
    field = 'input[aria-label="Search…"]'
    if not p.exists(field):
        p.press('[aria-label="Open search"]')
        p.wait(f"document.activeElement === document.querySelector({json.dumps(field)})")
    p.js(f"__e2e.set(document.querySelector({json.dumps(field)}), 'sample')")


OPEN_EVENT_EDITOR = press('main button[aria-label="Add event"]')

# (name, route, a text the page shows once its data is there, and optionally what to do then and the
# text that brings). Each is checked in both themes.
SIGNED_IN = [
    ("dashboard", "/", "Problems Solved"),
    ("subjects", "/subjects", "26 subjects"),
    ("lecture", "/subjects/os", "Lecture 1"),
    ("DSA bank", "/section/dsa", "Sample: sum of two numbers"),
    ("CS bank", "/section/cs", "Sample: what a deadlock needs"),
    ("DSA technical bank", "/section/dsa-technical", "Sample: a queue from two stacks"),
    ("aptitude bank", "/section/aptitude", "Sample: the odd one out"),
    ("coding question", "/section/dsa/sum-of-two-numbers", "Sample: sum of two numbers"),
    ("aptitude question", "/section/aptitude/odd-one-out", "Which of these numbers is not prime?"),
    ("search", "/search?q=sample", "Search", (lambda p: p.click("button", "Search"), "Sample: sum of two numbers")),
    ("toolchains", "/toolchains", "Toolchains"),
    ("submissions", "/submissions", "Your submission history"),
    ("CP contests", "/cp", "CP Contests"),
    ("CP programme", "/cp/test-1", "Contest 1"),
    ("CP contest", "/cp/test-1/c1", "Start test"),
    ("CP sheet", "/cp-sheet", "Sample: the sum of a list"),
    ("notes", "/notes", "Welcome to Notes"),
    ("calendar", "/calendar", "Read the sample notes"),
    ("event editor", "/calendar", "Read the sample notes", (OPEN_EVENT_EDITOR, "Remind me")),
    ("revision", "/revision", "Sample: sum of two numbers"),
    ("OA home", "/oa", "OA Simulator"),
    ("OA builder", "/oa/new", "Build your OA in four steps"),
    ("settings", "/settings", "Settings"),
    # The header's pop-overs and search box (last: what it was given stays in it).
    ("account menu", "/calendar", "Read the sample notes", (press("button[aria-label='Account menu']"), "Log out")),
    ("notifications", "/calendar", "Read the sample notes",
     (press("button[aria-label='Notifications']"), "Task due today")),
    ("header search", "/calendar", "Read the sample notes", (type_in_header_search, "Sample: reverse a line")),
]


def revision_record(section, slug, title, due):
    """A question saved for revision, due at `due` (an aware datetime)."""
    def iso(moment):
        utc = moment.astimezone(datetime.timezone.utc)
        return utc.strftime("%Y-%m-%dT%H:%M:%S.") + f"{utc.microsecond // 1000:03d}Z"
    created = iso(due - datetime.timedelta(days=10))
    return {
        "section": section, "slug": slug, "title": title, "difficulty": "Easy", "topic": "Basics",
        "basePath": f"/section/{section}", "createdAtISO": created, "lastRevisedAt": None, "totalRevisions": 0,
        "history": [],
        "schedule": {"mode": "custom", "intervals": [1, 3, 7, 14, 30], "targetCount": 1,
                     "plan": [{"id": f"slot-a11y-{slug}", "dueAt": iso(due), "status": "pending",
                               "intervalDays": 0, "pinned": True}]},
        "createdAt": created, "updatedAt": created, "id": f"{section}__{slug}",
    }


# Elements a rule cannot judge, each with the reason: (rule, CSS selector of the elements).
EXEMPT = [
    # A subject card is labelled by its subject and its percentage ("DSA — 40% complete"), both of which
    # it shows, the subject first; the rule reads all of the card's text (the lecture count,
    # "Progress", "Continue") as the label that name should contain.
    ("label-content-name-mismatch", "a[href^='#/subjects/'][aria-label$='% complete']"),
]

# Runs axe over the document and answers its serious and critical violations, one record per element.
RUN_AXE = """
const [exempt, done] = arguments;
axe.run(document, {resultTypes: ['violations']}).then(result => {
  const found = [];
  for (const v of result.violations) {
    if (v.impact !== 'serious' && v.impact !== 'critical') continue;
    for (const node of v.nodes) {
      const selector = node.target.join(' >>> ');
      let text = '', el = null;
      try {
        el = document.querySelector(node.target[node.target.length - 1]);
        text = el ? (el.innerText || el.getAttribute('placeholder') || el.value || '').trim() : '';
      } catch (e) {}
      if (el && exempt.some(([rule, sel]) => rule === v.id && el.matches(sel))) continue;
      const data = (node.any.find(c => c.data && c.data.contrastRatio) || {}).data;
      found.push({rule: v.id, impact: v.impact, help: v.help, selector,
                  text: text.replace(/\\s+/g, ' ').slice(0, 80),
                  contrast: data ? `${data.fgColor} on ${data.bgColor} = ${data.contrastRatio}:1` : ''});
    }
  }
  done(found);
}).catch(e => done([{rule: 'axe failed', impact: 'critical', help: String(e), selector: '', text: '', contrast: ''}]));
"""


def describe(page, theme, found):
    lines = [f"{len(found)} serious or critical violation(s) on {page} ({theme} theme):"]
    for v in found:
        extra = f" [{v['contrast']}]" if v["contrast"] else ""
        lines.append(f"  {v['rule']} ({v['impact']}): {v['selector']} {json.dumps(v['text'])}{extra} — {v['help']}")
    return "\n".join(lines)


class AccessibilityEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(AXE, encoding="utf-8") as f:
            cls.axe = f.read()
        cls.fakes, cls.content, cls.s = [], None, None
        try:
            cls.fakes = [start_fake("start.js"), start_fake("maker.js")]
            cls.content = start_content("a11y-1", library())
            cls.s = Session()
        except BaseException:
            cls.stop()
            raise
        cls.page = Page(cls.s)

    @classmethod
    def stop(cls):
        try:
            if cls.s:
                cls.s.close()
        finally:
            if cls.content:
                stop_content(cls.content)
            stop_fakes(cls.fakes)

    @classmethod
    def tearDownClass(cls):
        cls.stop()

    @property
    def p(self):
        return type(self).page

    def use_theme(self, theme, signed_in=True):
        """Stores the theme and reloads, so every page (and what reads the theme value) starts in it.
        The sidebar is expanded, so its labels are checked too."""
        self.p.js(f"localStorage.setItem('quarn:theme', {json.dumps(theme)});"
                  " localStorage.setItem('quarn:sidebar-collapsed', '0'); location.reload()")
        ready = "!!document.querySelector('.sb-rail, .sb-profile')" if signed_in else "!!document.querySelector('#login-email')"
        self.p.wait(f"document.readyState === 'complete' && document.documentElement.dataset.theme === '{theme}' && {ready}",
                    timeout=60)

    def settle(self, route, text, then=None):
        self.p.go(route, text)
        # Loaders and skeletons give way to the page.
        self.p.wait("!document.querySelector('.rvl-root, .rvl-skel')", timeout=30)
        if then:
            then[0](self.p)
            self.p.wait_text(then[1])
        # Entrances, fades and transitions end (what loops forever, a spinner, is let be).
        self.p.wait_still(timeout=15)

    def violations(self):
        if not self.s.execute("return typeof window.axe === 'object'"):
            self.s.execute(self.axe + "\n;return true")
        found = self.s.execute_async(RUN_AXE, EXEMPT, timeout=120)
        if found:
            # A pop-over that re-rendered as it settled may have been caught mid-fade: what is still
            # wrong once the page is still again is what the user sees.
            self.p.wait_still(timeout=15)
            found = self.s.execute_async(RUN_AXE, EXEMPT, timeout=120)
        return found

    def check(self, name, theme, reach=lambda: None):
        """Reaches the page with `reach` and checks it; a page that never shows is a failure of its own."""
        with self.subTest(page=name, theme=theme):
            reach()
            found = self.violations()
            if found:
                self.p.shot(f"a11y-{name.replace(' ', '-')}-{theme}.png")
            if found:
                self.fail(describe(name, theme, found))

    def seed_planner(self):
        """An event tomorrow and a task today through the calendar's editors, and a question due for
        revision, so the calendar, the dashboard, the revision page and the bell show their chips."""
        p = self.p
        p.go("/calendar", "Calendar")
        tomorrow = p.js("const d = new Date(Date.now() + 864e5), two = n => String(n).padStart(2, '0');"
                        " return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`")
        OPEN_EVENT_EDITOR(p)
        p.wait_text("New event", within="[role=dialog]")
        p.set_field("Title", "Mock onsite", within="[role=dialog]")
        p.click("button", "High", within="[role=dialog]")
        p.set_field("Date", tomorrow, within="[role=dialog]")
        p.set_field("Time", "10:00", within="[role=dialog]")
        p.click("button", "Add event", within="[role=dialog]")
        p.wait("!document.querySelector('[role=dialog]')")
        p.press('button[aria-label="Add task"]')
        p.wait_text("New task", within="[role=dialog]")
        p.set_field("Title", "Read the sample notes", within="[role=dialog]")
        p.click("button", "Add task", within="[role=dialog]")
        p.wait("!document.querySelector('[role=dialog]')")
        with urllib.request.urlopen(TEST_SETTINGS["identityEmulator"] + "/__accounts", timeout=10) as resp:
            uid = json.loads(resp.read())[-1]["localId"]
        due = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=1)
        p.set_meta(f"col:revisions:{uid}",
                   [revision_record("dsa", "sum-of-two-numbers", "Sample: sum of two numbers", due)])

    def test_1_signed_in_pages_in_both_themes(self):
        p = self.p
        p.sign_up("Ada Lovelace", "ada.a11y@example.com", "secret1")
        wait_question(self.s, "sample-cp-sum", "cp")
        self.seed_planner()
        for theme in THEMES:
            self.use_theme(theme)
            for name, route, text, *then in SIGNED_IN:
                self.check(name, theme, lambda: self.settle(route, text, *then))
                p.key("Escape")

    def test_2_the_login_page_in_both_themes(self):
        p = self.p
        p.go("/settings", "Settings")
        p.press("button[aria-label='Account menu']")
        p.click("button", "Log out")
        p.wait("location.hash === '#/login'", timeout=30)
        for theme in THEMES:
            self.use_theme(theme, signed_in=False)
            p.wait_text("Welcome back")
            p.wait_still()
            self.check("login", theme)
            p.click("button", "Create an account")
            p.wait_text("Create your account")
            p.wait_still()
            self.check("sign-up", theme)


if __name__ == "__main__":
    unittest.main()
