"""The platform layer from the page: what the schemes put on the wire, how the shell takes a payload
nested far too deep, which listeners an event reaches after the page reloads, and where the app's
own downloads are saved."""
import os
import shutil
import tempfile
import time
import unittest

from pages import download_home, screenshot
from webdriver import Session

READY = ("return document.readyState === 'complete' && !!document.getElementById('root')"
         " && document.getElementById('root').children.length > 0")

# Page helpers, defined once per page (a reload drops them): call(name, args) answers
# {status, text}; callBody(name, text) sends a body as written.
HELPERS = """
window.__e2e = window.__e2e || (() => {
  const callBody = (name, body) =>
    fetch('ipc://localhost/' + encodeURIComponent(name), {method: 'POST', body})
      .then(async r => ({status: r.status, text: await r.text()}));
  const call = (name, args) => callBody(name, JSON.stringify(args || {}));
  // An event and a payload of `levels` nested arrays, as text: JSON.stringify would recurse.
  const deepEmit = (event, levels) =>
    '{"event":' + JSON.stringify(event) + ',"payload":' + '['.repeat(levels) + ']'.repeat(levels) + '}';
  return {call, callBody, deepEmit};
})();
"""

TOO_DEEP = "invalid args `payload` for command `plugin:event|emit`: nested deeper than 512 levels"


class PlatformEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quarn-e2e-platform-")
        config, cls.downloads = download_home(cls.tmp)
        cls.s = Session(extra_env={"XDG_CONFIG_HOME": config})
        cls.s.wait_for(READY)

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def run_async(self, body, *args):
        """Runs `body` (an async function body with `args` and the helpers in scope) in the page."""
        script = HELPERS + """
            const done = arguments[arguments.length - 1];
            const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
            const {call, callBody, deepEmit} = window.__e2e;
            (async () => {""" + body + """})().then(done, e => done({error: String(e && e.stack || e)}));
        """
        got = self.s.execute_async(script, *args, timeout=120)
        if isinstance(got, dict) and "error" in got:
            self.fail(got["error"])
        return got

    # 1. A payload nested 100,000 deep overflowed the main thread's stack (copied, then serialised
    #    recursively); now the call is refused while its body is decoded, and the app goes on.
    def test_a_deeply_nested_emit_is_refused_and_the_app_still_answers(self):
        got = self.run_async("""
            const seen = [];
            const depth = v => { let d = 0; while (Array.isArray(v)) { d++; v = v[0]; } return d; };
            window.addEventListener('__quarn_native_event', e => {
              if (e.detail.event === 'e2e://deep') seen.push(depth(e.detail.payload));
            });
            const listened = await call('plugin:event|listen', {event: 'e2e://deep'});
            const out = {listened: listened.status};
            out.unheard = await callBody('plugin:event|emit', deepEmit('e2e://deep-nobody', 100000));
            out.heard = await callBody('plugin:event|emit', deepEmit('e2e://deep', 100000));
            out.bound = await callBody('plugin:event|emit', deepEmit('e2e://deep', 513));
            out.greet = await call('greet', {name: 'after'});
            out.within = await callBody('plugin:event|emit', deepEmit('e2e://deep', 512));
            for (let i = 0; i < 100 && seen.length === 0; i++) await new Promise(r => setTimeout(r, 50));
            out.seen = seen;
            return out;
        """)
        self.assertEqual(got["listened"], 200)
        self.assertEqual(got["unheard"], {"status": 400, "text": TOO_DEEP})
        self.assertEqual(got["heard"], {"status": 400, "text": TOO_DEEP})
        self.assertEqual(got["bound"], {"status": 400, "text": TOO_DEEP})
        self.assertEqual(got["greet"], {"status": 200, "text": '"Hello, after! You\'ve been greeted from C++!"'})
        self.assertEqual(got["within"], {"status": 200, "text": "null"})
        self.assertEqual(got["seen"], [512], "only the emit within the bound reaches the listener")
        self.assertEqual(tuple(self.s.invoke("greet", {"name": "Ada"})),
                         ("ok", "Hello, Ada! You've been greeted from C++!"))

    # 2. The schemes' answers had no Content-Type on the wire: the header map replaced the type.
    def test_every_scheme_answer_carries_its_content_type(self):
        got = self.run_async("""
            const probe = async (url, init) => {
              try {
                const r = await fetch(url, init);
                const blob = await r.blob();
                return {status: r.status, type: r.headers.get('content-type'), blob: blob.type, size: blob.size,
                        length: r.headers.get('content-length')};
              } catch (e) {
                return {failed: String(e)};
              }
            };
            const script = [...document.querySelectorAll('script[src]')].map(s => s.src)
              .find(src => src.startsWith('quarn://localhost/') && src.endsWith('.js'));
            const style = [...document.querySelectorAll('link[rel=stylesheet]')].map(l => l.href)
              .find(href => href.startsWith('quarn://localhost/') && href.endsWith('.css'));
            const ipc = (name, body) => probe('ipc://localhost/' + encodeURIComponent(name), {method: 'POST', body});
            return {
              script, style,
              index: await probe('quarn://localhost/index.html'),
              js: await probe(script),
              css: await probe(style),
              head: await probe('quarn://localhost/index.html', {method: 'HEAD'}),
              command: await ipc('greet', JSON.stringify({name: 'type'})),
              refused: await ipc('greet', '{}'),
              notes: await probe('notes://localhost/missing.png'),
              usernote: await probe('usernote://localhost/assets/missing.png'),
            };
        """)
        self.assertTrue(got["script"], "the page loads a .js asset of its own")
        self.assertTrue(got["style"], "the page loads a .css asset of its own")
        cases = [
            ("index", 200, "text/html"),
            ("js", 200, "text/javascript"),
            ("css", 200, "text/css"),
            ("head", 200, "text/html"),
            ("command", 200, "application/json"),
            ("refused", 400, "text/plain; charset=utf-8"),
            # The notes schemes' handlers answer a missing file with a bare 404: no type at all.
            ("notes", 404, None),
            ("usernote", 404, None),
        ]
        for name, status, content_type in cases:
            with self.subTest(name):
                answer = got[name]
                self.assertNotIn("failed", answer)
                self.assertEqual(answer["status"], status)
                self.assertEqual(answer["type"], content_type)
                self.assertEqual(answer["blob"], (content_type or "").split(";")[0].lower())
        self.assertGreater(got["index"]["size"], 0)
        self.assertEqual(got["head"]["size"], 0, "a HEAD answer has no body")
        self.assertEqual(got["head"]["length"], str(got["index"]["size"]), "a HEAD answer tells the GET's length")

    # 3. Listeners of a page outlived it: after a reload every event ran one handler script per stale
    #    listener too. Now a committed page load drops the view's listeners.
    def test_a_reloaded_page_keeps_only_its_own_listeners(self):
        before = self.run_async("""
            const ids = [];
            for (let i = 0; i < 2; i++) ids.push(JSON.parse((await call('plugin:event|listen', {event: 'e2e://reload'})).text));
            window.__e2e_old_page = true;
            return ids;
        """)
        self.s.execute("location.reload()")
        self.s.wait_for("return !window.__e2e_old_page && " + READY[len("return "):])
        screenshot(self.s, "platform-after-reload.png")
        got = self.run_async("""
            const runs = {};
            let finish;
            const finished = new Promise(r => { finish = r; });
            window.addEventListener('__quarn_native_event', e => {
              const {event, id} = e.detail;
              if (event === 'e2e://reload') runs[id] = (runs[id] || 0) + 1;
              if (event === 'e2e://reload-done') finish();
            });
            const listen = async event => JSON.parse((await call('plugin:event|listen', {event})).text);
            const ids = [];
            for (let i = 0; i < 3; i++) ids.push(await listen('e2e://reload'));
            await listen('e2e://reload-done');
            await call('plugin:event|emit', {event: 'e2e://reload', payload: 1});
            // Events are delivered in order: when this one arrives, every script of the first has run.
            await call('plugin:event|emit', {event: 'e2e://reload-done', payload: null});
            await finished;
            const first = {...runs};
            // A same-document navigation (the pages' hash routes) is no new page: listeners stay.
            location.hash = '#/e2e-route';
            await new Promise(r => setTimeout(r, 200));
            const again = {};
            let finishAgain;
            const finishedAgain = new Promise(r => { finishAgain = r; });
            window.addEventListener('__quarn_native_event', e => {
              const {event, id} = e.detail;
              if (event === 'e2e://reload') again[id] = (again[id] || 0) + 1;
              if (event === 'e2e://reload-done') finishAgain();
            });
            await call('plugin:event|emit', {event: 'e2e://reload', payload: 2});
            await call('plugin:event|emit', {event: 'e2e://reload-done', payload: null});
            await finishedAgain;
            location.hash = '#/';
            return {ids, runs: first, again};
        """)
        ids = [str(i) for i in got["ids"]]
        self.assertEqual(len(set(ids)), 3)
        self.assertFalse(set(ids) & {str(i) for i in before}, "ids are not reused by the next page")
        self.assertEqual(got["runs"], {i: 1 for i in ids}, "one script per live listener, none for the old page's")
        self.assertEqual(got["again"], {i: 1 for i in ids}, "a hash navigation keeps the page's listeners")


    # 4. The app's own exports (the integrity report's JSON) are page downloads: they go into the
    #    download folder without asking and never replace a file, a taken name gets " (2)", " (3)".
    def test_an_export_of_the_apps_page_never_replaces_a_file(self):
        taken = os.path.join(self.downloads, "integrity-e2e.json")
        with open(taken, "w", encoding="utf-8") as f:
            f.write("the user's own file")
        self.run_async("""
            for (const text of ['first', 'second']) {
              const url = URL.createObjectURL(new Blob([text], {type: 'application/json'}));
              const link = document.createElement('a');
              link.href = url;
              link.download = 'integrity-e2e.json';
              document.body.appendChild(link);
              link.click();
              link.remove();
              await new Promise(r => setTimeout(r, 1000));
            }
        """)
        want = {"integrity-e2e.json": "the user's own file", "integrity-e2e (2).json": "first",
                "integrity-e2e (3).json": "second"}
        got = {}
        deadline = time.time() + 20
        while time.time() < deadline and got != want:
            got = {}
            for name in sorted(os.listdir(self.downloads)):
                with open(os.path.join(self.downloads, name), encoding="utf-8", errors="replace") as f:
                    got[name] = f.read()
            time.sleep(0.25)
        self.assertEqual(got, want)


if __name__ == "__main__":
    unittest.main()
