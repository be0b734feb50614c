"""Outside sites against their fakes in the real app: a panel on the judge's problem page (its load
event, the user agent and title stripping it reports, the dark theme, a forced re-embed, the views the
fake counts), the mirror's placeholder swapped for the main host, signing in to LeetCode inside a
separate window (with the login probe's banner) and then reading the sign-in state and the recent
accepted list through a LeetCode panel, and addresses that must open nothing.

The fakes (services/codeforces.js, leetcode.js) report what each of their pages sees to /__reports.
Child views are not in a WebDriver screenshot, so captures are of the whole X screen."""
import json
import os
import subprocess
import tempfile
import time
import unittest
import urllib.request

from pages import (FAKES, TEST_SETTINGS, Screen, listen_panel_loads, poll, start_fake, stop_fakes, type_at,
                   window_origin, windows_named, x_capture)
from test_sites import READY
from webdriver import Session

JUDGE = TEST_SETTINGS["codeforcesSite"]
MIRROR = JUDGE.replace("127.0.0.1", TEST_SETTINGS["codeforcesMirrorHost"])
LEETCODE = "https://" + TEST_SETTINGS["leetcodeHost"]
TLS_CERT = os.path.join(FAKES, "tls", "leetcode.pem")
AGENT = ("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 "
         "Safari/605.1.15")
BOX = {"x": 100, "y": 120, "width": 600, "height": 400}
AC_LIST = [{"id": "77", "title": "Two Sum", "titleSlug": "two-sum", "timestamp": "1765000000"},
           {"id": "76", "title": "Add Two Numbers", "titleSlug": "add-two-numbers", "timestamp": 1764000000}]


def fake(base, path, body=None):
    import ssl
    context = ssl.create_default_context(cafile=TLS_CERT) if base.startswith("https") else None
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(base + path, data=data, method="POST" if data else "GET",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10, context=context) as resp:
        return json.loads(resp.read() or b"null")


class SitesChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes = [start_fake("codeforces.js"), start_fake("leetcode.js")]
        cls.opened = tempfile.NamedTemporaryFile(prefix="quarn-opened-", suffix=".log", delete=False).name
        try:
            cls.s = Session(extra_env={"QUARN_EMBED_NET_DEBUG": "1",
                                       "QUARN_TEST_OPENER": os.path.join(FAKES, "open_url.js"),
                                       "QUARN_OPENED_LOG": cls.opened})
            cls.s.wait_for(READY)
        except BaseException:
            stop_fakes(cls.fakes)
            raise
        mains = windows_named("Quarn")
        assert len(mains) == 1, mains
        cls.origin = window_origin(mains[0])
        listen_panel_loads(cls.s)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        stop_fakes(cls.fakes)
        os.unlink(cls.opened)

    def call(self, name, args):
        status, value = self.s.invoke(name, args)
        self.assertEqual(status, "ok", f"{name}: {value}")
        return value

    def refused(self, name, args):
        status, value = self.s.invoke(name, args)
        self.assertEqual(status, "err", f"{name} answered {value!r}")
        return value

    def wait_loaded(self, label, url, timeout=30):
        """The payload of the first "cf-panel-loaded" of `label` for `url` (the raw event object)."""
        return self.s.wait_for(
            f"return (window.__loaded || []).find(p => p.label === {label!r} && p.url === {url!r})", timeout=timeout)

    def report(self, base, test, timeout=20):
        """The newest report of the fake at `base` that passes `test`."""
        deadline = time.time() + timeout
        seen = []
        while time.time() < deadline:
            seen = fake(base, "/__reports")
            for r in seen:
                if test(r):
                    return r
            time.sleep(0.25)
        self.fail(f"no report passed within {timeout}s; last: {seen[:3]}")

    @staticmethod
    def focused(base, field):
        """Whether the latest report of a sign-in page of the fake at `base` has `field` focused."""
        return any(r["focused"] == field for r in fake(base, "/__reports") if "/accounts/login/" in r["address"])

    def panel_pixel(self):
        return Screen().pixel(self.origin[0] + BOX["x"] + BOX["width"] - 20, self.origin[1] + BOX["y"] + BOX["height"] - 20)

    def test_1_a_panel_on_the_judges_problem_page(self):
        url = JUDGE + "/contest/1999/problem/D"
        label = "cf-embed-checks"
        fake(JUDGE, "/__reports/reset", {})
        self.assertEqual(self.call("embed_webview", {"label": label, "url": url, **BOX}),
                         {"adopted": False, "alreadyLoaded": False})
        payload = self.wait_loaded(label, url)
        self.assertEqual(list(payload), ["label", "url"])

        # a report from after the page's late element (with a title of its own) was added
        first = self.report(JUDGE, lambda r: r["address"] == url and r["late"])
        self.assertEqual(first["userAgent"], AGENT)
        self.assertEqual(len(AGENT), 101)
        self.assertEqual(first["titlesLeft"], 0, "no element keeps a title attribute, also the late one")
        self.assertIsNone(first["dark"])
        self.assertEqual(first["probe"], None, "the probe stays off the judge's pages")
        poll(self.panel_pixel, lambda rgb: min(rgb) > 200, what="the panel's corner, light before the theme changes")
        x_capture("sites-checks-panel-light")

        self.assertIsNone(self.call("set_webview_theme", {"label": label, "dark": True}))
        dark = self.report(JUDGE, lambda r: r["address"] == url and r["dark"] == "1")
        self.assertEqual(dark["storedDark"], "1")
        self.assertEqual(dark["background"], "rgb(14, 16, 19)")
        # On screen too: the panel's corner is one of the sheet's dark backgrounds, no longer white.
        poll(self.panel_pixel, lambda rgb: max(rgb) < 60, what="the panel's corner, dark")
        x_capture("sites-checks-panel-dark")

        self.assertEqual(self.call("embed_webview", {"label": label, "url": url, **BOX}),
                         {"adopted": True, "alreadyLoaded": True})
        views = fake(JUDGE, "/__views")["live"]
        self.assertEqual(views, 1, "one live page: adopting made no second view")

        # Adopting applies the call's theme: light here, stored for the site.
        self.report(JUDGE, lambda r: r["address"] == url and r["dark"] is None and r["storedDark"] == "0")
        # A forced re-embed loads afresh, in the theme the call asks for.
        fake(JUDGE, "/__reports/reset", {})
        self.assertEqual(self.call("embed_webview", {"label": label, "url": url, "forceNavigate": True, "dark": True,
                                                     **BOX}),
                         {"adopted": True, "alreadyLoaded": False})
        self.report(JUDGE, lambda r: r["address"] == url and r["dark"] == "1")
        self.assertIsNone(self.call("close_webview", {"label": label}))
        deadline = time.time() + 10
        while time.time() < deadline and fake(JUDGE, "/__views")["live"]:
            time.sleep(0.25)
        self.assertEqual(fake(JUDGE, "/__views")["live"], 0, "the closed panel's page is gone")

        # A new panel asked for light on a site whose stored preference is dark comes up dark.
        fake(JUDGE, "/__reports/reset", {})
        self.call("embed_webview", {"label": label + "-2", "url": url, "dark": False, **BOX})
        self.assertEqual(self.report(JUDGE, lambda r: r["address"] == url)["dark"], "1")
        self.call("close_webview", {"label": label + "-2"})

    def test_2_the_mirrors_placeholder_lands_on_the_main_host(self):
        label = "cf-embed-mirror"
        placeholder = MIRROR + "/problemset/problem/1999/D"
        self.call("embed_webview", {"label": label, "url": placeholder, **BOX})
        self.wait_loaded(label, JUDGE + "/problemset/problem/1999/D")
        # A real page on the mirror stays there.
        normal = MIRROR + "/contest/1999/problem/D?normal=1"
        self.assertIsNone(self.call("navigate_webview", {"label": label, "url": normal}))
        self.wait_loaded(label, normal)
        time.sleep(1.5)  # time passes: a move to the main host would come within it, and none may
        self.assertEqual(self.report(MIRROR, lambda r: r["address"].startswith(MIRROR))["address"], normal)
        # the page left behind keeps its last report: no page of the main host may have shown the address
        moved = JUDGE + "/contest/1999/problem/D?normal=1"
        self.assertEqual([r for r in fake(JUDGE, "/__reports") if r["address"] == moved], [])
        self.call("close_webview", {"label": label})

    def test_3_signing_in_inside_a_separate_window_counts_everywhere(self):
        self.assertEqual(self.call("leetcode_login_status", {})["signedIn"], False)
        self.call("open_external_window", {"label": "leetcode-signin", "url": LEETCODE + "/accounts/login/?stay=1",
                                           "title": "LeetCode sign-in"})
        deadline = time.time() + 20
        while time.time() < deadline and not windows_named("LeetCode sign-in"):
            time.sleep(0.25)
        [window] = windows_named("LeetCode sign-in")
        wx, wy = window_origin(window)
        self.report(LEETCODE, lambda r: "/accounts/login/" in r["address"] and "login probe active" in (r["probe"] or ""))
        x_capture("sites-checks-separate-window")
        for (x, y), field, text in (((240, 440), "id_login", "ada_codes"), ((240, 500), "id_password", "hunter22")):
            type_at(wx + x, wy + y, text, lambda: self.focused(LEETCODE, field), f"the sign-in page's {field} focused")
        subprocess.run(["xdotool", "mousemove", str(wx + 140), str(wy + 560), "click", "1"], check=True)

        signed = self.report(LEETCODE, lambda r: "<-- HTTP 200" in (r["probe"] or ""))
        self.assertIn("[quarn] --> POST", signed["probe"])
        self.assertIn("json: login, password(len 8)", signed["probe"])
        self.assertNotIn("hunter22", signed["probe"])
        self.assertNotIn("LEETCODE_SESSION", signed["cookies"], "the session cookie is HttpOnly")
        x_capture("sites-checks-probe-banner")

        status = self.call("leetcode_login_status", {})
        self.assertTrue(status["signedIn"], status)
        self.assertIn("LEETCODE_SESSION", status["cookies"])
        self.assertIn("csrftoken", status["cookies"])
        self.assertEqual(self.call("leetcode_login_status", {"label": "leetcode-signin"})["signedIn"], True)
        self.call("close_webview", {"label": "leetcode-signin"})

    def test_4_recent_accepted_through_a_signed_in_panel_only(self):
        self.assertTrue(self.call("leetcode_login_status", {})["signedIn"], "test 3 signs in first")
        fake(LEETCODE, "/__ac", {"ada_codes": AC_LIST})
        page = LEETCODE + "/problems/two-sum/"
        for label in ("leetcode-embed-two-sum", "playlist-leetcode-x"):
            self.call("embed_webview", {"label": label, "url": page, **BOX})
            self.wait_loaded(label, page)

        answer = self.call("leetcode_recent_ac", {"username": "Ada_Codes", "limit": 20,
                                                  "label": "leetcode-embed-two-sum"})
        self.assertEqual(answer, {"data": {"recentAcSubmissionList": AC_LIST}})
        asked = [r for r in fake(LEETCODE, "/__requests") if r["path"] == "/graphql"]
        self.assertEqual(len(asked), 1)
        self.assertIn("LEETCODE_SESSION", asked[0]["cookies"])
        self.assertEqual(asked[0]["body"]["variables"], {"username": "Ada_Codes", "limit": 20})
        self.assertEqual(len(asked[0]["body"]["query"]), 175)

        # The lecture panel's page runs the query too, but its answer is refused on the way back.
        started = time.time()
        text = self.refused("leetcode_recent_ac", {"username": "ada_codes", "limit": 20,
                                                   "label": "playlist-leetcode-x"})
        self.assertEqual(text, "Timed out waiting for LeetCode \u2014 try again in a moment.")
        self.assertGreaterEqual(time.time() - started, 14)
        self.assertEqual(len([r for r in fake(LEETCODE, "/__requests") if r["path"] == "/graphql"]), 2)
        for label in ("leetcode-embed-two-sum", "playlist-leetcode-x"):
            self.call("close_webview", {"label": label})

    def test_5_a_file_address_opens_nothing(self):
        self.assertEqual(self.refused("open_external_window", {"label": "note-link-x", "url": "file:///etc/hostname",
                                                                "title": "x"}),
                         "only http(s) URLs can be opened")
        self.assertEqual(self.refused("embed_webview", {"label": "x", "url": "FILE:///etc/hostname", **BOX}),
                         "only http(s) URLs can be embedded")
        self.refused("plugin:opener|open_url", {"url": "file:///etc/hostname"})
        self.assertEqual(windows_named("x"), [])
        # An address the opener takes reaches the stand-in browser, so its silence above means something.
        self.call("plugin:opener|open_url", {"url": JUDGE + "/"})
        deadline = time.time() + 10
        opened = []
        while time.time() < deadline and not opened:
            with open(self.opened) as f:
                opened = [json.loads(line)["url"] for line in f if line.strip()]
            time.sleep(0.25)
        self.assertEqual(opened, [JUDGE + "/"])


if __name__ == "__main__":
    unittest.main()
