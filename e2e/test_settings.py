"""The settings page end to end: a signed-up user edits the profile (the Codeforces handle is checked
through the core's judge command against the judge fake, not the maker's "/cf-profile" proxy),
changes the update preferences, reads the changelog of the
beta feed, and "Check for Updates" finds the beta release of a local feed, whose download shows its
progress and is then refused for its bad signature; screenshots of the page and the dialog."""
import base64
import hashlib
import json
import os
import subprocess
import sys
import unittest
import urllib.parse
import urllib.request

from pages import screenshot
from webdriver import ROOT, Session

FAKES = os.path.join(ROOT, "services")
sys.path.insert(0, FAKES)
from update_feed import UpdateFeed  # noqa: E402

with open(os.path.join(ROOT, "config", "settings.test.json")) as f:
    TEST_SETTINGS = json.load(f)
MAKER = TEST_SETTINGS["makerSite"]
JUDGE_SITE = TEST_SETTINGS["codeforcesSite"]
JUDGE_HOST = urllib.parse.urlparse(JUDGE_SITE).netloc
IDENTITY = TEST_SETTINGS["identityEmulator"]
FEED = TEST_SETTINGS["updateFeedBase"]

BETA_NOTES = ("## What's new in the beta\n\n- **Revision planner** keeps a schedule per topic\n"
              "- Faster full-text search\n\n| Area | Change |\n|---|---|\n| Notes | Offline sync |\n\n"
              "- [x] Signed packages\n- [ ] Delta updates")
PACKAGE = os.urandom(1536 * 1024)
# a minisign-shaped signature whose bytes are noise: the download runs, the check refuses it
BAD_SIGNATURE = base64.b64encode(b"untrusted comment: signature\nRUQ" + base64.b64encode(os.urandom(72)) +
                                 b"\ntrusted comment: timestamp:0\n" + base64.b64encode(os.urandom(64)) + b"\n").decode()


def publish_feed(feed):
    """The update feed and its package; the package trickles out so its progress can be seen. The
    feed's answers are held until the first case has read the page: the check the app makes by
    itself a few seconds after it starts waits until the page has been read as a fresh install shows it."""
    feed.hold("/desktop-update/")
    feed.publish("/desktop-update/latest.json", json.dumps(
        {"version": "0.3.82", "notes": "Current release.", "pub_date": "2026-08-01T09:00:00Z",
         "url": FEED + "/pkg/stable", "signature": BAD_SIGNATURE}).encode(), "application/json")
    feed.publish("/desktop-update/latest-beta.json", json.dumps(
        {"version": "0.5.0-beta.1", "notes": BETA_NOTES, "pub_date": "2026-09-04T14:29:13.863Z",
         "platforms": {"linux-x86_64": {"url": FEED + "/pkg/beta", "signature": BAD_SIGNATURE},
                       "linux-aarch64": {"url": FEED + "/pkg/beta", "signature": BAD_SIGNATURE}}}).encode(),
        "application/json")
    feed.publish("/pkg/beta", PACKAGE, pace=0.02)


# A controlled React field is set through the element's native value setter and an input event.
HELPERS = """
window.__e2e = {
  byText(tag, text) {
    return [...document.querySelectorAll(tag)].find(e => e.textContent.trim() === text) || null;
  },
  field(label) {
    const l = [...document.querySelectorAll('label')].find(e => e.textContent.trim() === label);
    return l && (l.htmlFor ? document.getElementById(l.htmlFor) : l.querySelector('input, select'));
  },
  set(el, value) {
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', {bubbles: true}));
  },
  click(tag, text) {
    const el = this.byText(tag, text);
    if (!el) throw new Error('no ' + tag + ' reading ' + text);
    el.click();
  },
};
"""

RELEASE = {
    "version": "0.4.0",
    "current_version": "0.3.82",
    "notes": "## Highlights\n\n- **Revision planner** keeps a schedule per topic\n- Faster full-text search\n\n"
             "| Area | Change |\n|---|---|\n| Notes | Offline sync |\n| Runner | Go 1.22 |\n\n"
             "- [x] Signed packages\n\n<img src=x onerror=\"document.title='pwned'\">",
    "pub_date": "2026-09-04 14:29:13.863 +00:00:00",
}


def get_json(base, path):
    with urllib.request.urlopen(base + path, timeout=10) as resp:
        return json.loads(resp.read() or b"null")


def start(script):
    proc = subprocess.Popen(["node", os.path.join(FAKES, script)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    line = proc.stdout.readline()
    while line and line.strip() != "ready":
        line = proc.stdout.readline()
    if not line:
        raise RuntimeError(f"{script} did not start")
    return proc


class SettingsEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.feed = UpdateFeed(urllib.parse.urlparse(FEED).port)
        publish_feed(cls.feed)
        cls.fakes = []
        try:
            cls.fakes = [start("start.js")]
            cls.fakes.append(start("maker.js"))
            cls.fakes.append(start("codeforces.js"))
            cls.s = Session()
        except BaseException:
            cls.stop_services()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.stop_services()

    @classmethod
    def stop_services(cls):
        cls.feed.close()
        for proc in cls.fakes:
            proc.terminate()
            proc.wait(10)

    def js(self, script):
        return self.s.execute(HELPERS + script)

    def wait_text(self, text, timeout=30):
        return self.s.wait_for(f"return document.body.innerText.includes({json.dumps(text)})", timeout=timeout)

    def set_field(self, label, value):
        self.js(f"__e2e.set(__e2e.field({json.dumps(label)}), {json.dumps(value)})")

    def field(self, label):
        return self.js(f"return __e2e.field({json.dumps(label)}).value")

    def shot(self, name):
        screenshot(self.s, name)  # once transitions settled

    def profile(self):
        uid = get_json(IDENTITY, "/__accounts")[0]["localId"]
        status, text = self.s.invoke("db_get_meta", {"key": f"profile:{uid}"})
        self.assertEqual(status, "ok")
        return json.loads(text)

    def test_1_sign_up_and_open_settings(self):
        # the feed opens once this page has been read, whatever the outcome
        self.addCleanup(self.feed.release)
        self.s.wait_for("return location.hash === '#/login'", timeout=60)
        self.wait_text("Welcome back")
        self.js("__e2e.click('button', 'Create an account')")
        self.wait_text("Create your account")
        for selector, value in [("#login-name", "Grace Hopper"), ("#login-email", "grace@example.com"),
                                ("#login-password", "secret1")]:
            self.js(f"__e2e.set(document.querySelector({json.dumps(selector)}), {json.dumps(value)})")
        self.js("document.querySelector('form button[type=submit]').click()")
        self.s.wait_for("return location.hash === '#/' && !!document.querySelector('.sb-profile, .sb-rail')", timeout=60)
        # the login page's own redirect may still be on its way: go again until the page holds
        for attempt in range(5):
            self.js("location.hash = '#/settings'")
            try:
                self.wait_text("Account, profile and preferences.", timeout=6)
                break
            except AssertionError:
                if attempt == 4:
                    raise
        self.wait_text("v0.3.82")
        text = self.s.execute("return document.body.innerText")
        for expected in ["Change password", "Updates & About", "Last checked: never", "Stable",
                         "Automatically check for updates", "Used by OA submission verification"]:
            self.assertIn(expected, text)
        self.assertEqual(self.field("Display name"), "Grace Hopper")

    def test_2_profile_saves_the_bare_handle_checked_through_the_maker(self):
        self.set_field("Codeforces handle", "zz_nobody")
        self.js("__e2e.click('button', 'Save changes')")
        self.wait_text('Codeforces doesn\'t know "zz_nobody" — check the spelling.')
        self.assertNotIn("codeforcesHandle", self.profile())

        self.set_field("Headline", "Compilers · COBOL")
        # A profile address of the configured judge, pasted with blanks around it.
        self.set_field("Codeforces handle", f" {JUDGE_SITE}/profile/byte_wrangler ")
        self.set_field("LeetCode username", " grace_h ")
        self.wait_text(f"{JUDGE_HOST}/profile/byte_wrangler")
        self.js("__e2e.click('button', 'Save changes')")
        self.wait_text("Profile saved.")
        self.assertEqual(self.field("Codeforces handle"), "byte_wrangler")
        saved = self.profile()
        self.assertEqual((saved["codeforcesHandle"], saved["leetcodeHandle"], saved["headline"]),
                         ("byte_wrangler", "grace_h", "Compilers · COBOL"))
        asked = [r["query"].get("handles") for r in get_json(JUDGE_SITE, "/__requests") if r["method"] == "user.info"]
        self.assertEqual(asked, ["zz_nobody", "byte_wrangler"])
        self.assertEqual([r for r in get_json(MAKER, "/__requests") if r["path"] == "/cf-profile"], [],
                         "the core's command answered; the maker's proxy was not asked")
        self.shot("settings-light.png")
        self.js("document.querySelector('main').scrollTop = 100000")
        self.shot("settings-light-lower.png")
        self.js("document.querySelector('main').scrollTop = 0")

    def test_3_update_preferences_are_stored(self):
        self.js("__e2e.click('span', 'Automatically check for updates')")
        self.s.wait_for("return __e2e && __e2e.field('Check every').disabled", timeout=10)
        self.js("__e2e.set(__e2e.field('Update channel'), 'beta')")
        stored = json.loads(self.s.execute("return localStorage.getItem('quarn:updates')"))
        self.assertEqual((stored["autoCheck"], stored["channel"], stored["intervalHours"]), (False, "beta", 24))
        self.wait_text("Beta")
        self.js("document.documentElement.setAttribute('data-theme', 'dark')")
        self.shot("settings-dark.png")
        self.js("document.documentElement.setAttribute('data-theme', 'light')")

    def test_4_changelog_of_the_beta_feed(self):
        self.js("__e2e.click('button', 'View Changelog')")
        self.s.wait_for("return !!document.querySelector('[role=dialog][aria-label=Changelog]')")
        text = self.s.wait_for("const d = document.querySelector('[role=dialog]');"
                               " return d.textContent.includes('Signed packages') && d.textContent", timeout=40)
        for expected in ["v0.5.0-beta.1 · released September 4, 2026", "What's new in the beta",
                         'No download needed here — use "Check for Updates" above and the app installs it for you.']:
            self.assertIn(expected, text)
        self.shot("changelog.png")
        self.js("window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))")
        self.s.wait_for("return !document.querySelector('[role=dialog]')")

    def dialog_text(self, needle, timeout=40):
        return self.s.wait_for("const d = document.querySelector('[role=dialog][aria-label=\"Application update\"]');"
                               f" return d && d.textContent.includes({json.dumps(needle)}) && d.textContent",
                               timeout=timeout)

    def test_5_check_finds_the_beta_and_a_bad_signature_is_refused(self):
        with open(self.s_binary(), "rb") as f:
            before = hashlib.sha256(f.read()).hexdigest()
        self.js("__e2e.click('button', 'Check for Updates')")
        text = self.dialog_text("Update Now")
        for expected in ["Update available", "Quarn 0.5.0-beta.1 · released 2026-09-04", "v0.3.82", "v0.5.0-beta.1",
                         "What's new in the beta", "Remind Me Later", "Skip This Version"]:
            self.assertIn(expected, text)
        self.assertNotIn("Last checked: never", self.s.execute("return document.body.innerText"))
        self.shot("update-dialog.png")

        self.js("__e2e.click('button', 'Update Now')")
        self.s.wait_for("const b = document.querySelector('[role=progressbar]');"
                        " return b && Number(b.getAttribute('aria-valuenow')) >= 20", timeout=40)
        text = self.dialog_text("Downloading update…")
        self.assertIn("/ 1.5 MB", text)
        self.assertIsNone(self.s.execute("return document.querySelector('[role=dialog] button')"))
        self.shot("update-downloading.png")

        text = self.dialog_text("The update couldn't be completed.", timeout=60)
        self.assertIn("Try Again", text)
        self.shot("update-error.png")
        self.assertEqual(len(self.feed.headers_of("/pkg/beta")), 1)
        with open(self.s_binary(), "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), before)
        self.js("__e2e.click('button', 'Later')")
        self.s.wait_for("return !document.querySelector('[role=dialog]')")

    def s_binary(self):
        return os.path.realpath(os.environ.get("QUARN_BINARY", os.path.join(ROOT, "build-test", "quarn")))

    def test_6_release_notes_from_the_network_stay_inert(self):
        self.js(f"window.dispatchEvent(new CustomEvent('quarn:update-available', {{detail: {json.dumps(RELEASE)}}}))")
        self.dialog_text("Highlights")
        self.assertIsNone(self.s.execute("return document.querySelector('[role=dialog] .ai-md img')"))
        self.assertEqual(self.s.execute("return document.querySelector('[role=dialog] .ai-md table').rows.length"), 3)
        self.assertEqual(self.s.execute("return document.title"), "Quarn")
        self.js("__e2e.click('button', 'Remind Me Later')")
        self.s.wait_for("return !document.querySelector('[role=dialog]')")
        self.assertIsNone(json.loads(self.s.execute("return localStorage.getItem('quarn:updates')")).get("skippedVersion"))


if __name__ == "__main__":
    unittest.main()
