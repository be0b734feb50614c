#!/usr/bin/env python3
"""Search as the user meets it, in the test build's pages over 10,000 questions synchronised from the
content fake (1 to 5 KB each, a Zipf vocabulary, fixed seed; the same word forms as bench/search.cpp).

  page     the search page: from the press of "Search" to the frame in which its rows are drawn, and
           from the db_search request to that frame
  header   the header box: from the db_search request it sends after its typing pause to the frame in
           which its suggestions are drawn (and from the keystroke, which adds the 150 ms pause)
  bare     db_search round trips from the same page (fetch of the command and its parsed answer), with
           the query texts the page and the box send

Each figure is p50/p95 over 50 queries: one to three prefix terms, common and rare, a phrase and an OR
for the page; one to three words, common and rare, for the box. "Drawn" is the first animation frame
after the rows are in the document.

Needs the test build (build-test/quarn) and Xvfb; takes the fixed loopback ports of the fakes, so run it
under the e2e lock:
  flock /tmp/quarn-e2e.lock xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/search_page.py
"""
import argparse
import base64
import bisect
import hashlib
import itertools
import json
import os
import random
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "e2e"))
os.environ.setdefault("QUARN_BINARY", os.path.join(ROOT, "build-test", "quarn"))

from pages import TEST_SETTINGS, Page, start_fake, stop_fakes  # noqa: E402
from webdriver import Session  # noqa: E402

CONTENT_FAKE = os.path.join(ROOT, "services", "content.py")
QUESTIONS = 10_000
VOCABULARY = 20_000
SECTIONS = ["dsa", "dsa-technical", "cs", "aptitude", "sql-practice"]
SYLLABLES = ["ka", "lo", "mi", "ne", "su", "ta", "ri", "vo", "pe", "du",
             "ga", "zo", "bi", "fe", "ho", "ju", "xa", "wy", "qe", "cu"]
PAGE_FIELD = 'input[placeholder="Full-text search across synced content..."]'
HEADER_FIELD = 'input[aria-label="Search…"]'


def word(rank):
    out, n = "", rank + 20
    while n > 0:
        out += SYLLABLES[n % 20]
        n //= 20
    return out


def corpus():
    rng = random.Random(20240517)
    cumulative = list(itertools.accumulate(1.0 / (r + 1) for r in range(VOCABULARY)))
    words = [word(r) for r in range(VOCABULARY)]
    files = {}
    for i in range(QUESTIONS):
        target = rng.randint(1024, 5 * 1024)
        picks = []
        size = 0
        while size < target:
            w = words[min(bisect.bisect_left(cumulative, rng.random() * cumulative[-1]), VOCABULARY - 1)]
            picks.append(w)
            size += len(w) + 1
        body = " ".join(picks)
        section = SECTIONS[i % len(SECTIONS)]
        files[f"content/{section}/q-{i:05d}.md"] = (
            f"---\ntitle: Question {i} {word(i % 500)}\ntopic: T{i % 7}\n---\n{body}\n")
    return files


def state(build, files):
    sections = {}
    for path, text in files.items():
        sections.setdefault(path.split("/")[1], {"files": {}})["files"][path] = hashlib.sha256(text.encode()).hexdigest()
    return {"latest": json.dumps({"buildId": build}),
            "manifest": json.dumps({"buildId": build, "sections": sections}),
            "files": {p: base64.b64encode(t.encode()).decode() for p, t in files.items()}}


def post(url, body):
    import urllib.request
    req = urllib.request.Request(url, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=120) as resp:
        resp.read()


def prefix(rank):
    return f'"{word(rank)}"*'


def page_queries():
    """50 index queries as a user types them on the search page."""
    out = []
    for k in range(7):
        out += [prefix(k), prefix(15_000 + k), f"{prefix(1 + k)} {prefix(3 + k)}",
                f"{prefix(2 + k)} {prefix(9_000 + k)}", f"{prefix(k)} {prefix(4 + k)} {prefix(7 + k)}",
                f'"{word(k)} {word(k + 1)}"', f"{prefix(10_000 + k)} OR {prefix(18_000 + k)}"]
    return (out + [prefix(100), f"{prefix(20)} {prefix(30)}"])[:50]


def header_texts():
    """50 texts as typed into the header box: words whose starts the box looks up."""
    out = []
    for k in range(10):
        out += [word(k)[:4], word(12_000 + k), f"{word(1 + k)} {word(3 + k)[:3]}",
                f"{word(2 + k)} {word(9_000 + k)}", f"{word(k)} {word(4 + k)} {word(7 + k)[:3]}"]
    return out[:50]


def box_query(text):
    """What the header box sends for a typed text."""
    return " ".join(f'"{p}"*' for p in text.replace('"', "").replace("'", "").split())


# Records when the page last sent db_search, so a measurement can start at the request itself.
FETCH_HOOK = """
if (!window.__benchHooked) {
  window.__benchHooked = true;
  const fetch0 = window.fetch.bind(window);
  window.fetch = (url, init) => {
    if (String(url).endsWith('/db_search')) window.__searchSent = performance.now();
    return fetch0(url, init);
  };
}
return true;
"""

BARE = """
const [query, done] = arguments;
const t0 = performance.now();
fetch('ipc://localhost/db_search', {method: 'POST', body: JSON.stringify({query})})
  .then(async r => { const t = await r.text(); const ms = performance.now() - t0;
                     done(r.ok ? {ms, rows: JSON.parse(t)} : {error: t}); })
  .catch(e => done({error: String(e)}));
"""

# Acts (the page's "Search", or typing into the header box) and answers the times to the first frame
# after the expected rows are in the document. `expect` is the list the page must show: hrefs of the
# results, or the titles of the suggestions in order.
MEASURE = """
const [kind, text, expect, done] = arguments;
const setValue = (el, v) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, v);
  el.dispatchEvent(new Event('input', {bubbles: true}));
};
const shown = () => kind === 'page'
  ? (() => { const ul = document.querySelector('ul[aria-label=Results]');
             return ul ? [...ul.querySelectorAll('li a')].map(a => a.getAttribute('href')) : null; })()
  : [...document.querySelectorAll('[role=listbox] [role=option] .flex-1.truncate')].map(s => s.textContent);
const same = () => { const s = shown(); return !!s && s.length === expect.length && s.every((v, i) => v === expect[i]); };
let finished = false;
const observer = new MutationObserver(() => check());
const check = () => {
  if (finished || !same()) return;
  finished = true;
  observer.disconnect();
  requestAnimationFrame(() => {
    const t = performance.now();
    done({fromAction: t - start, fromSearch: window.__searchSent != null ? t - window.__searchSent : null});
  });
};
observer.observe(document.body, {childList: true, subtree: true, characterData: true});
setTimeout(() => { if (!finished) { finished = true; observer.disconnect(); done({error: 'not drawn', shown: shown()}); } }, 20000);
window.__searchSent = null;
const start = performance.now();
if (kind === 'page') {
  setValue(document.querySelector(%(page)s), text);
  [...document.querySelectorAll('button')].find(b => b.textContent.trim() === 'Search').click();
} else {
  setValue(document.querySelector(%(header)s), text);
}
""" % {"page": json.dumps(PAGE_FIELD), "header": json.dumps(HEADER_FIELD)}


def pct(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def figures(values):
    return f"{pct(values, 0.5):7.1f} {pct(values, 0.95):7.1f}"


class Bench:
    def __init__(self, session):
        self.s = session
        self.page = Page(session)

    def bare(self, query):
        answer = self.s.execute_async(BARE, query)
        if "error" in answer:
            raise RuntimeError(f"db_search {query}: {answer['error']}")
        return answer["ms"], answer["rows"]

    def measure(self, kind, text, expect):
        answer = self.s.execute_async(MEASURE, kind, text, expect, timeout=60)
        if "error" in answer:
            raise RuntimeError(f"{kind} {text!r}: {answer['error']} (shown {answer.get('shown')}, wanted {expect})")
        return answer

    def reset(self, kind, texts, expect, expected_of, query_of):
        """Puts something else on screen first (untimed), so the wait sees the new rows arrive rather
        than old ones that look the same: a blank header box clears its suggestions at once; the page
        gets another query with a different list."""
        if kind == "header":
            self.s.execute(f"const el = document.querySelector({json.dumps(HEADER_FIELD)});"
                           "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, '');"
                           "el.dispatchEvent(new Event('input', {bubbles: true}));")
            self.s.wait_for("return !document.querySelector('[role=listbox]')")
            return
        for other in texts:
            other_expect = expected_of(self.bare(query_of(other))[1])
            if other_expect and other_expect != expect:
                self.measure(kind, other, other_expect)
                return
        raise RuntimeError("no query of the mix gives another list")

    def run(self, kind, texts, expected_of, query_of):
        acted, searched, bare = [], [], []
        previous = None
        for text in texts:
            ms, rows = self.bare(query_of(text))
            expect = expected_of(rows)
            if not expect:
                raise RuntimeError(f"{kind} {text!r} finds nothing; the mix must find rows")
            if kind == "header" or expect == previous:
                self.reset(kind, texts, expect, expected_of, query_of)
            answer = self.measure(kind, text, expect)
            previous = expect
            acted.append(answer["fromAction"])
            searched.append(answer["fromSearch"])
            bare.append(ms)
        return acted, searched, bare


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.parse_args()
    print(f"+ generating {QUESTIONS} questions", file=sys.stderr, flush=True)
    files = corpus()
    procs = [start_fake("start.js"), start_fake("maker.js")]
    port = int(TEST_SETTINGS["contentBase"].rsplit(":", 1)[1])
    content = subprocess.Popen(["python3", CONTENT_FAKE, "--port", str(port)], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    session = None
    try:
        if not content.stdout.readline().startswith("PORT"):
            raise RuntimeError("the content fake did not start")
        post(f"http://127.0.0.1:{port}/_control/state", state("bench-1", files))
        session = Session()
        bench = Bench(session)
        bench.page.sign_up("Bench", "bench@example.com", "secret1")
        print("+ waiting for the background synchronisation", file=sys.stderr, flush=True)
        t0 = time.time()
        counted = ("const [sections, done] = arguments; Promise.all(sections.map(section =>"
                   " fetch('ipc://localhost/db_list_section', {method: 'POST', body: JSON.stringify({section})})"
                   ".then(x => x.ok ? x.json() : []))).then(lists => done(lists.reduce((n, l) => n + l.length, 0)))")
        deadline = time.time() + 900
        while session.execute_async(counted, SECTIONS) < QUESTIONS:
            if time.time() > deadline:
                raise RuntimeError("the synchronisation did not finish within 15 minutes")
            time.sleep(2)
        synced = time.time() - t0
        print(f"+ synchronised in {synced:.0f} s", file=sys.stderr, flush=True)
        session.execute(FETCH_HOOK)

        bench.page.go("/search")
        session.wait_for(f"return !!document.querySelector({json.dumps(PAGE_FIELD)})", timeout=60)
        page = bench.run("page", page_queries(),
                         lambda rows: [f"#/section/{r['section']}/{r['slug']}" for r in rows], lambda t: t)
        print(f"+ search page p50/p95: {figures(page[0])}", file=sys.stderr, flush=True)

        bench.page.go("/section/dsa")
        session.wait_for("return !!document.querySelector('[aria-label=\"Open search\"]')", timeout=60)
        session.execute("document.querySelector('[aria-label=\"Open search\"]').click()")
        session.wait_for(f"return document.activeElement === document.querySelector({json.dumps(HEADER_FIELD)})")
        header = bench.run("header", header_texts(),
                           lambda rows: [r["title"] or r["slug"] for r in rows[:8]], box_query)
    finally:
        if session:
            session.close()
        content.stdin.close()
        content.wait(10)
        stop_fakes(procs)

    load = os.getloadavg()[0]
    print(f"search over {QUESTIONS} synchronised questions, 50 queries each, ms (load average {load:.1f},"
          f" {os.cpu_count()} CPUs)")
    print(f"(the background synchronisation of the {QUESTIONS} questions took {synced:.0f} s)")
    print(f"{'':52} {'p50':>7} {'p95':>7}")
    rows = [
        ("search page: \"Search\" to rows drawn", page[0]),
        ("search page: db_search sent to rows drawn", page[1]),
        ("search page: bare db_search round trip", page[2]),
        ("header box: db_search sent to suggestions drawn", header[1]),
        ("header box: keystroke to suggestions drawn", header[0]),
        ("header box: bare db_search round trip", header[2]),
    ]
    for label, values in rows:
        print(f"{label:52} {figures(values)}")
    print(f"{'ratio, page p50 over its bare p50':52} {pct(page[0], 0.5) / max(pct(page[2], 0.5), 1e-6):7.2f}x")
    print(f"{'ratio, header p50 over its bare p50':52} {pct(header[1], 0.5) / max(pct(header[2], 0.5), 1e-6):7.2f}x")


if __name__ == "__main__":
    main()
