"""Camera detection end to end, in the app's own web engine, on real pictures: Debian's scikit-image
sample photographs (two with one face, two without) and its small face crops, and a photograph of a
hand. First the detector as an exam chooses it, on the test build's probe page: faces counted and
boxed inside each face, the head pose of a face turned aside, the hand found; then an exam under the
company policy whose camera is fed from those pictures: the header's camera status, the camera debug
panel, and the events a lost face, a second face with its evidence image, a look aside and hidden
hands leave in the integrity chain."""
import base64
import json
import os
import shutil
import struct
import tempfile
import unittest
import zlib

import test_oa_exam as exam
from pages import ROOT, Page, app_log, poll, start_content, start_fake, stop_content, stop_fakes, wait_question
from webdriver import Session

# taken out of Debian's python3-skimage package by scripts/setup
SKIMAGE_DATA = os.path.join(ROOT, "tools", "skimage-data")
HAND = os.path.join(ROOT, "e2e", "fixtures", "vision", "hand.jpg")
BACKEND = "mediapipe-facelandmarker"
ACK = "I understand these will be flagged and penalised during the exam, and want to start anyway."

# Where each picture's face is, in its own pixels (left, top, right, bottom): the head, hair included.
FACE_REGIONS = {"astronaut.png": (150, 40, 310, 215), "camera.png": (170, 60, 300, 220)}
SIZES = {"astronaut.png": (512, 512), "camera.png": (512, 512), "coffee.png": (600, 400),
         "chelsea.png": (451, 300), "hand.jpg": (640, 480)}


def picture(name):
    path = HAND if name == "hand.jpg" else os.path.join(SKIMAGE_DATA, name)
    if not os.path.exists(path):
        raise unittest.SkipTest(f"{path} is missing (scripts/setup test puts it there)")
    kind = "jpeg" if name.endswith(".jpg") else "png"
    with open(path, "rb") as f:
        return f"data:image/{kind};base64," + base64.b64encode(f.read()).decode()


def gray_png(width, height, values):
    """A grey-scale PNG of the 0..255 values, row by row."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(values[y * width:(y + 1) * width]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def face_crops():
    """scikit-image's face subset: 25 × 25 grey crops, the first 100 faces, the other 100 not."""
    path = os.path.join(SKIMAGE_DATA, "lfw_subset.npy")
    if not os.path.exists(path):
        raise unittest.SkipTest(f"{path} is missing (scripts/setup test puts it there)")
    with open(path, "rb") as f:
        raw = f.read()
    assert raw[:6] == b"\x93NUMPY"
    header_len = struct.unpack("<H", raw[8:10])[0]
    header = raw[10:10 + header_len].decode()
    assert "'<f8'" in header and "(200, 25, 25)" in header, header
    values = struct.unpack("<125000d", raw[10 + header_len:10 + header_len + 125000 * 8])
    return [[round(v * 255) for v in values[i * 625:(i + 1) * 625]] for i in range(200)]


def placed(name, x, y, width=None, height=None, crop=None):
    """Picture `name` (or its `crop`, left, top, width, height) drawn at x, y in width × height."""
    w, h = SIZES[name]
    out = {"src": picture(name), "x": x, "y": y, "width": width or w, "height": height or h}
    if crop:
        out["crop"] = list(crop)
    return out


def scene(width, height, *pictures, frames=3):
    return {"width": width, "height": height, "pictures": list(pictures), "frames": frames}


def region(name, at, scale, size, origin=(0, 0)):
    """The face region of picture `name` (cropped from `origin`) drawn at `at` with `scale`, as a
    normalised box of a scene of `size`."""
    left, top, right, bottom = FACE_REGIONS[name]
    (x, y), (w, h), (ox, oy) = at, size, origin
    return ((x + (left - ox) * scale) / w, (y + (top - oy) * scale) / h,
            (x + (right - ox) * scale) / w, (y + (bottom - oy) * scale) / h)


# Heads as a webcam frames them, a quarter of the frame wide or so: the face detector looks for
# faces within a couple of metres of the camera and passes over ones a tenth of the frame wide.
ASTRONAUT_HEAD = (140, 30, 180, 180)
CAMERAMAN_HEAD = (160, 70, 150, 150)


# The exam's camera, fed from pictures: a canvas repainted ten times a second (one pixel to and fro,
# so the frames are not frozen) streams in place of the device. The stand-in goes on the prototype:
# the engine may collect navigator.mediaDevices' wrapper, and a property set on it goes with it, so
# the exam would open the engine's mock camera (no face) after any collection that came first.
PICTURE_CAMERA = """
if (!window.__pictureCamera) {
  const canvas = document.createElement('canvas');
  canvas.width = 640; canvas.height = 480;
  const g = canvas.getContext('2d');
  let shown = [], tick = 0;
  const paint = () => {
    g.fillStyle = '#808080'; g.fillRect(0, 0, 640, 480);
    const dx = tick++ % 2;
    for (const [image, [sx, sy, sw, sh], x, y, w, h] of shown) g.drawImage(image, sx, sy, sw, sh, x + dx, y, w, h);
  };
  setInterval(paint, 100);
  MediaDevices.prototype.getUserMedia = async () => canvas.captureStream(10);
  window.__pictureCamera = {
    async show(pictures) {
      const loaded = [];
      for (const p of pictures) {
        const image = new Image(); image.src = p.src; await image.decode();
        loaded.push([image, p.crop || [0, 0, image.naturalWidth, image.naturalHeight], p.x, p.y, p.width, p.height]);
      }
      shown = loaded; paint();
    },
  };
}
"""


class VisionEndToEnd(unittest.TestCase):
    build = exam.OAExamEndToEnd.build
    pick = exam.OAExamEndToEnd.pick
    ok = exam.OAExamEndToEnd.ok
    events = exam.OAExamEndToEnd.events

    @classmethod
    def setUpClass(cls):
        cls.procs, cls.content, cls.s = [], None, None
        cls.tmp = tempfile.mkdtemp(prefix="quarn-e2e-vision-")
        try:
            cls.procs = [start_fake("start.js"), start_fake("maker.js")]
            cls.content = start_content("vision-1", {"content/dsa/sum-of-two.md": exam.FILES["content/dsa/sum-of-two.md"]})
            cls.s = Session()
            cls.p = Page(cls.s)
            cls.p.sign_up("Ada", "ada-vision@example.com", "secret1")
            wait_question(cls.s, "sum-of-two", "dsa")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.s:
                cls.s.close()
            if cls.content:
                stop_content(cls.content)
            stop_fakes(cls.procs)
        finally:
            shutil.rmtree(cls.tmp, ignore_errors=True)

    # --- helpers -----------------------------------------------------------------------------------
    def probe(self):
        self.p.go("/e2e/vision", "Camera detection probe")
        # Where the machine has a graphics device the first start tries the GPU delegate, which a
        # software renderer takes many seconds to turn down on a loaded machine.
        self.p.wait_busy("document.querySelector('[data-testid=vision-probe]')?.textContent.startsWith('mediapipe')",
                         300, "the detector's choice")
        self.assertEqual(self.p.text("[data-testid=vision-probe]"), f"{BACKEND} hands=true objects=false")

    def detect(self, scenes):
        return self.s.execute_async(
            "const done = arguments[arguments.length - 1];"
            "window.__visionProbe.detectEach(arguments[0]).then(done, e => done({error: String(e)}));",
            scenes, timeout=240)

    def assertInside(self, box, area):
        left, top, right, bottom = area
        self.assertGreaterEqual(box["x"], left - 0.005, (box, area))
        self.assertGreaterEqual(box["y"], top - 0.005, (box, area))
        self.assertLessEqual(box["x"] + box["width"], right + 0.005, (box, area))
        self.assertLessEqual(box["y"] + box["height"], bottom + 0.005, (box, area))
        # a box of the face, not a speck somewhere in its region
        self.assertGreater(box["width"] * box["height"], 0.2 * (right - left) * (bottom - top), (box, area))

    # --- the detector on pictures --------------------------------------------------------------------
    def test_1_faces_are_counted_and_boxed_on_photographs(self):
        self.probe()
        side, wide = (1024, 512), (1280, 720)
        cases = [
            # (what, scene, the face regions in the scene, left to right)
            ("the astronaut", scene(512, 512, placed("astronaut.png", 0, 0)),
             [region("astronaut.png", (0, 0), 1, (512, 512))]),
            ("the cameraman", scene(512, 512, placed("camera.png", 0, 0)),
             [region("camera.png", (0, 0), 1, (512, 512))]),
            ("the coffee cup", scene(600, 400, placed("coffee.png", 0, 0)), []),
            ("the cat", scene(451, 300, placed("chelsea.png", 0, 0)), []),
            ("both heads side by side",
             scene(*side, placed("astronaut.png", 0, 0, 512, 512, ASTRONAUT_HEAD),
                   placed("camera.png", 512, 0, 512, 512, CAMERAMAN_HEAD)),
             [region("astronaut.png", (0, 0), 512 / 180, side, ASTRONAUT_HEAD[:2]),
              region("camera.png", (512, 0), 512 / 150, side, CAMERAMAN_HEAD[:2])]),
            ("both heads on a wide frame, the other way round",
             scene(1280, 720, placed("camera.png", 60, 200, 360, 360, CAMERAMAN_HEAD),
                   placed("astronaut.png", 860, 120, 400, 400, ASTRONAUT_HEAD)),
             [region("camera.png", (60, 200), 360 / 150, wide, CAMERAMAN_HEAD[:2]),
              region("astronaut.png", (860, 120), 400 / 180, wide, ASTRONAUT_HEAD[:2])]),
            ("a head a tenth of the frame wide is passed over", scene(*side, placed("astronaut.png", 256, 0)), []),
        ]
        found = self.detect([c[1] for c in cases])
        self.assertNotIn("error", found)
        for (what, _, regions), detection in zip(cases, found):
            with self.subTest(what):
                self.assertEqual(detection["quality"], 1)
                faces = sorted(detection["faces"], key=lambda f: f["box"]["x"])
                self.assertEqual(len(faces), len(regions), faces)
                for face, area in zip(faces, regions):
                    self.assertInside(face["box"], area)
                    self.assertIsNotNone(face["pose"])
        # the astronaut faces the camera; the cameraman looks aside, past the look-away limit of 0.55
        astronaut, cameraman = found[0]["faces"][0]["pose"], found[1]["faces"][0]["pose"]
        self.assertLess(abs(astronaut["yaw"]), 0.3, astronaut)
        self.assertLess(abs(astronaut["pitch"]), 0.6, astronaut)
        self.assertLess(abs(astronaut["roll"]), 0.2, astronaut)
        self.assertGreaterEqual(abs(cameraman["yaw"]), 0.55, cameraman)

    def test_2_small_face_crops_are_told_from_other_crops(self):
        self.probe()
        scenes = []
        for values in face_crops():
            src = "data:image/png;base64," + base64.b64encode(gray_png(25, 25, values)).decode()
            scenes.append(scene(320, 240, {"src": src, "x": 85, "y": 45, "width": 150, "height": 150}, frames=2))
        found = []
        for batch in range(0, len(scenes), 25):
            found += self.detect(scenes[batch:batch + 25])
        self.assertEqual(len(found), 200)
        with_face = [len(d["faces"]) > 0 for d in found]
        faces_found, others_found = sum(with_face[:100]), sum(with_face[100:])
        self.assertGreaterEqual(faces_found, 95, "faces found among the 100 face crops")
        self.assertLessEqual(others_found, 3, "faces found among the 100 other crops")

    def test_3_a_hand_is_found_beside_a_face(self):
        self.probe()
        size = (1024, 512)
        hand_area = (512 / 1024, 64 / 512, 1024 / 1024, 448 / 512)
        found = self.detect([
            scene(*size, placed("astronaut.png", 0, 0, 512, 512, ASTRONAUT_HEAD), placed("hand.jpg", 512, 64, 512, 384)),
            scene(512, 512, placed("astronaut.png", 0, 0)),
            scene(600, 400, placed("coffee.png", 0, 0)),
        ])
        self.assertNotIn("error", found)
        with_hand, face_alone, cup = found
        self.assertEqual(len(with_hand["faces"]), 1)
        self.assertInside(with_hand["faces"][0]["box"],
                          region("astronaut.png", (0, 0), 512 / 180, size, ASTRONAUT_HEAD[:2]))
        self.assertEqual(len(with_hand["hands"]), 1, with_hand["hands"])
        hand = with_hand["hands"][0]
        # the wrist lies past the photograph's left edge, and its landmarks with it: a little slack there
        box, left, top, right, bottom = hand["box"], *hand_area
        self.assertGreaterEqual(box["x"], left - 0.03)
        self.assertLessEqual(box["x"] + box["width"], right + 0.005)
        self.assertGreaterEqual(box["y"], top - 0.005)
        self.assertLessEqual(box["y"] + box["height"], bottom + 0.005)
        self.assertGreater(box["width"] * box["height"], 0.25 * (right - left) * (bottom - top))
        self.assertAlmostEqual(hand["center"]["x"], box["x"] + box["width"] / 2, places=6)
        self.assertEqual((face_alone["hands"], cup["hands"]), ([], []))

    # --- an exam whose camera shows pictures -----------------------------------------------------------
    def show(self, *pictures):
        self.s.execute_async("const done = arguments[arguments.length - 1];"
                             "window.__pictureCamera.show(arguments[0]).then(() => done(true));", list(pictures))

    def row(self, label):
        return self.p.js(f"return document.querySelector('[data-row={json.dumps(label)}]')?.textContent")

    def wait_row(self, label, value, timeout=20):
        self.p.wait(f"document.querySelector('[data-row={json.dumps(label)}]')?.textContent === {json.dumps(value)}",
                    timeout=timeout)

    def wait_event(self, attempt_id, kind, after=0, timeout=30):
        got = poll(lambda: self.events(attempt_id),
                   lambda events: any(e["type"] == kind and e["seq"] > after for e in events),
                   timeout=timeout, what=f"a {kind} event")
        return next(e for e in got if e["type"] == kind and e["seq"] > after)

    def last_seq(self, attempt_id):
        return max([e["seq"] for e in self.events(attempt_id)], default=0)

    def test_4_an_exam_camera_sees_faces_and_hands(self):
        p = self.p
        astronaut = placed("astronaut.png", 80, 0, 480, 480, (100, 0, 280, 280))
        two_heads = (placed("astronaut.png", 0, 80, 320, 320, ASTRONAUT_HEAD),
                     placed("camera.png", 320, 80, 320, 320, CAMERAMAN_HEAD))
        attempt_id = self.build("Vision Exam", [("DSA", None, "Sum of Two")], policy="company", camera=True)
        p.js(PICTURE_CAMERA)
        self.show(astronaut)
        # the route changes before the exam's gate is drawn, by seconds on a loaded machine
        p.wait("__e2e.byText('button', 'Allow camera')", timeout=60)
        p.click("button", "Allow camera")
        p.wait("[...document.querySelectorAll('button, span, div')].some(e => e.textContent.trim() === 'Granted')",
               timeout=20)
        # programs of this machine that the scan flags (other sessions' browsers, where the files share
        # the machine's processes) are acknowledged
        start = "__e2e.byText('button', 'Start assessment')"
        ack = f"[...document.querySelectorAll('label')].some(l => l.textContent.includes({json.dumps(ACK)}))"
        p.wait(f"{start} && (!{start}.disabled || {ack})", timeout=30)
        if not p.enabled("button", "Start assessment"):
            p.check(ACK)
        p.wait(f"{start} && !{start}.disabled", timeout=30)
        p.click("button", "Start assessment")
        p.wait_text("End OA", timeout=30)

        # one face: the header says "Camera", the panel names the detector and counts the face
        chip = "document.querySelector('[data-camera-status]')"
        p.wait_busy(f"{chip}?.dataset.cameraStatus === 'running' && {chip}.textContent === 'Camera'", 300,
                    "the camera monitoring")
        self.assertEqual(p.js(f"return {chip}.title"), "Camera monitoring: running")
        p.click("button", "Camera debug")
        self.wait_row("Faces now", "1", timeout=30)
        self.wait_row("Frames flowing", "yes")
        self.assertEqual([self.row(r) for r in ("Backend", "Object detection", "Hand detection", "Camera")],
                         [BACKEND, "OFF", "ON", "640×480"])
        self.s._request("POST", f"/session/{self.s.id}/window/rect", {"width": 1024, "height": 700})
        p.wait("innerWidth <= 1024 && innerHeight <= 700")
        p.wait("document.querySelector('[data-row=Status]')?.textContent === 'running'", timeout=10)
        p.shots("vision-exam-camera-1024x700")
        log = poll(lambda: app_log(self.s), lambda t: "[vision] hand detector ready" in t, what="the app's log")
        self.assertIn(f"[vision] backend={BACKEND} objectDetection=false camera=640x480", log)
        self.assertIn("[vision] object detector unavailable (device detection off):", log)
        self.assertNotIn("[vision] MediaPipe init failed:", log)

        # the face goes: "No face", then the chain has the loss; it comes back
        start = self.last_seq(attempt_id)
        self.show(placed("coffee.png", 0, 40, 640, 427))
        p.wait(f"{chip}.dataset.cameraStatus === 'noface' && {chip}.textContent === 'No face'", timeout=15)
        self.wait_row("Faces now", "0")
        lost = self.wait_event(attempt_id, "vision_face_lost", after=start)
        self.assertEqual(lost["detail"]["faceCount"], 0)
        self.show(astronaut)
        back = self.wait_event(attempt_id, "vision_face_returned", after=lost["seq"])
        self.assertEqual(back["detail"]["faceCount"], 1)
        self.assertGreater(back["detail"]["durationMs"], 0)

        # a second face: its event carries an evidence image, a JPEG 320 pixels wide
        self.show(*two_heads)
        self.wait_row("Faces now", "2", timeout=15)
        two = self.wait_event(attempt_id, "vision_multiple_faces", after=back["seq"])
        self.assertEqual(two["detail"]["faceCount"], 2)
        stored = poll(lambda: self.ok("integrity_list_evidence", {"attemptId": attempt_id}),
                      lambda got: any(e["seq"] == two["seq"] for e in got), what="the evidence list")
        self.assertTrue(any(e["sessionId"] == two["sessionId"] for e in stored))
        image = bytes(self.ok("integrity_get_evidence", {"sessionId": two["sessionId"], "seq": two["seq"]}))
        self.assertEqual(image[:3], b"\xff\xd8\xff")
        self.assertEqual(struct.unpack(">H", image[image.index(b"\xff\xc0") + 7:][:2])[0], 320)

        # the cameraman alone looks aside: looking away, sideways
        mark = self.last_seq(attempt_id)
        self.show(placed("camera.png", 80, 0, 480, 480, (130, 40, 200, 200)))
        away = self.wait_event(attempt_id, "vision_looking_away", after=mark)
        self.assertGreaterEqual(abs(away["detail"]["yaw"]), 0.55)
        self.wait_event(attempt_id, "vision_looking_sideways", after=mark)

        # a hand beside the face, then only the face: hands hidden
        self.show(two_heads[0], placed("hand.jpg", 320, 120, 320, 240))
        self.wait_row("Hands now", "1", timeout=15)
        mark = self.last_seq(attempt_id)
        self.show(astronaut)
        self.wait_row("Hands now", "0", timeout=15)
        self.wait_event(attempt_id, "vision_hands_hidden", after=mark, timeout=30)
        # the camera delivered every frame up to this event: a fault on the way would have stopped them,
        # and been chained before it
        kinds = {e["type"] for e in self.events(attempt_id)}
        self.assertNotIn("vision_camera_unavailable", kinds)
        self.assertNotIn("vision_camera_disconnected", kinds)


if __name__ == "__main__":
    unittest.main()
