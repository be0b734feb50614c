"""Outside pages in the real app: a panel laid over the main page (shown, moved, hidden, shown again,
navigated, re-embedded, closed), the "cf-panel-loaded" event it sends, and a separate window that a
second request only brings forward. The panel pages come from a small loopback server of the test.

A WebDriver screenshot shows only the main view, so the panel is checked on a capture of the whole
X screen (read through libX11), saved as PNG beside the other screenshots."""
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from pages import Screen, download_home, focused_name, listen_panel_loads, poll, window_origin, windows_named
from webdriver import Session

READY = ("return document.readyState === 'complete' && !!document.getElementById('root')"
         " && document.getElementById('root').children.length > 0")

# Colours a capture can tell apart from any page of the app.
PAGES = {"/red": (230, 30, 30), "/green": (30, 200, 60), "/window": (40, 60, 220)}
PANEL = "e2e-panel"
# Top half: a link into a new window; bottom half: a button whose script opens one.
POPUPS = ("<!doctype html><html><body style='margin:0'>"
          "<a href='/window?a' target='_blank' style='display:block;height:150px;background:#ddd'>link</a>"
          "<button onclick=\"window.open('/window?b')\" style='display:block;width:100%;height:150px'>open"
          "</button></body></html>")


# An attachment as a site serves one, and a page held in a dialog once it has loaded.
ATTACHMENT = b"%PDF-1.4 the new thesis"
HELD = ("<!doctype html><html><body style='margin:0;background:rgb(230,30,30)'>held"
        "<script>onload = () => setTimeout(() => {"
        # a request that ends just before the dialog opens tells the server the page is held
        " const x = new XMLHttpRequest(); x.open('GET', '/report?held' + location.search.slice(1), false);"
        " x.send(); alert('held') }, 50)</script></body></html>")
# A page that leaves for the app's own page once it has loaded.
TO_APP = ("<!doctype html><html><body style='margin:0;background:rgb(30,200,60)'>leaving"
          "<script>onload = () => setTimeout(() => { location.href = 'quarn://localhost/index.html';"
          # still here a moment after the attempt: the page tells the server so
          " setTimeout(() => fetch('/report?stayed'), 300) }, 50)"
          "</script></body></html>")
# A page that tells the server the size its view gave it.
SIZE = ("<!doctype html><html><body style='margin:0;background:rgb(230,30,30)'>size"
        "<script>onload = () => fetch('/report?w=' + innerWidth + '&h=' + innerHeight)</script></body></html>")


class PanelPages(http.server.BaseHTTPRequestHandler):
    seen = []  # (path, user agent) of every request
    cookies = []  # (path, Cookie header) of every request

    def page(self, body, headers=()):
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        PanelPages.seen.append((self.path, self.headers.get("User-Agent", "")))
        PanelPages.cookies.append((self.path, self.headers.get("Cookie", "")))
        route = self.path.split("?")[0]
        if self.path == "/popups":
            self.page(POPUPS.encode())
            return
        if route == "/attachment":
            self.send_response(200)
            self.send_header("Content-Type", "application/pdf")
            self.send_header("Content-Disposition", 'attachment; filename="thesis.pdf"')
            self.send_header("Content-Length", str(len(ATTACHMENT)))
            self.end_headers()
            self.wfile.write(ATTACHMENT)
            return
        if route == "/size":
            self.page(SIZE.encode())
            return
        if route == "/report":
            self.page(b"")
            return
        if route == "/held":
            self.page(HELD.encode())
            return
        if route == "/to-app":
            self.page(TO_APP.encode())
            return
        if route == "/signin":
            # The session cookie is HttpOnly: the page's scripts never see it.
            self.page(b"<!doctype html><html><body style='background:rgb(40,60,220)'>in</body></html>",
                      [("Set-Cookie", "sid=secret; HttpOnly; Path=/"), ("Set-Cookie", "seen=1; Path=/")])
            return
        colour = PAGES.get(self.path.split("?")[0])
        if colour is None:
            self.send_response(404)
            self.end_headers()
            return
        body = (f"<!doctype html><html><head><title>{self.path[1:]}</title></head>"
                f"<body style='margin:0;background:rgb{colour}'>{self.path[1:]}</body></html>").encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def near(got, want):
    return all(abs(a - b) <= 12 for a, b in zip(got, want))


def visible_window_names():
    """Every visible window's name, for a failure message that shows what was on the display."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True,
                         text=True).stdout.split()
    return [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
            for w in ids]


def focused():
    """The top-level window holding the X input focus, found again by its title."""
    name = focused_name()
    found = windows_named(name) if name else []
    return found[0] if found else None


class SitesEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PanelPages)
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}"
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.tmp = tempfile.mkdtemp(prefix="quarn-e2e-sites-")
        config, cls.downloads = download_home(cls.tmp)
        # Every file chooser is answered with what this file lists (nothing: the user cancels).
        cls.choose_path = os.path.join(cls.tmp, "choose")
        open(cls.choose_path, "w").close()
        cls.s = Session(extra_env={"XDG_CONFIG_HOME": config, "QUARN_TEST_CHOOSE": cls.choose_path})
        cls.s.wait_for(READY)
        mains = windows_named("Quarn")
        assert len(mains) == 1, mains
        cls.main = mains[0]
        cls.origin = window_origin(mains[0])

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.server.shutdown()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def choose(self, *paths):
        with open(self.choose_path, "w") as f:
            f.write("".join(p + "\n" for p in paths))

    def raise_main(self):
        """Brings the main window over the separate windows earlier cases left open."""
        self.assertIsNone(self.call("open_external_window", {"label": "main", "url": self.base + "/red", "title": "x"}))
        self.wait_focus(self.main, "the main window")

    def wait_focus(self, window, what):
        """Waits until `window` holds the input focus."""
        poll(lambda: focused() == window or None, bool, 10, 0.1, f"{what} holding the input focus")

    def wait_request(self, path, after=0, timeout=20):
        """The Cookie header of the first request for `path` after the first `after` requests."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for got, cookie in PanelPages.cookies[after:]:
                if got == path:
                    return cookie
            time.sleep(0.1)
        self.fail(f"no request for {path}")

    def call(self, name, args):
        status, value = self.s.invoke(name, args)
        self.assertEqual(status, "ok", f"{name}: {value}")
        return value

    def listen_loaded(self):
        listen_panel_loads(self.s)

    def loaded(self):
        return self.s.execute("return window.__loaded || []")

    def wait_loaded(self, url):
        self.s.wait_for(f"return (window.__loaded || []).some(p => p.url === {url!r})", timeout=30)

    def colour_at(self, x, y, want, name=None, attempts=20):
        """The screen pixel at window-relative (x, y) once it shows `want` (or the last one seen)."""
        for _ in range(attempts):
            screen = Screen()
            got = screen.pixel(self.origin[0] + x, self.origin[1] + y)
            if near(got, want):
                break
            time.sleep(0.25)
        if name:
            screen.save(name)
        return got

    def not_colour_at(self, x, y, colour, attempts=20):
        for _ in range(attempts):
            got = Screen().pixel(self.origin[0] + x, self.origin[1] + y)
            if not near(got, colour):
                return got
            time.sleep(0.25)
        return got

    def test_1_a_panel_shows_moves_hides_navigates_and_closes(self):
        self.listen_loaded()
        red, green = self.base + "/red", self.base + "/green"
        box = {"x": 100, "y": 120, "width": 500, "height": 300}
        self.assertEqual(self.call("embed_webview", {"label": PANEL, "url": red, **box}),
                         {"adopted": False, "alreadyLoaded": False})
        self.wait_loaded(red)
        self.assertIn({"label": PANEL, "url": red}, self.loaded())
        self.assertTrue(near(self.colour_at(350, 270, PAGES["/red"], "sites-panel-shown"), PAGES["/red"]),
                        "the panel's page shows where the page asked for it")
        main_agent = self.s.execute("return navigator.userAgent")
        agents = {ua for path, ua in PanelPages.seen if path == "/red"}
        self.assertTrue(agents and main_agent not in agents, f"the panel sends its own user agent: {agents}")

        self.assertIsNone(self.call("update_webview_bounds", {"label": PANEL, "x": 700, "y": 120,
                                                             "width": 400, "height": 300}))
        self.assertTrue(near(self.colour_at(900, 270, PAGES["/red"], "sites-panel-moved"), PAGES["/red"]))
        self.assertFalse(near(self.not_colour_at(350, 270, PAGES["/red"]), PAGES["/red"]), "left its old place")

        loads_before = sum(1 for path, _ in PanelPages.seen if path == "/red")
        self.assertIsNone(self.call("set_webview_visible", {"label": PANEL, "visible": False}))
        self.assertFalse(near(self.not_colour_at(900, 270, PAGES["/red"]), PAGES["/red"]), "hidden")
        Screen().save("sites-panel-hidden")
        self.assertIsNone(self.call("set_webview_visible", {"label": PANEL, "visible": True}))
        self.assertTrue(near(self.colour_at(900, 270, PAGES["/red"]), PAGES["/red"]), "shown again")
        self.assertEqual(sum(1 for path, _ in PanelPages.seen if path == "/red"), loads_before,
                         "hiding and showing kept the page: no reload")

        self.assertIsNone(self.call("navigate_webview", {"label": PANEL, "url": green}))
        self.wait_loaded(green)
        self.assertTrue(near(self.colour_at(900, 270, PAGES["/green"], "sites-panel-navigated"), PAGES["/green"]))

        # The same label again adopts the view: moved back, no new page.
        self.assertEqual(self.call("embed_webview", {"label": PANEL, "url": red, **box}),
                         {"adopted": True, "alreadyLoaded": True})
        self.assertTrue(near(self.colour_at(350, 270, PAGES["/green"]), PAGES["/green"]), "kept its page")
        self.assertEqual(self.call("embed_webview", {"label": PANEL, "url": red, "forceNavigate": True, **box}),
                         {"adopted": True, "alreadyLoaded": False})
        self.assertTrue(near(self.colour_at(350, 270, PAGES["/red"]), PAGES["/red"]), "forced back to red")

        self.assertIsNone(self.call("close_webview", {"label": PANEL}))
        self.assertFalse(near(self.not_colour_at(350, 270, PAGES["/red"]), PAGES["/red"]), "closed")
        # Gone from the registry: commands on the label answer null, a new embed makes a new view.
        self.assertIsNone(self.call("set_webview_visible", {"label": PANEL, "visible": True}))
        self.assertEqual(self.call("embed_webview", {"label": PANEL, "url": red, **box}),
                         {"adopted": False, "alreadyLoaded": False})
        self.assertTrue(near(self.colour_at(350, 270, PAGES["/red"]), PAGES["/red"]))
        self.assertIsNone(self.call("close_webview", {"label": PANEL}))

    def test_2_a_separate_window_opens_once_and_is_brought_forward_again(self):
        url = self.base + "/window"
        self.assertIsNone(self.call("open_external_window", {"label": "e2e-window", "url": url,
                                                            "title": "E2E Separate"}))
        deadline = time.time() + 20
        while time.time() < deadline and not windows_named("E2E Separate"):
            time.sleep(0.25)
        found = windows_named("E2E Separate")
        self.assertEqual(len(found), 1, f"{found}; visible windows: {visible_window_names()}")
        wx, wy = window_origin(found[0])
        for _ in range(40):
            screen = Screen()
            if near(screen.pixel(wx + 200, wy + 200), PAGES["/window"]):
                break
            time.sleep(0.25)
        screen.save("sites-separate-window")
        self.assertTrue(near(screen.pixel(wx + 200, wy + 200), PAGES["/window"]), "the window shows its page")

        # Focus away first (the main window's label is a window too), so the second request must bring
        # the separate one back.
        self.assertIsNone(self.call("open_external_window", {"label": "main", "url": url, "title": "x"}))
        self.wait_focus(self.main, "the main window")
        self.assertNotEqual(focused(), found[0])
        requests = sum(1 for path, _ in PanelPages.seen if path in ("/window", "/red"))
        self.assertIsNone(self.call("open_external_window", {"label": "e2e-window", "url": self.base + "/red",
                                                            "title": "E2E Second"}))
        self.wait_focus(found[0], "the separate window")
        self.assertEqual(len(windows_named("E2E Separate")), 1, "still one window, its title kept")
        self.assertEqual(windows_named("E2E Second"), [])
        self.assertEqual(focused(), found[0], "the second request gave the window the input focus")
        self.assertEqual(sum(1 for path, _ in PanelPages.seen if path in ("/window", "/red")), requests,
                         "the second request loaded nothing")

        # A closed window leaves the registry: the label opens a new window afterwards.
        self.assertIsNone(self.call("close_webview", {"label": "e2e-window"}))
        deadline = time.time() + 10
        while time.time() < deadline and windows_named("E2E Separate"):
            time.sleep(0.25)
        self.assertEqual(windows_named("E2E Separate"), [])
        self.assertIsNone(self.call("open_external_window", {"label": "e2e-window", "url": url,
                                                            "title": "E2E Again"}))
        deadline = time.time() + 20
        while time.time() < deadline and not windows_named("E2E Again"):
            time.sleep(0.25)
        self.assertEqual(len(windows_named("E2E Again")), 1)
        self.assertIsNone(self.call("close_webview", {"label": "e2e-window"}))

    # Each request of the panel's page to open a window becomes one separate window, titled by its
    # address and labelled by the process-wide counter; the panel itself opens none.
    def test_3_pop_ups_of_a_panel_become_numbered_separate_windows(self):
        self.listen_loaded()
        page = self.base + "/popups"
        box = {"x": 100, "y": 120, "width": 500, "height": 300}
        self.call("embed_webview", {"label": "e2e-popups", "url": page, **box})
        self.wait_loaded(page)
        self.assertTrue(near(self.colour_at(350, 190, (221, 221, 221)), (221, 221, 221)), "the link is painted")
        for (x, y), address in (((350, 190), self.base + "/window?a"), ((350, 350), self.base + "/window?b")):
            # The main window's label is a window too: the request raises it over the last pop-up.
            self.assertIsNone(self.call("open_external_window", {"label": "main", "url": page, "title": "x"}))
            self.wait_focus(self.main, "the main window")
            subprocess.run(["xdotool", "mousemove", str(self.origin[0] + x), str(self.origin[1] + y),
                            "click", "1"], check=True)
            deadline = time.time() + 20
            while time.time() < deadline and not windows_named(address.replace("?", "\\?")):
                time.sleep(0.25)
            self.assertEqual(len(windows_named(address.replace("?", "\\?"))), 1, address)
        Screen().save("sites-popups")
        # Both labels are taken by those windows: asking for them again only brings them forward.
        for n in (1, 0):
            self.assertIsNone(self.call("open_external_window", {"label": f"embed-popup-{n}",
                                                                "url": self.base + "/red", "title": f"E2E Pop {n}"}))
        # the first pop-up, asked for last, comes forward (the second one opened last and had the
        # focus): both requests have been handled
        poll(lambda: focused_name() == self.base + "/window?a" or None, bool, 10, 0.1,
             "the first pop-up holding the input focus")
        self.assertEqual(windows_named("E2E Pop 0") + windows_named("E2E Pop 1"), [])
        self.assertEqual(self.s.url().split("/")[2], "localhost", "the main view stayed on the app's page")
        self.call("close_webview", {"label": "e2e-popups"})

    # 1. A download of an outside page asks where to go: cancelled, it writes nothing; saved, it
    #    lands where the user chose, and the file of the same name that was there stays as it was.
    def test_4_a_panels_download_never_touches_a_file_already_there(self):
        self.listen_loaded()
        original = b"%PDF-1.4 the user's own thesis"
        kept = os.path.join(self.downloads, "thesis.pdf")
        with open(kept, "wb") as f:
            f.write(original)
        box = {"x": 100, "y": 120, "width": 500, "height": 300}
        red = self.base + "/red"
        self.call("embed_webview", {"label": "e2e-download", "url": red, **box})
        self.wait_loaded(red)

        self.choose()
        before = len(PanelPages.cookies)
        self.assertIsNone(self.call("navigate_webview", {"label": "e2e-download", "url": self.base + "/attachment?1"}))
        self.wait_request("/attachment?1", before)
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), original)

        saved = os.path.join(self.downloads, "thesis (2).pdf")
        self.choose(saved)
        self.assertIsNone(self.call("navigate_webview", {"label": "e2e-download", "url": self.base + "/attachment?2"}))
        deadline = time.time() + 20
        while time.time() < deadline and not (os.path.exists(saved) and os.path.getsize(saved) == len(ATTACHMENT)):
            time.sleep(0.25)
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), ATTACHMENT)
        # checked once the download after it has landed
        self.assertEqual(sorted(os.listdir(self.downloads)), ["thesis (2).pdf", "thesis.pdf"],
                         "a cancelled download writes nothing")
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), original, "the file already there is unchanged")
        self.choose()
        self.call("close_webview", {"label": "e2e-download"})

    # 3. Eight pages held in alert() answer no script; their theme calls wait for them, and a store
    #    command sent after them still answers at once.
    def test_5_pages_held_in_a_dialog_hold_up_no_other_command(self):
        self.listen_loaded()
        held = self.base + "/held"
        labels = [f"e2e-held-{i}" for i in range(8)]
        for i, label in enumerate(labels):
            self.call("embed_webview", {"label": label, "url": f"{held}?{i}", "x": 100 + 20 * i, "y": 120,
                                        "width": 200, "height": 150})
        for i in range(8):
            self.wait_loaded(f"{held}?{i}")
        poll(lambda: all(any(path == f"/report?held{i}" for path, _ in PanelPages.seen) for i in range(8)) or None,
             bool, 20, 0.1, "all eight pages held in their dialog")
        got = self.s.execute_async("""
            const [labels, done] = arguments;
            const call = (name, args) => fetch('ipc://localhost/' + encodeURIComponent(name),
                                               {method: 'POST', body: JSON.stringify(args)}).then(r => r.status);
            for (const label of labels) call('set_webview_theme', {label, dark: true});
            setTimeout(async () => {
              const started = performance.now();
              const status = await call('db_list_sections', {});
              done({status, ms: performance.now() - started});
            }, 500);
        """, labels)
        self.assertEqual(got["status"], 200)
        self.assertLess(got["ms"], 1000, "the store command waited for the held pages")
        for label in labels:
            self.assertIsNone(self.call("close_webview", {"label": label}))

    # 6. The reset signs the user out: the reloaded page sends no session cookie, HttpOnly or not.
    def test_6_reset_clears_the_sign_in_too(self):
        self.listen_loaded()
        signin = self.base + "/signin"
        box = {"x": 100, "y": 120, "width": 500, "height": 300}
        self.call("embed_webview", {"label": "e2e-reset", "url": signin, **box})
        self.wait_loaded(signin)
        before = len(PanelPages.cookies)
        self.assertIsNone(self.call("navigate_webview", {"label": "e2e-reset", "url": signin + "?again"}))
        self.assertIn("sid=secret", self.wait_request("/signin?again", before), "signed in")
        before = len(PanelPages.cookies)
        self.assertIsNone(self.call("reset_embed_site_data", {"label": "e2e-reset"}))
        sent = self.wait_request("/signin", before)
        self.assertNotIn("sid=", sent, "the reloaded page still sends the session")
        self.assertNotIn("seen=", sent)
        self.call("close_webview", {"label": "e2e-reset"})

    # 7. A panel's page that leaves for the app's own page stays where it was, and only its own
    #    page is reported as loaded.
    def test_7_a_panel_stays_on_the_web(self):
        self.listen_loaded()
        page = self.base + "/to-app"
        box = {"x": 100, "y": 120, "width": 500, "height": 300}
        self.call("embed_webview", {"label": "e2e-stay", "url": page, **box})
        self.wait_loaded(page)
        poll(lambda: any(path == "/report?stayed" for path, _ in PanelPages.seen) or None, bool, 20, 0.1,
             "the page still running after its attempt to leave")
        # Each test adds a listener, so one load may be listed more than once.
        self.assertEqual({p["url"] for p in self.loaded() if p["label"] == "e2e-stay"}, {page})
        self.assertEqual(sum(1 for path, _ in PanelPages.seen if path == "/to-app"), 1, "the page was not left")
        self.raise_main()
        self.assertTrue(near(self.colour_at(350, 270, PAGES["/green"], "sites-panel-stayed"), PAGES["/green"]))
        self.call("close_webview", {"label": "e2e-stay"})

    # 2. Bounds given while the panel was hidden take effect when it is shown again.
    def test_8_a_panel_shown_again_fills_its_latest_bounds(self):
        self.listen_loaded()
        red = self.base + "/red"
        self.call("embed_webview", {"label": "e2e-reshown", "url": red, "x": 100, "y": 120, "width": 300,
                                    "height": 200})
        self.wait_loaded(red)
        self.raise_main()
        self.assertTrue(near(self.colour_at(250, 220, PAGES["/red"]), PAGES["/red"]))
        self.assertIsNone(self.call("set_webview_visible", {"label": "e2e-reshown", "visible": False}))
        self.assertIsNone(self.call("update_webview_bounds", {"label": "e2e-reshown", "x": 100, "y": 120,
                                                              "width": 800, "height": 450}))
        self.assertIsNone(self.call("set_webview_visible", {"label": "e2e-reshown", "visible": True}))
        self.assertTrue(near(self.colour_at(850, 540, PAGES["/red"], "sites-panel-reshown"), PAGES["/red"]),
                        "the panel fills the bounds it was given while hidden")
        self.call("close_webview", {"label": "e2e-reshown"})

    # 4. A panel is never larger than the window that holds it, and bounds no page measures are refused.
    def test_9_panel_bounds_stay_inside_the_window(self):
        self.listen_loaded()
        page = self.base + "/size"
        before = len(PanelPages.seen)
        self.call("embed_webview", {"label": "e2e-huge", "url": page, "x": 0, "y": 0, "width": 100000,
                                    "height": 100000})
        deadline = time.time() + 20
        report = None
        while time.time() < deadline and report is None:
            report = next((p for p, _ in PanelPages.seen[before:] if p.startswith("/report?")), None)
            time.sleep(0.1)
        self.assertIsNotNone(report)
        size = dict(kv.split("=") for kv in report.split("?")[1].split("&"))
        window = self.s.execute("return [window.innerWidth, window.innerHeight]")
        self.assertLessEqual(int(size["w"]), window[0] + 1, report)
        self.assertLessEqual(int(size["h"]), window[1] + 1, report)
        status, text = self.s.invoke("update_webview_bounds", {"label": "e2e-huge", "x": 0, "y": 0, "width": -1,
                                                                "height": 10})
        self.assertEqual((status, text), ("err", "a panel's width and height cannot be negative"))
        self.call("close_webview", {"label": "e2e-huge"})


if __name__ == "__main__":
    unittest.main()
