#!/usr/bin/env python3
"""The notes page over a notes folder of 100, 1,000 and 10,000 notes, in the test build's pages: from
the route's change to the frame in which the explorer's tree has its rows drawn.

The notes are written into the notes folder on disk between sizes (at the top of the folder, up to a
hundred of them in closed folders of ten); the page lists the folder itself when it opens. Each figure is the
p50/p95 of --runs openings after one opening that is not counted (the page's chunk loads there), and
the 100-note folder is the baseline the others stand beside. "Drawn" is the first animation frame
after the tree's rows are in the document and the loading line has gone.

Needs the test build (build-test/quarn) and Xvfb; takes the fixed loopback port of the identity fake,
so run it under the e2e lock:
  flock /tmp/quarn-e2e.lock xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/explorer_page.py
"""
import argparse
import os
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "e2e"))
os.environ.setdefault("QUARN_BINARY", os.path.join(ROOT, "build-test", "quarn"))

from pages import Page, start_fake, stop_fakes  # noqa: E402
from webdriver import Session  # noqa: E402

SIZES = [100, 1_000, 10_000]
# What the page took before the explorer drew only the rows near its view, as first measured on this
# machine (Xvfb) when the goal was set: the column beside the figures, not a figure of this run.
BEFORE_MS = {100: 62, 1_000: 341, 10_000: 3_800}

# Goes to the notes page and answers the ms to the first frame after the tree's rows are drawn.
OPEN = """
const [done] = arguments;
const drawn = () => !!document.querySelector('[role=tree][aria-label="All notes"] [role=treeitem]')
  && !document.body.innerText.includes('Loading your notes');
let finished = false;
const observer = new MutationObserver(() => check());
const check = () => {
  if (finished || !drawn()) return;
  finished = true;
  observer.disconnect();
  requestAnimationFrame(() => done({ms: performance.now() - start,
    rows: document.querySelectorAll('[role=tree][aria-label="All notes"] [role=treeitem]').length}));
};
observer.observe(document.body, {childList: true, subtree: true, characterData: true});
setTimeout(() => { if (!finished) { finished = true; observer.disconnect(); done({error: 'not drawn'}); } }, 60000);
const start = performance.now();
location.hash = '#/notes';
"""

LEAVE = "location.hash = '#/calendar'; return true"


def fill(root, count):
    """Makes the notes folder hold `count` notes: a tenth (at most 100) in folders of ten, the rest at the top."""
    for name in os.listdir(root):
        if name.startswith("."):
            continue
        path = os.path.join(root, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)
    foldered = min(100, count // 10)
    for i in range(count):
        folder = f"Topic {i // 10:02d}" if i < foldered else ""
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, folder, f"Note {i:05d}.md"), "w") as f:
            f.write(f"# Note {i}\n\nSome text of note {i}.\n")


def pct(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    data_home = tempfile.mkdtemp(prefix="quarn-bench-explorer-")
    fakes = [start_fake("start.js")]
    session = None
    figures = {}
    try:
        session = Session(data_home=data_home)
        page = Page(session)
        page.sign_up("Bench", "bench-notes@example.com", "secret1")
        status, root = session.invoke("un_root_path")
        if status != "ok":
            raise RuntimeError(f"un_root_path: {root}")
        for count in SIZES:
            print(f"+ {count} notes", file=sys.stderr, flush=True)
            fill(root, count)
            times = []
            for run in range(args.runs + 1):
                session.execute(LEAVE)
                session.wait_for("return !document.querySelector('[data-testid=notes-page]')", timeout=30)
                answer = session.execute_async(OPEN, timeout=90)
                if "error" in answer:
                    raise RuntimeError(f"{count} notes: {answer['error']}")
                if run > 0:
                    times.append(answer["ms"])
            figures[count] = (times, answer["rows"])
    finally:
        if session:
            session.close()
        stop_fakes(fakes)
        shutil.rmtree(data_home, ignore_errors=True)

    load = os.getloadavg()[0]
    print(f"notes page to the explorer drawn, ms over {args.runs} openings (load average {load:.1f},"
          f" {os.cpu_count()} CPUs)")
    print(f"{'':28} {'p50':>7} {'p95':>7}  {'rows drawn':>10}  {'vs 100 notes':>12}  before windowing")
    base = pct(figures[SIZES[0]][0], 0.5)
    for count in SIZES:
        times, rows = figures[count]
        p50 = pct(times, 0.5)
        print(f"{f'{count:,} notes':28} {p50:7.0f} {pct(times, 0.95):7.0f}  {rows:>10}  {p50 / base:11.2f}x"
              f"  {BEFORE_MS[count]:,} ms")


if __name__ == "__main__":
    main()
