#!/usr/bin/env python3
"""One scroll step of a bank list in the test build's pages, over banks of 100, 1,000 and 10,000
questions synchronised from the content fake (titles of varied length, up to four companies, tags).

A step moves the list's scrolling ancestor 120 px down, as a notch of the mouse wheel does, from part
way down the list. Per step:
  longest task  the longest the page's main thread was busy without a break from the step until the
                step was drawn (the largest gap between zero-delay timer callbacks, so to within about
                4 ms)
  drawn         from the step to the end of the first frame after the last change the step made to
                the rows (or of the first frame, when the rows did not change)
Each figure is p50/p95 over --steps steps; the 100-question bank, which is drawn whole, is the
baseline the others stand beside.

Needs the test build (build-test/quarn) and Xvfb; takes the fixed loopback ports of the fakes, so run
it under the e2e lock:
  flock /tmp/quarn-e2e.lock xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/bank_scroll.py
"""
import argparse
import os
import random
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "e2e"))
os.environ.setdefault("QUARN_BINARY", os.path.join(ROOT, "build-test", "quarn"))

from pages import Page, start_content, start_fake, stop_content, stop_fakes  # noqa: E402
from webdriver import Session  # noqa: E402

BANKS = {"aptitude": 100, "dsa-technical": 1_000, "dsa": 10_000}
# What one step took before the rows were memoised and the window followed the drawn rows only
# (same machine, Xvfb): at 1,000 and at 10,000 questions alike.
BEFORE = "longest task 66 ms, drawn 130-145 ms"
COMPANIES = ["Amazon", "Google", "Microsoft", "Meta", "Adobe", "Uber", "Flipkart", "Goldman Sachs", "Zoho"]
WORDS = ["array", "tree", "graph", "window", "sum", "path", "matrix", "string", "cache", "heap", "merge",
         "interval", "subsequence", "palindrome", "partition", "rotate", "island", "bracket"]


def files():
    rng = random.Random(38)
    out = {}
    for section, count in BANKS.items():
        for i in range(count):
            title = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 9))).title()
            companies = rng.sample(COMPANIES, rng.randint(0, 4))
            out[f"content/{section}/q-{i:05d}.md"] = (
                f"---\ntitle: {title} {i}\ndifficulty: {rng.choice(['Easy', 'Medium', 'Hard'])}\n"
                f"topic: {rng.choice(WORDS).title()}\ncompanies: [{', '.join(companies)}]\n"
                f"tags: [{rng.choice(WORDS)}]\n---\nBody of question {i}.\n")
    return out


# Scrolls `steps` times by 120 px and answers the figures of each step.
STEPS = """
const [steps, done] = arguments;
const group = document.querySelector('[role=rowgroup]');
let scroller = group.parentElement;
while (scroller && !(['auto', 'scroll'].includes(getComputedStyle(scroller).overflowY)
                     && scroller.scrollHeight > scroller.clientHeight)) scroller = scroller.parentElement;
scroller = scroller || document.scrollingElement;
const frame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
const pause = ms => new Promise(r => setTimeout(r, ms));
(async () => {
  // from part way down, so that the window moves with every step
  scroller.scrollTop = Math.min(scroller.scrollHeight / 3, 20000);
  await pause(500);
  const out = [];
  for (let s = 0; s < steps; s++) {
    let changed = null;
    const observer = new MutationObserver(() => { changed = performance.now(); });
    observer.observe(group, {childList: true, subtree: true, attributes: true});
    const frames = [];
    let frameLoop = true;
    const onFrame = () => { if (!frameLoop) return;
      requestAnimationFrame(() => { setTimeout(() => frames.push(performance.now()), 0); onFrame(); }); };
    let longest = 0, last = performance.now(), ticking = true;
    const tick = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now;
      if (ticking) setTimeout(tick, 0); };
    const start = performance.now();
    last = start;
    scroller.scrollTop += 120;
    onFrame();
    setTimeout(tick, 0);
    await pause(400);
    const settled = changed === null ? start : changed;
    const drawnAt = frames.find(t => t > settled);
    frameLoop = false; ticking = false;
    observer.disconnect();
    out.push({longest, drawn: drawnAt === undefined ? null : drawnAt - start, changed: changed !== null});
    await frame();
    await pause(100);
  }
  done(out);
})().catch(e => done({error: String(e)}));
"""


def pct(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--steps", type=int, default=40)
    args = parser.parse_args()
    total = sum(BANKS.values())
    fakes = [start_fake("start.js"), start_fake("maker.js")]
    content = None
    session = None
    figures = {}
    try:
        content = start_content("bench-banks-1", files())
        session = Session()
        page = Page(session)
        page.sign_up("Bench", "bench-banks@example.com", "secret1")
        print(f"+ waiting for the background synchronisation of {total} questions", file=sys.stderr, flush=True)
        counted = ("const [sections, done] = arguments; Promise.all(sections.map(section =>"
                   " fetch('ipc://localhost/db_list_section', {method: 'POST', body: JSON.stringify({section})})"
                   ".then(x => x.ok ? x.json() : []))).then(lists => done(lists.reduce((n, l) => n + l.length, 0)))")
        deadline = time.time() + 900
        while session.execute_async(counted, list(BANKS)) < total:
            if time.time() > deadline:
                raise RuntimeError("the synchronisation did not finish within 15 minutes")
            time.sleep(2)
        for section, count in BANKS.items():
            print(f"+ {section}: {count} questions", file=sys.stderr, flush=True)
            page.go(f"/section/{section}")
            page.wait(f"document.querySelector('[data-testid=bank-count]')"
                      f" && document.querySelector('[data-testid=bank-count]').textContent.includes('of {count}')",
                      timeout=60)
            page.wait("document.querySelectorAll('[role=rowgroup] [role=row]').length > 0")
            steps = session.execute_async(STEPS, args.steps, timeout=600)
            if isinstance(steps, dict):
                raise RuntimeError(f"{section}: {steps['error']}")
            drawn = [s["drawn"] for s in steps if s["drawn"] is not None]
            rows = session.execute("return document.querySelectorAll('[role=rowgroup] [role=row]').length")
            figures[count] = ([s["longest"] for s in steps], drawn, sum(s["changed"] for s in steps), rows)
    finally:
        if session:
            session.close()
        if content:
            stop_content(content)
        stop_fakes(fakes)

    load = os.getloadavg()[0]
    print(f"one 120 px scroll step of a bank list, ms over {args.steps} steps (load average {load:.1f},"
          f" {os.cpu_count()} CPUs)")
    print(f"{'':22} {'longest task p50/p95':>21} {'drawn p50/p95':>15}  {'rows drawn':>10}  {'steps redrawn':>13}")
    base = figures[BANKS["aptitude"]]
    for count in BANKS.values():
        longest, drawn, changed, rows = figures[count]
        label = f"{count:,} questions" + (" (baseline)" if count == BANKS["aptitude"] else "")
        print(f"{label:22} {pct(longest, 0.5):10.1f}/{pct(longest, 0.95):<10.1f}"
              f"{pct(drawn, 0.5):7.1f}/{pct(drawn, 0.95):<7.1f}  {rows:>10}  {changed:>13}")
    for count in list(BANKS.values())[1:]:
        longest, drawn, _, _ = figures[count]
        print(f"ratio at {count:,}, drawn p50 over the baseline's: {pct(drawn, 0.5) / max(pct(base[1], 0.5), 1e-6):.2f}x")
    print(f"(before: {BEFORE}; goal: at most 16 ms a step at 10,000)")


if __name__ == "__main__":
    main()
