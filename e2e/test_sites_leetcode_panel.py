"""A lecture's LeetCode panel in the running app, against the LeetCode fake: the video bar's toggle puts
the problem page in place of the notes, and signing in to LeetCode in the separate window that the
panel opens turns the panel's state to signed in within one poll (the panels and windows share one
cookie store).

The panel and the separate window are native views that a WebDriver screenshot does not show, so the
captures are of the whole X screen (read through libX11)."""
import json
import os
import shutil
import subprocess
import time
import unittest
import urllib.request
import ssl

from pages import (Page, TEST_SETTINGS, focused_name, start_fake, stop_fakes, type_at, window_origin, windows_named,
                   x_capture)
from webdriver import ROOT, Session

LEETCODE = "https://" + TEST_SETTINGS["leetcodeHost"]
LECTURE = "dbms-6"
TITLE = "Fixture lecture 7"
WINDOW_TITLE = f"LeetCode — {TITLE}"
SIGNED_IN = "Signed in to LeetCode"
SIGNED_OUT = 'Not signed in — use "Open in a separate window" to sign in'


def fake(path, body=None):
    context = ssl.create_default_context(cafile=os.path.join(ROOT, "services", "tls", "leetcode.pem"))
    context.check_hostname = False
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(LEETCODE + path, data=data, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10, context=context) as resp:
        return json.loads(resp.read())


def until(test, timeout=20, interval=0.25):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = test()
        if value:
            return value
        time.sleep(interval)
    return test()


@unittest.skipUnless(shutil.which("xdotool") and shutil.which("xwininfo"),
                     "xdotool and xwininfo find and drive the native windows")
class LeetCodePanelEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes = [start_fake("start.js"), start_fake("maker.js"), start_fake("leetcode.js")]
        try:
            cls.s = Session()
        except BaseException:
            stop_fakes(cls.fakes)
            raise
        cls.p = Page(cls.s)
        fake("/__reset", {})

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        stop_fakes(cls.fakes)

    def state_icon(self):
        return self.p.js("const e = document.querySelector('[data-signed-in]'); return e && e.getAttribute('title')")

    def problem_views(self):
        return {r["view"] for r in fake("/__reports") if "/problems/two-sum/" in r.get("address", "")}

    def problem_page_shown(self):
        return bool(self.problem_views())

    def test_signing_in_in_the_separate_window_turns_the_panel_signed_in(self):
        self.p.sign_up("Ada Lovelace", "ada.leetcode@example.com", "secret1")
        self.p.go(f"/subjects/dbms?lecture={LECTURE}", "Video 7 of 22")
        self.p.wait_text(TITLE)
        self.p.wait("__e2e.byText('button', 'LeetCode') !== null")
        self.p.click("button", "LeetCode")
        self.p.wait("!!document.querySelector('button[aria-label=\"Reload the problem panel\"]')")
        self.assertTrue(self.p.exists('button[aria-label="Back to notes"]'))
        self.assertEqual(until(self.state_icon, 10), SIGNED_OUT)
        self.assertTrue(until(self.problem_page_shown, 30), "the panel loads the problem page of the fake")
        self.p.wait("!document.querySelector('[aria-label=\"Loading the problem page\"]')")
        x_capture("leetcode-panel-signed-out")

        panel_views = self.problem_views()
        self.p.press('button[aria-label="Open in a separate app window instead"]')
        found = until(lambda: windows_named(WINDOW_TITLE), 20)
        self.assertEqual(len(found), 1, f"one window titled {WINDOW_TITLE!r}")
        # The user follows the site's own sign-in link in that window, once it shows the problem page.
        self.assertTrue(until(lambda: self.problem_views() - panel_views, 30), "the window shows the problem page")
        status, value = self.s.invoke("navigate_webview", {"label": f"leetcode-{LECTURE}",
                                                           "url": LEETCODE + "/accounts/login/?stay"})
        self.assertEqual(status, "ok", value)
        self.assertTrue(until(lambda: any("/accounts/login/" in r.get("address", "") for r in fake("/__reports")), 20),
                        "the window shows the sign-in page")
        wx, wy = window_origin(found[0])
        for (x, y), field, text in (((240, 440), "id_login", "ada_codes"), ((240, 500), "id_password", "hunter2")):
            type_at(wx + x, wy + y, text, lambda: any(r["focused"] == field for r in fake("/__reports")
                                                      if "/accounts/login/" in r["address"]),
                    f"the sign-in page's {field} focused")
        subprocess.run(["xdotool", "mousemove", str(wx + 140), str(wy + 560), "click", "1"], check=True)
        self.assertTrue(until(lambda: any(r["path"] == "/accounts/login/" for r in fake("/__requests")), 15),
                        "the sign-in form was sent")
        signed_at = time.time()
        x_capture("leetcode-window-signed-in")

        self.assertEqual(until(lambda: self.state_icon() == SIGNED_IN, 10, 0.1) and self.state_icon(), SIGNED_IN)
        self.assertLess(time.time() - signed_at, 5.5, "within one 4-second poll")

        # Back in the main window: the panel shows the signed-in state, in both app themes (the
        # embedded page itself stays light).
        status, _ = self.s.invoke("open_external_window", {"label": "main", "url": LEETCODE, "title": "x"})
        self.assertTrue(until(lambda: focused_name() == "Quarn", 10, 0.1), "the main window never took the focus")
        for theme in ("light", "dark"):
            self.p.theme(theme)
            self.p.wait_still()
            x_capture(f"leetcode-panel-signed-in-{theme}")
        self.p.theme("light")

        self.p.click("button", "Notes")
        self.p.wait("!document.querySelector('button[aria-label=\"Reload the problem panel\"]')")
        self.assertTrue(until(lambda: fake("/__views")["live"] <= 1, 10),
                        "leaving the panel closes its view (only the separate window's page is left)")


if __name__ == "__main__":
    unittest.main()
