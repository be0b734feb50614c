#!/usr/bin/env python3
"""What a sample of the webcam proctoring costs the exam page, in the test build's own web engine: the
detector as an exam chooses it (face landmarker, hand landmarker), fed a still webcam-sized frame at
the exam's cadence (a sample every 500 ms while one face is seen, every 280 ms while none is; hands
searched at most every 800 ms), on the test build's probe page.

  ready      from the detector's choice to its first frame being possible (runtime, models, first
             frames), once per exam
  one face   per sample p50/p95 ms, at 1280 x 720 and 1920 x 1080, the p50 of the samples with and
             without the hand search, and the share of the page's main thread the samples take
  no face    the same at the faster cadence
  baseline   the frame copy every sample makes anyway (160 x 120, read back), p50 ms

The ratio column is each p50 against the baseline's. Needs the test build (build-test/quarn) and
Xvfb; uses no fixed port:
  xvfb-run -a -s "-screen 0 1920x1080x24" python3 bench/vision_frame.py
"""
import base64
import json
import os
import re
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "e2e"))
os.environ.setdefault("QUARN_BINARY", os.path.join(ROOT, "build-test", "quarn"))

from pages import Page, app_log  # noqa: E402
from webdriver import Session  # noqa: E402

# the sample pictures of Debian's python3-skimage, taken out of the package by scripts/setup
PICTURES = os.path.join(ROOT, "tools", "skimage-data")
SAMPLES = 40
WARM_UP = 3
HEAD = (140, 30, 180, 180)  # the astronaut's head in astronaut.png: a quarter of the frame wide, drawn
SAMPLE_MS, FAST_SAMPLE_MS = 500, 280

FRAME_READ = """
const done = arguments[arguments.length - 1];
(async () => {
  const image = new Image(); image.src = arguments[0]; await image.decode();
  const frame = document.createElement('canvas'); frame.width = arguments[1]; frame.height = arguments[2];
  frame.getContext('2d').drawImage(image, 0, 0, frame.width, frame.height);
  const small = new OffscreenCanvas(160, 120);
  const g = small.getContext('2d', {willReadFrequently: true});
  const spent = [];
  // the page's clock is coarse: each figure is the mean of 25 copies
  for (let i = 0; i < arguments[3]; i++) {
    const t = performance.now();
    for (let k = 0; k < 25; k++) {
      g.drawImage(frame, 0, 0, 160, 120);
      g.getImageData(0, 0, 160, 120);
    }
    spent.push((performance.now() - t) / 25);
  }
  done(spent);
})();
"""


def data_url(name):
    with open(os.path.join(PICTURES, name), "rb") as f:
        return "data:image/png;base64," + base64.b64encode(f.read()).decode()


def pct(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


def main():
    if not os.path.isdir(PICTURES):
        sys.exit(f"{PICTURES} is missing (scripts/setup test puts it there)")
    face, cup = data_url("astronaut.png"), data_url("coffee.png")
    with Session() as s:
        p = Page(s)
        p.go("/e2e/vision", "Camera detection probe")
        p.wait("document.querySelector('[data-testid=vision-probe]')?.textContent.startsWith('mediapipe')", timeout=120)
        log = app_log(s)
        no_device = "[vision] no graphics device here: the landmarkers run on the CPU" in log
        on_cpu = no_device or "[vision] MediaPipe GPU delegate failed, using CPU:" in log
        why = re.search(r"MediaPipe GPU delegate failed, using CPU: (?:Error: )?([^\n]*)", log)
        if no_device:
            why_text = "no graphics device"
        else:
            why_text = why.group(1).strip()[:60] if why else ""
        delegate = (f"CPU ({why_text})" if why_text else "CPU") if on_cpu else "GPU"
        ready = p.js("return window.__visionProbe.initMs")

        def timed(scene, step):
            spent = s.execute_async(
                "const done = arguments[arguments.length - 1];"
                "window.__visionProbe.time(arguments[0], arguments[1], arguments[2]).then(done, e => done(String(e)));",
                scene, SAMPLES + WARM_UP, step, timeout=600)
            if not isinstance(spent, list):
                raise RuntimeError(spent)
            return spent[WARM_UP:]

        baseline = s.execute_async(FRAME_READ, face, 1280, 720, SAMPLES, timeout=120)
        base = statistics.median(baseline)
        rows = [("vision: detector ready once per exam, ms (landmarkers on " + delegate + ")", f"{ready:.0f}", "")]
        for width, height in ((1280, 720), (1920, 1080)):
            side = round(height * 0.75)
            scene = {"width": width, "height": height, "pictures": [
                {"src": face, "crop": list(HEAD), "x": (width - side) // 2, "y": (height - side) // 2,
                 "width": side, "height": side}]}
            spent = timed(scene, SAMPLE_MS)
            # at 500 ms apart the hand search (at most every 800 ms) runs on every other sample
            halves = sorted((statistics.median(spent[0::2]), statistics.median(spent[1::2])))
            share = sum(spent) / (len(spent) * SAMPLE_MS)
            rows.append((f"vision {width}x{height} one face, every {SAMPLE_MS} ms: sample p50/p95 ms",
                         f"{statistics.median(spent):.1f}/{pct(spent, 0.95):.1f}", f"{statistics.median(spent) / base:.1f}x"))
            rows.append(("  samples with / without the hand search, p50 ms", f"{halves[1]:.1f}/{halves[0]:.1f}", ""))
            rows.append(("  share of the page's main thread", f"{share * 100:.1f}%", ""))
        scene = {"width": 1280, "height": 720, "pictures": [{"src": cup, "x": 100, "y": 0, "width": 1080, "height": 720}]}
        spent = timed(scene, FAST_SAMPLE_MS)
        rows.append((f"vision 1280x720 no face, every {FAST_SAMPLE_MS} ms: sample p50/p95 ms",
                     f"{statistics.median(spent):.1f}/{pct(spent, 0.95):.1f}", f"{statistics.median(spent) / base:.1f}x"))
        rows.append(("  share of the page's main thread", f"{sum(spent) / (len(spent) * FAST_SAMPLE_MS) * 100:.1f}%", ""))
        rows.append(("vision baseline: 160x120 frame copy read back, p50 ms", f"{base:.2f}", "1.0x"))
    width = max(len(r[0]) for r in rows)
    for label, value, ratio in rows:
        print(f"{label:<{width}}  {value:>10}  {ratio}")


if __name__ == "__main__":
    main()
