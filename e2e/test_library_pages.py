"""The study library's pages end to end: after sign-up the background synchronisation asks the fake
content service with the user's token; "Download content" fills an empty bank in place and, with the
lecture notes synchronised too, ends on "Downloaded"; a download asked for during a background run
reports that run's failure; filters, favourites, the fundamentals' tabs, a long windowed bank, a new
build reaching an open list, and the header box and search page over the synchronised index."""
import base64
import hashlib
import json
import os
import re
import subprocess
import time
import unittest
import urllib.request

from pages import poll, screenshot
from webdriver import ROOT, Session

FAKES = os.path.join(ROOT, "services")
CONTENT_FAKE = os.path.join(ROOT, "services", "content.py")
with open(os.path.join(ROOT, "config", "settings.test.json")) as f:
    TEST_SETTINGS = json.load(f)
MAKER = TEST_SETTINGS["makerSite"]

HELPERS = """
window.__e2e = {
  byText(tag, text) {
    return [...document.querySelectorAll(tag)].find(e => e.textContent.trim() === text) || null;
  },
  set(selector, value) {
    const el = document.querySelector(selector);
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', {bubbles: true}));
  },
  click(tag, text) {
    const el = this.byText(tag, text);
    if (!el) throw new Error('no ' + tag + ' reading ' + text);
    el.click();
  },
  rows() { return [...document.querySelectorAll('[role=rowgroup] [role=row]')]; },
  titles() { return this.rows().map(r => r.querySelector('.font-medium').textContent); },
  download() { return document.querySelector('button[title^="Download all"]'); },
};
"""


HEADER_FIELD = 'input[aria-label="Search…"]'
PAGE_FIELD = 'input[placeholder="Full-text search across synced content..."]'
# A query the full-text index cannot read is told in the app's words, never in the index's own.
UNREADABLE = "The search could not read that query — close its quotation marks and brackets, or search for plain words."
INDEX_WORDS = re.compile(r"fts5|syntax error|unterminated string|no such column|unknown special query", re.I)


def shown_search_error(text):
    """What the search page shows for a search that failed with `text`."""
    return UNREADABLE if INDEX_WORDS.search(text) else text


def doc(meta, body="Statement."):
    return "---\n" + "".join(f"{k}: {v}\n" for k, v in meta.items()) + "---\n" + body + "\n"


QUESTIONS = {
    "content/dsa/two-sum.md": doc({"title": "Two Sum", "difficulty": "Easy", "topic": "Arrays",
                                   "companies": "[Amazon, Google, Media.net]"}, "Find two numbers that add to a target."),
    "content/dsa/lru-cache.md": doc({"title": "LRU Cache", "difficulty": "Hard", "topic": "Design",
                                     "companies": "D. E. Shaw"}, "Design a least recently used cache."),
    "content/dsa/clone-graph.md": doc({"title": "Clone Graph", "difficulty": "Medium", "topic": "Graphs"},
                                      "Copy every node of a graph."),
    "content/cs/paging.md": doc({"title": "Paging", "topic": "B"}),
    "content/cs/locks.md": doc({"title": "Locks", "topic": "A"}),
    "content/sql-practice/select-all.md": doc({"title": "Select all"}),
}
LONG = {f"content/dsa-technical/q{i:03d}.md": doc({"title": f"Question {i:03d}"}) for i in range(600)}


def state(build, files, hold=()):
    sections = {}
    for path, text in files.items():
        sections.setdefault(path.split("/")[1], {"files": {}})["files"][path] = hashlib.sha256(text.encode()).hexdigest()
    return {"latest": json.dumps({"buildId": build}),
            "manifest": json.dumps({"buildId": build, "sections": sections}),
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


class LibraryPagesEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        try:
            cls.start_services()
        except BaseException:
            cls.stop_services()
            raise

    @classmethod
    def start_services(cls):
        cls.fakes = cls.maker = cls.content = cls.s = None
        cls.fakes = subprocess.Popen(["node", os.path.join(FAKES, "start.js")], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        line = cls.fakes.stdout.readline()
        while line and line.strip() != "ready":
            line = cls.fakes.stdout.readline()
        if not line:
            raise RuntimeError("the fake services did not start")
        cls.maker = subprocess.Popen(["node", os.path.join(FAKES, "maker.js")], stdout=subprocess.PIPE, text=True)
        while cls.maker.stdout.readline().strip() != "ready":
            pass
        cls.port = int(TEST_SETTINGS["contentBase"].rsplit(":", 1)[1])
        cls.content = subprocess.Popen(["python3", CONTENT_FAKE, "--port", str(cls.port)], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        assert cls.content.stdout.readline().startswith("PORT")
        cls.base = f"http://127.0.0.1:{cls.port}"
        http_json(cls.base + "/_control/state", state("e2e-0", {}))
        cls.s = Session()
        cls.s.wait_for("return document.readyState === 'complete'")

    @classmethod
    def tearDownClass(cls):
        cls.stop_services()

    @classmethod
    def stop_services(cls):
        if cls.s:
            cls.s.close()
        if cls.content:
            cls.content.stdin.close()
            cls.content.wait(10)
        for proc in (cls.maker, cls.fakes):
            if proc:
                proc.terminate()
                proc.wait(10)

    def js(self, script):
        return self.s.execute(HELPERS + script)

    def wait_js(self, script, timeout=30):
        return self.s.wait_for(HELPERS + script, timeout=timeout)

    def wait_text(self, text, timeout=30):
        return self.s.wait_for(f"return document.body.innerText.includes({json.dumps(text)})", timeout=timeout)

    def go(self, route):
        self.s.execute(f"location.hash = {json.dumps('#' + route)}")

    def shot(self, name):
        screenshot(self.s, name)

    def content_requests(self):
        return http_json(self.base + "/_control/requests")

    def maker_requests(self):
        return http_json(MAKER + "/__requests")

    def button_text(self):
        return self.js("return document.querySelector('button[title^=\"Download all\"]').textContent.trim()")

    def test_1_sign_up_starts_the_background_sync(self):
        self.wait_text("Welcome back", timeout=60)
        self.js("__e2e.click('button', 'Create an account')")
        self.wait_text("Create your account")
        self.js("__e2e.set('#login-name', 'Ada'); __e2e.set('#login-email', 'ada@example.com');"
                "__e2e.set('#login-password', 'secret1')")
        self.js("document.querySelector('form button[type=submit]').click()")
        self.s.wait_for("return location.hash === '#/'")
        deadline = time.time() + 10
        while time.time() < deadline and not self.content_requests():
            time.sleep(0.25)
        latest = [r for r in self.content_requests() if r["path"] == "/v1/latest"]
        self.assertTrue(latest, "no /v1/latest after sign-up")
        self.assertTrue(latest[0]["authorization"].startswith("Bearer "), latest[0])
        http_json(self.base + "/_control/clear", {})

        # The page starts no second run while one is going (the sign-up's may still be), so the event
        # comes again until a run starts from it.
        def online_tick():
            self.s.execute("window.dispatchEvent(new Event('online'))")
            return [r for r in self.content_requests() if r["path"] == "/v1/latest"] or None

        self.assertTrue(poll(online_tick, bool, 30, 0.5, "a /v1/latest request after an online event"),
                        "no tick on online")

    def test_2_download_fills_the_empty_bank(self):
        self.go("/section/dsa")
        self.wait_text("No questions here yet")
        self.shot("library-bank-empty.png")
        http_json(self.base + "/_control/state", state("e2e-1", {**QUESTIONS, **LONG}))
        self.js("document.querySelector('button[title^=\"Download all\"]').click()")
        self.wait_js("return __e2e.titles().length === 3", timeout=120)
        self.assertEqual(self.js("return __e2e.titles()"), ["Clone Graph", "LRU Cache", "Two Sum"])
        self.assertEqual(self.js("return document.querySelector('[data-testid=bank-count]').textContent"), "3 of 3")
        self.shot("library-bank-dsa-light.png")
        self.js("document.documentElement.setAttribute('data-theme', 'dark')")
        self.shot("library-bank-dsa-dark.png")
        self.js("document.documentElement.setAttribute('data-theme', 'light')")
        # The bank's button leaves with the empty bank, so its last label is read where the button
        # stays: the dashboard's content box. Content and lecture notes both come, so it says so.
        self.go("/")
        self.wait_js("return !!__e2e.download()", timeout=60)
        self.js("__e2e.download().click()")
        self.wait_js("return __e2e.download().textContent.trim() === 'Downloaded'"
                     " && document.body.innerText.includes('Content is up to date')", timeout=60)
        self.assertTrue([r for r in self.maker_requests() if r["path"] == "/notes-manifest"], "no notes sync")

    def test_3_filters_and_a_favourite_that_survives_a_reload(self):
        self.go("/section/dsa")
        self.wait_js("return __e2e.titles().length === 3")
        self.js("__e2e.click('button', 'Hard')")
        self.wait_js("return __e2e.titles().join() === 'LRU Cache'")
        self.js("__e2e.click('button', 'Clear')")
        self.wait_js("return __e2e.titles().length === 3")
        self.js("document.querySelectorAll('button[aria-label=Favourite]')[2].click()")
        self.wait_text("Favourites (1)")
        self.s.execute("window.__beforeReload = true; location.reload()")
        self.wait_js("return !window.__beforeReload && document.body.innerText.includes('Favourites (1)')", timeout=60)
        self.js("[...document.querySelectorAll('button')].find(b => b.textContent.includes('Favourites')).click()")
        self.wait_js("return __e2e.titles().join() === 'Two Sum'")

    def test_4_cs_tabs_and_the_long_bank(self):
        self.go("/section/cs")
        self.wait_js("return [...document.querySelectorAll('[role=tab]')].map(t => t.textContent).join() === 'A,B,SQL'")
        self.shot("library-cs-tabs.png")
        self.go("/section/dsa-technical")
        self.wait_text("600 of 600", timeout=60)
        # Rows are measured as they are drawn, so the end of the list moves while it settles: scroll to the
        # end again on every look until the last row is drawn.
        self.wait_js("[...document.querySelectorAll('*')].filter(e => e.scrollHeight > e.clientHeight + 10 &&"
                     " ['auto','scroll'].includes(getComputedStyle(e).overflowY)).forEach(e => e.scrollTop = e.scrollHeight);"
                     "window.scrollTo(0, document.body.scrollHeight);"
                     "return __e2e.titles().includes('Question 599')")
        self.assertLess(self.js("return __e2e.rows().length"), 100)
        self.js("__e2e.rows()[0].click()")
        self.s.wait_for("return location.hash.startsWith('#/section/dsa-technical/q')")

    def test_5_search_page(self):
        self.go("/search?q=two%20numbers")
        self.wait_text("Search")
        self.assertEqual(self.js("return document.querySelector('input').value"), "two numbers")
        self.assertEqual(self.js("return document.querySelectorAll('li').length"), 0)
        self.js("__e2e.click('button', 'Search')")
        self.wait_js("return document.querySelectorAll('li mark').length > 0")
        # a result reads as its question: the title first, then where it lives
        self.assertEqual(self.js("return document.querySelector('li a').firstElementChild.textContent"), "Two Sum")
        self.shot("library-search-rows.png")
        for i, query in enumerate(('"two', "sum(")):
            if i:
                # a search that works clears the sentence before the next one
                self.js("__e2e.set('input', 'two'); __e2e.click('button', 'Search')")
                self.wait_js("return !document.querySelector('[role=alert]')")
            self.js(f"__e2e.set('input', {json.dumps(query)}); __e2e.click('button', 'Search')")
            error = self.s.wait_for("const a = document.querySelector('[role=alert]'); return a && a.textContent")
            status, text = self.s.invoke_text("db_search", {"query": query})
            self.assertEqual((status, error), ("err", shown_search_error(text)))
            self.assertNotIn("fts5", error)
        self.shot("library-search-error.png")

    def test_6_a_held_file_keeps_the_button_busy_until_it_fails(self):
        # A download asked for while a background tick runs waits for that tick and reports its end.
        self.go("/")
        self.wait_js("return !!__e2e.download()", timeout=60)
        self.wait_js("return __e2e.download().textContent.trim() === 'Download content'")
        held = "content/dsa/held.md"
        files = {**QUESTIONS, **LONG, held: doc({"title": "Held"})}
        http_json(self.base + "/_control/state", state("e2e-2", files, hold=[held]))
        self.s.execute("window.dispatchEvent(new Event('online'))")
        self.assertEqual(http_json(self.base + "/_control/wait_held?timeout=30", timeout=40), "held")
        self.js("__e2e.download().click()")
        self.wait_js("return __e2e.download().textContent.trim() === 'Downloading…'")
        time.sleep(2)  # time passes with the file held: the button must stay busy all the while
        self.assertEqual(self.button_text(), "Downloading…")
        failing = state("e2e-2", files)
        failing["status"] = {"file:" + held: 500}
        http_json(self.base + "/_control/state", failing)
        http_json(self.base + "/_control/release", {})
        self.wait_js("return document.body.innerText.includes('Some content couldn’t be downloaded. Please try again.')"
                     " && __e2e.download().textContent.trim() === 'Try again'", timeout=60)

    def test_7_a_new_build_updates_the_open_list(self):
        self.go("/section/dsa")
        self.wait_js("return __e2e.titles().length >= 3")
        self.js("window.__notReloaded = true")
        added = {"content/dsa/binary-search.md": doc({"title": "Binary Search", "difficulty": "Easy",
                                                      "topic": "Arrays"}, "Halve the range each step.")}
        http_json(self.base + "/_control/state", state("e2e-3", {**QUESTIONS, **LONG, **added}))
        self.s.execute("window.dispatchEvent(new Event('online'))")
        self.wait_js("return __e2e.titles().includes('Binary Search')", timeout=120)
        self.assertEqual(self.js("return __e2e.titles()"), ["Binary Search", "Clone Graph", "LRU Cache", "Two Sum"])
        self.assertTrue(self.js("return window.__notReloaded === true"))

    def header_box(self, text):
        """Opens the header's search box (once) and types `text` into it."""
        if not self.js(f"return !!document.querySelector({json.dumps(HEADER_FIELD)})"):
            self.js("document.querySelector('[aria-label=\"Open search\"]').click()")
            self.wait_js(f"return document.activeElement === document.querySelector({json.dumps(HEADER_FIELD)})")
        self.js(f"__e2e.set({json.dumps(HEADER_FIELD)}, {json.dumps(text)})")

    def suggestions(self):
        return self.js("return [...document.querySelectorAll('[role=listbox] [role=option]')].map(o => o.textContent)")

    def test_8_header_box_and_the_search_page(self):
        self.go("/section/dsa")
        self.wait_js("return !!document.querySelector('[aria-label=\"Open search\"]')")
        self.header_box("two numb")
        self.wait_js("return document.querySelectorAll('[role=listbox] [role=option]').length > 0")
        self.assertEqual(len(self.suggestions()), 1)
        self.assertIn("Two Sum", self.suggestions()[0])
        self.shot("library-search-dropdown.png")
        # Several suggestions and none chosen: Enter hands the text to the search page, which waits.
        self.header_box("statement")
        self.wait_js("return document.querySelectorAll('[role=listbox] [role=option]').length === 8")
        self.js(f"document.querySelector({json.dumps(HEADER_FIELD)}).dispatchEvent("
                "new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}))")
        self.s.wait_for("return location.hash === '#/search?q=statement'")
        self.wait_js(f"return !!document.querySelector({json.dumps(PAGE_FIELD)})")
        self.assertEqual(self.js(f"return document.querySelector({json.dumps(PAGE_FIELD)}).value"), "statement")
        time.sleep(0.5)  # time passes: the page must not search by itself before Search is pressed
        self.assertEqual(self.js("return document.querySelectorAll('li').length"), 0)
        self.js("__e2e.click('button', 'Search')")
        self.wait_js("return document.querySelectorAll('li mark').length > 0")
        self.assertGreater(self.js("return document.querySelectorAll('ul[aria-label=Results] li').length"), 8)
        # An unbalanced quote: the page passes it on and tells that the index could not read it; the
        # header box drops quotes, so the same text there still finds the question.
        self.js(f"__e2e.set({json.dumps(PAGE_FIELD)}, '\"two numb'); __e2e.click('button', 'Search')")
        error = self.s.wait_for("const a = document.querySelector('[role=alert]'); return a && a.textContent")
        status, text = self.s.invoke_text("db_search", {"query": '"two numb'})
        self.assertEqual((status, error), ("err", shown_search_error(text)))
        self.assertEqual(self.s.execute("return location.hash"), "#/search?q=%22two%20numb")
        self.go("/section/dsa")
        self.wait_js("return !!document.querySelector('[aria-label=\"Open search\"]')")
        self.header_box('"two numb')
        self.wait_js("return document.querySelectorAll('[role=listbox] [role=option]').length > 0")
        self.assertEqual(len(self.suggestions()), 1)
        self.assertIn("Two Sum", self.suggestions()[0])


if __name__ == "__main__":
    unittest.main()
