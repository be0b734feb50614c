"""Page helpers for the end-to-end suites: one place for driving the pages of a running Quarn.

    from pages import Page, start_fake, SHOTS
    page = Page(session)
    page.sign_up("Ada Lovelace", "ada@example.com", "secret1")
    page.go("/calendar"); page.wait_text("No events yet")
    page.set_field("Title", "Onsite"); page.click("button", "Add event", within="[role=dialog]")
    page.shot("calendar-light.png")

React keeps a controlled field's value in its own state, so a field is set through the element's
native value setter followed by an input (or, for a select, a change) event. Fields are found by the
text of their <label>; buttons and links by their trimmed text, inside an optional CSS scope.
"""
import base64
import ctypes
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import zlib

from webdriver import ROOT, NoAnswer, Session, WebDriverError

# Pictures for a person to look at are taken only when QUARN_SCREENSHOTS names a folder; without it the
# cases skip them, and the pause that lets a page settle for one. (A case that reads pixels reads them
# whatever this says.)
SHOTS = os.environ.get("QUARN_SCREENSHOTS") or None
FAKES = os.path.join(ROOT, "services")

with open(os.path.join(ROOT, "config", "settings.test.json")) as f:
    TEST_SETTINGS = json.load(f)

HELPERS = """
window.__e2e = {
  scope(within) {
    if (!within) return document.body;
    const all = document.querySelectorAll(within);
    return all.length ? all[all.length - 1] : null;
  },
  byText(tag, text, within) {
    const root = this.scope(within);
    if (!root) return null;
    return [...root.querySelectorAll(tag)].find(e => e.textContent.trim() === text) || null;
  },
  field(label, within) {
    const root = this.scope(within) || document;
    const l = [...root.querySelectorAll('label')].find(e => e.textContent.trim() === label);
    return l && (l.htmlFor ? document.getElementById(l.htmlFor) : l.querySelector('input, select, textarea'));
  },
  set(el, value) {
    const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype
      : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', {bubbles: true}));
  },
  click(tag, text, within) {
    const el = this.byText(tag, text, within);
    if (!el) throw new Error('no ' + tag + ' reading ' + text + (within ? ' in ' + within : ''));
    el.click();
  },
  press(selector) {
    const el = document.querySelector(selector);
    if (!el) throw new Error('nothing matches ' + selector);
    el.click();
  },
};
"""


CTRL = "\ue009"
ENTER = "\ue007"


# Keys a request types at most: the driver answers an action only once the page has handled every
# key of it, which on a loaded machine takes a good part of a second a key.
KEYS_PER_REQUEST = 24


def keys(s, text, hold=()):
    """Types `text` through WebDriver keys, holding the keys of `hold` around it. Long text goes in
    requests of KEYS_PER_REQUEST keys, one after another (with keys held, in one)."""
    pieces = [text] if hold else [text[i:i + KEYS_PER_REQUEST] for i in range(0, len(text), KEYS_PER_REQUEST)]
    for piece in pieces:
        actions = [{"type": "keyDown", "value": k} for k in hold]
        for ch in piece:
            actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        actions += [{"type": "keyUp", "value": k} for k in reversed(hold)]
        s._request("POST", f"/session/{s.id}/actions",
                   {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]}, timeout=120)


def drag(s, x1, y1, x2, y2):
    """A left-button drag from one viewport point to another in five steps."""
    moves = [{"type": "pointerMove", "duration": 0, "x": int(x1), "y": int(y1)}, {"type": "pointerDown", "button": 0}]
    for i in range(1, 6):
        moves.append({"type": "pointerMove", "duration": 20, "x": int(x1 + (x2 - x1) * i / 5),
                      "y": int(y1 + (y2 - y1) * i / 5)})
    moves.append({"type": "pointerUp", "button": 0})
    s._request("POST", f"/session/{s.id}/actions",
               {"actions": [{"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                             "actions": moves}]})


def start_fake(script):
    """Starts a fake service of services/ (a Node script) and waits for its "ready" line."""
    proc = subprocess.Popen(["node", os.path.join(FAKES, script)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    seen = []
    line = proc.stdout.readline()
    while line and line.strip() != "ready":
        seen.append(line)
        line = proc.stdout.readline()
    if not line:
        raise RuntimeError(f"{script} did not start: " + "".join(seen))
    return proc


def listen_panel_loads(session):
    """Collects the payloads of "cf-panel-loaded" in the main page's window.__loaded, in order."""
    session.execute_async("""
        const done = arguments[arguments.length - 1];
        window.__loaded = [];
        window.addEventListener('__quarn_native_event', e => {
          if (e.detail.event === 'cf-panel-loaded') window.__loaded.push(e.detail.payload);
        });
        fetch('ipc://localhost/plugin%3Aevent%7Clisten', {method: 'POST',
              body: JSON.stringify({event: 'cf-panel-loaded'})}).then(() => done(true));
    """)


CONTENT_FAKE = os.path.join(ROOT, "services", "content.py")


def content_state(build, files, hold=()):
    """The fake content service's state for one build holding `files` (path -> text)."""
    sections = {}
    for path, text in files.items():
        sections.setdefault(path.split("/")[1], {"files": {}})["files"][path] = hashlib.sha256(text.encode()).hexdigest()
    return {"latest": json.dumps({"buildId": build}),
            "manifest": json.dumps({"buildId": build, "sections": sections}),
            "files": {p: base64.b64encode(t.encode()).decode() for p, t in files.items()}, "hold": list(hold)}


def post_json(url, body):
    req = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as resp:
        return resp.read()


def start_content(build, files):
    """Starts the fake content service on the test settings' port, serving one build of `files`.
    Stop it by closing its standard input and waiting for it."""
    port = int(TEST_SETTINGS["contentBase"].rsplit(":", 1)[1])
    proc = subprocess.Popen(["python3", CONTENT_FAKE, "--port", str(port)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    if not proc.stdout.readline().startswith("PORT"):
        raise RuntimeError("the fake content service did not start")
    post_json(f"http://127.0.0.1:{port}/_control/state", content_state(build, files))
    return proc


def shot_path(name):
    """Where the picture `name` goes under SHOTS, its folder made; None when no pictures are wanted."""
    if not SHOTS:
        return None
    os.makedirs(SHOTS, exist_ok=True)
    return os.path.join(SHOTS, name)


def screenshot(session, name):
    """The session's page as the picture `name` once it is painted and still, when pictures are wanted;
    answers its path or None."""
    path = shot_path(name)
    if path is None:
        return None
    wait_still(session)
    return session.screenshot(path)


def stop_fakes(procs):
    for proc in procs:
        proc.terminate()
        proc.wait(10)


def poll(fetch, test, timeout=20, interval=0.25, what="the value"):
    """Calls `fetch` until what it answers is not None and `test` holds for it; answers that value."""
    deadline = time.time() + timeout
    last = None
    while time.time() < deadline:
        last = fetch()
        if last is not None and test(last):
            return last
        time.sleep(interval)
    raise AssertionError(f"{what} never satisfied the test (last: {last!r})")


def stop_content(proc):
    """Stops a content service of start_content (it exits when its standard input ends)."""
    proc.stdin.close()
    proc.wait(10)


def wait_question(session, slug, section, timeout=60):
    """Waits until the background content synchronisation has stored the question."""
    poll(lambda: session.invoke("db_get_question", {"slug": slug, "section": section})[0] == "ok" or None,
         bool, timeout, 0.5, f"the question {section}/{slug}")


def run_as(folder, name, args, program="/bin/sleep"):
    """Starts a copy of `program` saved in `folder` under `name`, so the process is listed by that
    name. Kill it and wait for it when done."""
    path = os.path.join(folder, name)
    shutil.copy(program, path)
    return subprocess.Popen([path, *args])


def download_home(folder):
    """Makes a configuration home under `folder` whose user-dirs.dirs names `folder`/downloads as the
    download folder; answers (the configuration home, the download folder). Start the app with
    XDG_CONFIG_HOME set to the first and its downloads land in the second."""
    config, downloads = os.path.join(folder, "config"), os.path.join(folder, "downloads")
    os.makedirs(config, exist_ok=True)
    os.makedirs(downloads, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
        f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
    return config, downloads


def wait_file(path, timeout=20):
    """Waits until the file exists and answers its text."""
    poll(lambda: os.path.exists(path) or None, bool, timeout, 0.25, path)
    with open(path, encoding="utf-8") as f:
        return f.read()


STILL = """
    const done = arguments[arguments.length - 1];
    // two frames, so a change made just now has started its transitions and been laid out
    requestAnimationFrame(() => requestAnimationFrame(() => done(document.getAnimations().filter(a =>
        a.playState === 'running' && a.effect && a.effect.getComputedTiming().iterations !== Infinity).length)));
"""


def wait_still(session, timeout=30):
    """Waits until the page has painted its latest change and runs no transition or finite animation
    (a spinner's endless one aside)."""
    poll(lambda: session.execute_async(STILL), lambda running: running == 0, timeout, 0.1,
         "the number of running transitions and animations")


def app_log(session):
    """What the app has written so far (its console lines among them), from the session's log."""
    session.log.flush()
    with open(os.path.join(session.data_home, "webdriver.log"), encoding="utf-8", errors="replace") as f:
        return f.read()


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The whole X screen as RGB rows (a 24-bit Xvfb screen, 32 bits a pixel). Native panels and
    windows are on it, which a WebDriver screenshot (the main view only) leaves out."""

    def __init__(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        self.width, self.height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
        image = x11.XGetImage(display, x11.XDefaultRootWindow(display), 0, 0, self.width, self.height,
                              0xFFFFFFFF, 2).contents
        assert image.bits_per_pixel == 32, image.bits_per_pixel
        self.stride = image.bytes_per_line
        self.raw = ctypes.string_at(image.data, self.stride * self.height)
        x11.XCloseDisplay(display)

    def pixel(self, x, y):
        at = y * self.stride + 4 * x
        b, g, r = self.raw[at], self.raw[at + 1], self.raw[at + 2]
        return (r, g, b)

    def save(self, name):
        """The screen as <name>.png under SHOTS, when pictures are wanted (its pixels are read either way)."""
        path = shot_path(name + ".png")
        if path is None:
            return None
        rows = bytearray()
        line = bytearray(3 * self.width)
        for y in range(self.height):
            pixels = self.raw[y * self.stride:y * self.stride + 4 * self.width]
            line[0::3], line[1::3], line[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
            rows.append(0)
            rows += line

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)
        return path


def x_capture(name, timeout=15):
    """The whole X screen as the picture <name>.png once it has stopped changing (two grabs a tenth of
    a second apart agree), when pictures are wanted; answers its path or None. A screen that never
    stands still (something on it moves for as long as it is shown) is taken as it last was: a
    picture is never what a case checks."""
    if not SHOTS:
        return None
    grabs = []

    def settled():
        grabs.append(Screen())
        return len(grabs) > 1 and grabs.pop(0).raw == grabs[0].raw

    try:
        poll(settled, bool, timeout, 0.1, "a still X screen")
    except AssertionError:
        print(f"[e2e] {name}: the screen did not stand still within {timeout}s; taken as it last was", flush=True)
    return grabs[-1].save(name)


def close_as_a_user(session, timeout=30):
    """Closes the app's main window the way a window manager does (WM_DELETE_WINDOW to every window
    titled "Quarn…") and waits until the app has exited. Ending the WebDriver session instead kills the
    app, and with it what its engine had not yet written to disk (the pages' localStorage)."""
    try:
        from Xlib import X, display, protocol
    except ImportError:
        # Debian's python3-xlib serves the system interpreter; another python3 may run the suite
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            from Xlib import X, display, protocol
        except ImportError:
            raise unittest.SkipTest("python3-xlib is needed to close the window as a window manager does")
    d = display.Display()
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")

    def ask_to_close(first):
        # the main window and GTK's leader window share the title
        out = subprocess.run(["xdotool", "search", "--name", "^Quarn"], capture_output=True, text=True).stdout
        ids = [int(w) for w in out.split()]
        if first and not ids:
            raise AssertionError("the main window was not found")
        for window_id in ids:
            w = d.create_resource_object("window", window_id)
            ev = protocol.event.ClientMessage(window=w, client_type=wm_protocols,
                                              data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
            w.send_event(ev, event_mask=X.NoEventMask)
        d.flush()

    # Under load the window manager's message is now and then not taken up (the app never sees the
    # close); the user then closes the window again, and so does this, every 5 s.
    try:
        deadline = time.time() + timeout
        first = True
        while True:
            ask_to_close(first)
            first = False
            try:
                poll(session.app_state, lambda state: "exited" in state, min(5, max(0.1, deadline - time.time())),
                     0.1, "the app's exit after its window closed")
                break
            except AssertionError:
                if time.time() >= deadline:
                    raise
    finally:
        d.close()
    session.lost = "the app was closed with its window"  # its end is no loss to report


def windows_named(title):
    """The visible X windows whose title is exactly `title`."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], capture_output=True, text=True)
    return [w for w in out.stdout.split() if w]


def window_origin(window_id):
    """The upper-left corner of an X window on the screen."""
    out = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True, check=True).stdout
    x = int(out.split("Absolute upper-left X:")[1].split()[0])
    y = int(out.split("Absolute upper-left Y:")[1].split()[0])
    return x, y


def focused_name():
    """The title of the window holding the X input focus."""
    return subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], capture_output=True,
                          text=True).stdout.strip()


def type_at(x, y, text, focused, what):
    """Clicks the screen point (x, y), waits until `focused()` holds (the field there has the focus:
    keys sent before would go to whatever had it) and types `text` there."""
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    poll(lambda: focused() or None, bool, 20, 0.1, what)
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)


class Desktop:
    """The X windows of the display the app runs on, through xdotool: the app's window, a second
    program's window (xmessage) and moving the input focus between them."""

    def __init__(self):
        self.other = None

    @staticmethod
    def _search(*args):
        out = subprocess.run(["xdotool", "search", *args], capture_output=True, text=True, timeout=30)
        return out.stdout.split()

    def app_window(self, title="Quarn"):
        found = self._search("--onlyvisible", "--name", title)
        if not found:
            raise AssertionError(f"no visible window named {title!r}")
        return found[0]

    def open_other(self, name="e2e-other", text="another program"):
        """Opens an xmessage window and answers its window id (it does not take the focus by itself)."""
        self.other = subprocess.Popen(["xmessage", "-name", name, text])
        found = self._search("--sync", "--onlyvisible", "--name", name)
        if not found:
            raise AssertionError("the xmessage window never appeared")
        return found[0]

    @staticmethod
    def focus(window):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)

    def close(self):
        if self.other:
            self.other.kill()
            self.other.wait()
            self.other = None


class Page:
    """Drives the pages of one Session."""

    def __init__(self, session):
        self.s = session

    # --- scripts and waiting -------------------------------------------------------------------
    def js(self, script):
        return self.s.execute(HELPERS + script)

    def wait(self, condition, timeout=30):
        """Waits until the script expression `condition` (helpers available) is truthy; answers it."""
        try:
            return self.s.wait_for(HELPERS + f"return ({condition})", timeout=timeout)
        except AssertionError as e:
            last = str(e).rsplit("(last: ", 1)[-1]
            raise AssertionError(f"not within {timeout}s: {condition} (last: {last}") from None

    def wait_busy(self, condition, timeout, what):
        """Like wait, for a state the page reaches while its scripts hold it for longer than a command
        may take (a detector's first frame on a software renderer): a look the page does not answer in
        time counts as not yet."""
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
            try:
                last = self.s.execute(HELPERS + f"return ({condition})", timeout=max(1, min(30, deadline - time.time())))
                if last:
                    return last
            except (OSError, WebDriverError) as e:  # a timed-out read is an OSError
                if "invalid session id" in str(e):
                    raise AssertionError(f"{what}: the driver ended the session (the page hung or crashed)") from e
                if isinstance(e, NoAnswer):
                    raise AssertionError(f"{what}: the driver no longer answers ({e})") from e
                last = f"no answer: {e}"
            time.sleep(0.25)
        raise AssertionError(f"{what} not within {timeout}s: {condition} (last: {last!r})")

    def wait_text(self, text, timeout=30, within=None):
        scope = json.dumps(within)
        return self.wait(f"(__e2e.scope({scope}) || {{innerText: ''}}).innerText.includes({json.dumps(text)})",
                         timeout=timeout)

    def wait_still(self, timeout=30):
        """Waits until the page is painted and no transition runs (see wait_still)."""
        wait_still(self.s, timeout)

    def text(self, within=None):
        return self.js(f"const r = __e2e.scope({json.dumps(within)}); return r ? r.innerText : ''")

    def exists(self, selector):
        return self.js(f"return !!document.querySelector({json.dumps(selector)})")

    # --- acting ----------------------------------------------------------------------------------
    def click(self, tag, text, within=None):
        self.js(f"__e2e.click({json.dumps(tag)}, {json.dumps(text)}, {json.dumps(within)})")

    def focus_editor(self):
        """Focuses the note editor once it is there (it loads after the tab shows)."""
        self.wait("document.querySelector('.cm-content')")
        self.js("document.querySelector('.cm-content').focus()")

    def press(self, selector):
        self.js(f"__e2e.press({json.dumps(selector)})")

    def set_field(self, label, value, within=None):
        self.js(f"__e2e.set(__e2e.field({json.dumps(label)}, {json.dumps(within)}), {json.dumps(value)})")

    def field(self, label, within=None):
        return self.js(f"return __e2e.field({json.dumps(label)}, {json.dumps(within)}).value")

    def check(self, label, within=None):
        """Ticks the check box of the label whose text contains `label` (clicks it when unticked)."""
        self.js(f"""
            const root = __e2e.scope({json.dumps(within)}) || document;
            const l = [...root.querySelectorAll('label')].find(e => e.textContent.includes({json.dumps(label)}));
            const box = l && (l.htmlFor ? document.getElementById(l.htmlFor) : l.querySelector('input[type=checkbox]'));
            if (!box) throw new Error('no check box labelled ' + {json.dumps(label)});
            if (!box.checked) box.click();
        """)

    def enabled(self, tag, text, within=None):
        """Whether the element reading `text` exists and is not disabled."""
        return self.js(f"const e = __e2e.byText({json.dumps(tag)}, {json.dumps(text)}, {json.dumps(within)});"
                       " return !!e && !e.disabled")

    def paste(self, selector, text):
        """Dispatches a paste of `text` (a ClipboardEvent carrying a DataTransfer) at the element;
        answers whether a listener cancelled it."""
        return self.js(f"""
            const el = document.querySelector({json.dumps(selector)});
            if (!el) throw new Error('nothing matches ' + {json.dumps(selector)});
            const data = new DataTransfer();
            data.setData('text/plain', {json.dumps(text)});
            const e = new ClipboardEvent('paste', {{clipboardData: data, bubbles: true, cancelable: true}});
            el.dispatchEvent(e);
            return e.defaultPrevented;
        """)

    def record_texts(self):
        """From now on remembers every text the page shows, however briefly (banners, toasts)."""
        self.js("""
            if (window.__seenTexts) return;
            window.__seenTexts = [];
            const note = t => {
              t = (t || '').trim();
              if (t && t.length < 400 && !window.__seenTexts.includes(t)) window.__seenTexts.push(t);
            };
            new MutationObserver(list => {
              for (const m of list) {
                if (m.type === 'characterData') note(m.target.textContent);
                else { note(m.target.textContent); m.addedNodes.forEach(n => note(n.textContent)) }
              }
            }).observe(document.body, {childList: true, subtree: true, characterData: true});
        """)

    def wait_seen(self, text, timeout=30):
        """Waits until the page has shown `text` since record_texts."""
        return self.wait(f"(window.__seenTexts || []).some(t => t.includes({json.dumps(text)}))"
                         f" || document.body.innerText.includes({json.dumps(text)})", timeout=timeout)

    def key(self, key):
        self.js(f"window.dispatchEvent(new KeyboardEvent('keydown', {{key: {json.dumps(key)}, bubbles: true}}))")

    # --- routes and looks ------------------------------------------------------------------------
    def route(self):
        return self.s.execute("return location.hash")

    def go(self, route, expect_text=None, attempts=5):
        """Sets the hash route; with `expect_text`, goes again until the page shows it (a redirect of
        the previous page may still be on its way)."""
        for attempt in range(attempts):
            self.js(f"location.hash = {json.dumps('#' + route)}")
            if expect_text is None:
                return
            try:
                self.wait_text(expect_text, timeout=8)
                return
            except AssertionError:
                if attempt == attempts - 1:
                    raise

    def theme(self, name):
        self.js(f"document.documentElement.setAttribute('data-theme', {json.dumps(name)})")

    def shot(self, name):
        """The page as the picture `name` once its transitions settled, when pictures are wanted."""
        return screenshot(self.s, name)

    def shots(self, name):
        """The page in light and in dark: <name>-light.png and <name>-dark.png; light again after (also
        when no pictures are wanted, so a case goes on the same either way)."""
        if SHOTS:
            for theme in ("light", "dark"):
                self.theme(theme)
                self.shot(f"{name}-{theme}.png")
        self.theme("light")

    # --- the clock of the exams and contests (a test build's, which a case can move) ----------------
    def clock_now(self):
        """The page's clock, in epoch ms."""
        return self.s.execute("return window.__quarnClock.now()")

    def advance_clock(self, ms):
        """Moves the page's clock `ms` forward, every timer due on the way firing at its moment, as if
        that time had passed; answers the page's time after the move. A reload starts the clock afresh."""
        moved = self.s.execute_async("const [ms, done] = arguments;"
                                     " window.__quarnClock.advance(ms).then(done, e => done('failed: ' + e))", ms)
        if not isinstance(moved, int):
            raise AssertionError(f"the clock did not move: {moved!r}")
        return moved

    # --- accounts --------------------------------------------------------------------------------
    def sign_up(self, name, email, password):
        """Creates an account on the login page and waits for the framed dashboard."""
        self.s.wait_for("return location.hash === '#/login'", timeout=60)
        self.wait_text("Welcome back")
        self.click("button", "Create an account")
        self.wait_text("Create your account")
        for selector, value in [("#login-name", name), ("#login-email", email), ("#login-password", password)]:
            self.js(f"__e2e.set(document.querySelector({json.dumps(selector)}), {json.dumps(value)})")
        self.press("form button[type=submit]")
        self.s.wait_for("return location.hash === '#/' && !!document.querySelector('.sb-profile, .sb-rail')",
                        timeout=60)

    # --- the store ---------------------------------------------------------------------------------
    def meta(self, key):
        """The parsed JSON document of a meta key, or None."""
        status, value = self.s.invoke("db_get_meta", {"key": key})
        if status != "ok":
            raise AssertionError(f"db_get_meta {key}: {value}")
        return None if value is None else json.loads(value)

    def set_meta(self, key, document):
        status, value = self.s.invoke("db_set_meta", {"key": key, "value": json.dumps(document)})
        if status != "ok":
            raise AssertionError(f"db_set_meta {key}: {value}")

    def wait_meta(self, key, test, timeout=20, interval=0.25):
        """Polls a meta document until `test(document)` holds; answers the document."""
        return poll(lambda: self.meta(key), test, timeout, interval, f"meta {key}")

    def local(self, key):
        text = self.s.execute(f"return localStorage.getItem({json.dumps(key)})")
        return None if text is None else json.loads(text)


class SignedInCase(unittest.TestCase):
    """One running app per test class with a user signed up against the fake identity service and the
    fake content service serving build BUILD of FILES: `s`, `p` (the Page) and `content`. A suite sets
    BUILD and FILES and may override `signed_in` (runs once the user is signed in)."""
    FAKES = ("start.js", "maker.js")
    BUILD = "e2e-1"
    FILES = {}
    NAME = "Ada"
    EMAIL = "ada@example.com"

    @classmethod
    def signed_in(cls):
        pass

    @classmethod
    def setUpClass(cls):
        cls.procs, cls.content, cls.s = [], None, None
        try:
            cls.procs = [start_fake(script) for script in cls.FAKES]
            cls.content = start_content(cls.BUILD, cls.FILES)
            cls.s = Session()
            cls.p = Page(cls.s)
            cls.p.sign_up(cls.NAME, cls.EMAIL, "secret1")
            cls.signed_in()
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


class NotesAppCase(unittest.TestCase):
    """One running app per test class with a user signed up against the fake identity service, for the
    notes suites: `page` (also `p`), `s`, `data_home`, `root` (the notes folder) and `disk`/`wait_disk`
    to read it. A suite sets PREFIX, NAME and EMAIL and may override `prepare` (runs with `data_home`
    made, before the app starts) and `extra_env`; FAKES empty when the file starts the fakes itself."""
    FAKES = ("start.js",)
    PREFIX = "quarn-e2e-notes-"
    NAME = "Ada Lovelace"
    EMAIL = "ada-notes@example.com"

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def extra_env(cls):
        return None

    @classmethod
    def setUpClass(cls):
        cls.fakes = [start_fake(script) for script in cls.FAKES]
        cls.data_home = tempfile.mkdtemp(prefix=cls.PREFIX)
        cls.s = None
        try:
            cls.prepare()
            cls.s = Session(data_home=cls.data_home, extra_env=cls.extra_env())
            cls.page = Page(cls.s)
            cls.page.sign_up(cls.NAME, cls.EMAIL, "secret1")
            status, root = cls.s.invoke("un_root_path")
            assert status == "ok", root
            cls.root = root
        except BaseException:
            # unittest runs no tear-down after a failed set-up: the app and the fakes end here
            if cls.s:
                cls.s.close()
            stop_fakes(cls.fakes)
            shutil.rmtree(cls.data_home, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            cls.s.close()
        finally:
            stop_fakes(cls.fakes)
            shutil.rmtree(cls.data_home, ignore_errors=True)

    @property
    def p(self):
        return type(self).page

    def disk(self, path):
        full = os.path.join(self.root, path)
        if not os.path.exists(full):
            return None
        with open(full, encoding="utf-8") as f:
            return f.read()

    def wait_disk(self, path, test, timeout=15):
        deadline = time.time() + timeout
        while time.time() < deadline:
            text = self.disk(path)
            if text is not None and test(text):
                return text
            time.sleep(0.2)
        self.fail(f"{path} never matched (last: {self.disk(path)!r})")
