"""Sign-in end to end against the fake identity, document and Google services (services/): splash,
the login page's three modes and its texts, sign-up into the frame, theme and sidebar state, the
avatar menu, sign-out, sign-in, and Google sign-in through the loopback flow."""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from pages import screenshot
from webdriver import ROOT, Session

FAKES = os.path.join(ROOT, "services")

with open(os.path.join(ROOT, "config", "settings.test.json")) as f:
    TEST_SETTINGS = json.load(f)

# Page helpers: React keeps the value of a controlled field in its own state, so a field is set
# through the element's native value setter followed by an input event.
HELPERS = """
window.__e2e = {
  byText(tag, text) {
    return [...document.querySelectorAll(tag)].find(e => e.textContent.trim() === text) || null;
  },
  set(selector, value) {
    const el = document.querySelector(selector);
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(el, value);
    el.dispatchEvent(new Event('input', {bubbles: true}));
  },
  click(tag, text) {
    const el = this.byText(tag, text);
    if (!el) throw new Error('no ' + tag + ' reading ' + text);
    el.click();
  },
  text() { return document.body.innerText; },
};
"""


def service_json(base, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(base + path, data=data, method="POST" if data else "GET",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as resp:
        return json.loads(resp.read() or b"null")


IDENTITY = TEST_SETTINGS["identityEmulator"]
FIRESTORE = "http://" + TEST_SETTINGS["firestoreEmulator"]
GOOGLE = TEST_SETTINGS["googleAuthBase"]


class SignInEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes = subprocess.Popen(["node", os.path.join(FAKES, "start.js")], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        seen = []
        line = cls.fakes.stdout.readline()
        while line and line.strip() != "ready":
            seen.append(line)
            line = cls.fakes.stdout.readline()
        if not line:
            raise RuntimeError("the fake services did not start: " + "".join(seen))
        cls.opened_log = tempfile.NamedTemporaryFile(prefix="quarn-opened-", delete=False).name
        cls.s = Session(extra_env={"QUARN_TEST_OPENER": os.path.join(FAKES, "open_url.js"),
                                   "QUARN_OPENED_LOG": cls.opened_log})

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.fakes.terminate()
        cls.fakes.wait(10)
        os.unlink(cls.opened_log)

    # --- helpers -------------------------------------------------------------------------------
    def js(self, script):
        return self.s.execute(HELPERS + script)

    def wait_text(self, text, timeout=30):
        return self.s.wait_for(f"return document.body.innerText.includes({json.dumps(text)})", timeout=timeout)

    def route(self):
        return self.s.execute("return location.hash")

    def wait_route(self, route, timeout=30):
        self.s.wait_for(f"return location.hash === {json.dumps('#' + route)}", timeout=timeout)

    def fill_login(self, email=None, password=None, name=None):
        if name is not None:
            self.js(f"__e2e.set('#login-name', {json.dumps(name)})")
        if email is not None:
            self.js(f"__e2e.set('#login-email', {json.dumps(email)})")
        if password is not None:
            self.js(f"__e2e.set('#login-password', {json.dumps(password)})")

    def submit(self, label):
        self.assertEqual(self.js("return document.querySelector('form button[type=submit]').textContent.trim()"), label)
        self.js("document.querySelector('form button[type=submit]').click()")

    def error_box(self):
        return self.s.wait_for("const a = document.querySelector('[role=alert]'); return a && a.textContent")

    def log_out(self):
        self.s.wait_for("return !!document.querySelector('button[aria-label=\"Account menu\"]')")
        self.js("document.querySelector('button[aria-label=\"Account menu\"]').click()")
        self.s.wait_for("return !!document.querySelector('[role=menu]')")
        self.js("__e2e.click('button', 'Log out')")
        self.wait_route("/login")

    def shot(self, name):
        screenshot(self.s, name)  # once transitions settled

    # --- the story, in order -----------------------------------------------------------------
    def test_1_splash_and_login_page(self):
        self.s.wait_for("return document.getElementById('splash') === null", timeout=30)
        self.wait_route("/login")
        self.wait_text("Welcome back")
        text = self.js("return __e2e.text()")
        for expected in ["Sign in to pick up right where you left off.", "Continue with Google", "New to Quarn?",
                         "Create an account", "Built for the grind."]:
            self.assertIn(expected, text)
        self.assertEqual(self.s.execute("return localStorage.getItem('quarn:theme')"), "light")
        self.shot("login-light.png")
        self.js("document.documentElement.setAttribute('data-theme', 'dark')")
        self.shot("login-dark.png")
        self.js("document.documentElement.setAttribute('data-theme', 'light')")

    def test_2_validation_and_modes(self):
        cases = [
            ("ada@example", "secret1", "Please enter a valid email address."),
            ("ada@example.com", "12345", "Password should be at least 6 characters."),
            ("nobody@example.com", "secret1", "Email or password is incorrect."),
        ]
        for email, password, sentence in cases:
            with self.subTest(email=email, password=password):
                self.fill_login(email, password)
                self.submit("Sign in")
                self.s.wait_for(f"const a = document.querySelector('[role=alert]'); return a && a.textContent === {json.dumps(sentence)}")
        self.js("__e2e.click('button', 'Sign up')")
        self.wait_text("Create your account")
        self.assertIsNone(self.s.execute("return document.querySelector('[role=alert]')"))
        self.assertEqual(self.s.execute("return document.querySelector('#login-email').value"), "nobody@example.com")
        self.js("__e2e.click('button', 'Sign in')")
        self.js("__e2e.click('button', 'Forgot?')")
        self.wait_text("Reset your password")
        self.fill_login(" nobody@example.com ")
        self.submit("Email me a reset link")
        self.wait_text("If an account exists for nobody@example.com, a password reset link is on its way.")
        self.js("__e2e.click('button', 'Back to sign in')")
        self.wait_text("Welcome back")

    def test_3_sign_up_lands_in_the_frame(self):
        self.js("__e2e.click('button', 'Create an account')")
        self.wait_text("Create your account")
        self.fill_login("ada@example.com", "secret1", "  Ada Lovelace ")
        self.submit("Create account")
        self.wait_route("/")
        self.s.wait_for("return !!document.querySelector('.sb-rail')")
        accounts = service_json(IDENTITY, "/__accounts")
        self.assertEqual([(a["email"], a.get("displayName")) for a in accounts], [("ada@example.com", "Ada Lovelace")])
        uid = accounts[0]["localId"]
        self.assertEqual(tuple(self.s.invoke("db_get_meta", {"key": f"profile:{uid}"})),
                         ("ok", json.dumps({"displayName": "Ada Lovelace"}, separators=(",", ":"))))
        # first start: the rail is collapsed and that is stored
        self.assertEqual(self.s.execute("return localStorage.getItem('quarn:sidebar-collapsed')"), "1")
        self.assertTrue(self.s.execute("return document.querySelector('.sb-rail').classList.contains('sb-rail--collapsed')"))
        self.shot("frame-light-collapsed.png")

    def test_4_sidebar_and_theme(self):
        self.js("document.querySelector('button[aria-label=\"Expand sidebar\"]').click()")
        self.s.wait_for("return localStorage.getItem('quarn:sidebar-collapsed') === '0'")
        self.s.wait_for("return !document.querySelector('.sb-rail--collapsed')"
                        " && document.querySelector('.sb-rail').innerText.includes('Dashboard')")
        self.shot("frame-light.png")
        self.js("document.querySelector('button[aria-label=\"Switch to dark mode\"]').click()")
        self.s.wait_for("return document.documentElement.dataset.theme === 'dark'")
        self.assertEqual(self.s.execute("return localStorage.getItem('quarn:theme')"), "dark")
        self.shot("frame-dark.png")
        self.js("document.querySelector('button[aria-label=\"Switch to light mode\"]').click()")
        self.s.wait_for("return localStorage.getItem('quarn:theme') === 'light'")
        # a page below the guard keeps the frame and marks its item
        self.js("location.hash = '#/calendar'")
        self.s.wait_for("const a = document.querySelector('.sb-item--active'); return a && a.textContent === 'Calendar'")

    def test_5_avatar_menu_and_sign_out(self):
        self.js("document.querySelector('button[aria-label=\"Account menu\"]').click()")
        menu = self.s.wait_for("const m = document.querySelector('[role=menu]'); return m && m.innerText")
        for item in ["Ada Lovelace", "ada@example.com", "Settings", "Docs", "Log out"]:
            self.assertIn(item, menu)
        self.shot("avatar-menu.png")
        self.js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        self.s.wait_for("return !document.querySelector('[role=menu]')")
        self.log_out()
        self.wait_text("Welcome back")

    def test_6_sign_in_again_takes_the_handles_from_the_cloud_profile(self):
        uid = service_json(IDENTITY, "/__accounts")[0]["localId"]
        service_json(FIRESTORE, "/__documents", {"path": f"users/{uid}",
                                                  "fields": {"codeforcesHandle": " ada_cf ", "leetcodeHandle": "ada_lc"}})
        self.fill_login("ada@example.com", "secret1")
        self.submit("Sign in")
        self.wait_route("/")
        self.s.wait_for("return !!document.querySelector('.sb-profile')")
        expected = {"displayName": "Ada Lovelace", "codeforcesHandle": "ada_cf", "leetcodeHandle": "ada_lc"}
        deadline = time.time() + 20
        while time.time() < deadline:
            status, text = self.s.invoke("db_get_meta", {"key": f"profile:{uid}"})
            if status == "ok" and text and json.loads(text) == expected:
                break
            time.sleep(0.25)
        self.assertEqual(json.loads(text), expected)
        self.log_out()

    def test_7_google_sign_in_through_the_loopback(self):
        self.wait_text("Continue with Google")
        self.js("__e2e.click('button', 'Continue with Google')")
        self.wait_route("/", timeout=60)
        accounts = service_json(IDENTITY, "/__accounts")
        google = [a for a in accounts if any(p["providerId"] == "google.com" for p in a["providerUserInfo"])]
        self.assertEqual([a["email"] for a in google], ["grace@example.com"])
        with open(self.opened_log) as f:
            opened = [json.loads(line) for line in f if line.strip()]
        self.assertTrue(opened and opened[-1]["url"].startswith(GOOGLE + "/o/oauth2/v2/auth?"), opened)
        self.assertEqual(opened[-1]["status"], 200)
        exchanges = service_json(GOOGLE, "/__exchanges")
        self.assertEqual(len(exchanges), 1)
        self.log_out()

    def test_8_refused_google_consent_shows_the_general_sentence(self):
        service_json(GOOGLE, "/__consent", {"refuse": True})
        try:
            self.wait_text("Continue with Google")
            self.js("__e2e.click('button', 'Continue with Google')")
            self.assertEqual(self.error_box(), "Something went wrong. Please try again.")
            self.assertEqual(self.route(), "#/login")
        finally:
            service_json(GOOGLE, "/__consent", {"refuse": False})


if __name__ == "__main__":
    unittest.main()
