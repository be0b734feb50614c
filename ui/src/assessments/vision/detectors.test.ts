// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

import { chooseDetector, defaultCandidates } from './detectors'
import { fakeEnvironment } from './fakeCamera'
import { VisionLoop, type VisionState } from './visionLoop'

const mp = vi.hoisted(() => ({
  forVisionTasks: vi.fn(async (path: string) => ({ path })),
  face: vi.fn(),
  objects: vi.fn(),
  hands: vi.fn(),
}))
vi.mock('@mediapipe/tasks-vision', () => ({
  FilesetResolver: { forVisionTasks: mp.forVisionTasks },
  FaceLandmarker: { createFromOptions: mp.face },
  ObjectDetector: { createFromOptions: mp.objects },
  HandLandmarker: { createFromOptions: mp.hands },
}))

const notAModel = () => Promise.reject(new Error('Unable to parse the model: not a flatbuffer'))
const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
const video = { videoWidth: 1000, videoHeight: 500 } as HTMLVideoElement
const log = { info: vi.fn(), warn: vi.fn() }
const lines = () => [...log.info.mock.calls, ...log.warn.mock.calls].map(([first]) => first)

function tasks() {
  const face = {
    detectForVideo: vi.fn(() => ({
      faceLandmarks: [
        [
          { x: 0.4, y: 0.3 },
          { x: 0.6, y: 0.6 },
        ],
      ],
      facialTransformationMatrixes: [{ rows: 4, columns: 4, data: IDENTITY }],
    })),
    close: vi.fn(),
  }
  const hands = {
    detectForVideo: vi.fn(() => ({
      landmarks: [
        [
          { x: 0.5, y: 0.5 },
          { x: 0.56, y: 0.6 },
        ],
      ],
    })),
    close: vi.fn(),
  }
  const phone = (originX: number, originY: number) => ({
    categories: [{ categoryName: 'cell phone', score: 0.7, index: 77, displayName: '' }],
    boundingBox: { originX, originY, width: 40, height: 80, angle: 0 },
  })
  // The full frame sees nothing; the crop around the hand finds the phone.
  const objects = {
    detect: vi.fn((image: unknown) => ({ detections: image === video ? [] : [phone(10, 10)] })),
    close: vi.fn(),
  }
  return { face, hands, objects }
}

let fetchMock: ReturnType<typeof vi.fn>
beforeEach(() => {
  fetchMock = vi.fn(async () => ({ ok: true, status: 200 }))
  vi.stubGlobal('fetch', fetchMock)
  for (const fn of [mp.forVisionTasks, mp.face, mp.objects, mp.hands, log.info, log.warn]) fn.mockClear()
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('choosing a detector', () => {
  it('falls back to health-only monitoring when the face model does not load', async () => {
    mp.face.mockImplementation(notAModel)
    vi.useFakeTimers()
    const fake = fakeEnvironment()
    const states: VisionState[] = []
    const env = { ...fake.env, log, chooseDetector: () => chooseDetector(defaultCandidates(log)) }
    const loop = new VisionLoop({ enabled: true }, env, { report: () => {}, onState: (s) => states.push(s) })
    loop.start()
    await vi.advanceTimersByTimeAsync(0)
    loop.stop()
    vi.useRealTimers()

    expect(fetchMock).toHaveBeenCalledWith('/mediapipe/models/face_landmarker.task', { method: 'HEAD' })
    expect(mp.forVisionTasks).toHaveBeenCalledWith('/mediapipe/wasm')
    expect(mp.face.mock.calls.map(([, options]) => options)).toEqual([
      {
        baseOptions: { modelAssetPath: '/mediapipe/models/face_landmarker.task', delegate: 'GPU' },
        runningMode: 'VIDEO',
        numFaces: 4,
        outputFacialTransformationMatrixes: true,
        outputFaceBlendshapes: false,
        canvas: expect.any(HTMLCanvasElement),
      },
      expect.objectContaining({ baseOptions: expect.objectContaining({ delegate: 'CPU' }) }),
    ])
    expect(lines()).toEqual([
      '[vision] backend=none objectDetection=false camera=1280x720',
      '[vision] MediaPipe GPU delegate failed, using CPU:',
      '[vision] MediaPipe init failed:',
      '[vision] no face-detection backend available — camera-health monitoring only.',
    ])
    expect(states).toContainEqual({ status: 'running', backendName: 'none', faceCapable: false })
  })

  it('does not load the runtime when the face model is missing', async () => {
    fetchMock.mockResolvedValue({ ok: false, status: 404 })
    const detector = await chooseDetector(defaultCandidates(log))
    expect(detector.name).toBe('none')
    expect(mp.forVisionTasks).not.toHaveBeenCalled()
    expect(lines()).toEqual(['[vision] MediaPipe init failed:'])
  })

  it('uses the platform face detector when MediaPipe is out', async () => {
    mp.face.mockImplementation(notAModel)
    const made: unknown[] = []
    vi.stubGlobal(
      'FaceDetector',
      class {
        constructor(options: unknown) {
          made.push(options)
        }
        detect = async () => [
          {
            boundingBox: { x: 400, y: 100, width: 200, height: 200 },
            landmarks: [
              { type: 'eye', locations: [{ x: 450, y: 150 }] },
              { type: 'eye', locations: [{ x: 550, y: 150 }] },
              { type: 'nose', locations: [{ x: 520, y: 200 }] },
            ],
          },
        ]
      },
    )
    const detector = await chooseDetector(defaultCandidates(log))
    expect(detector).toMatchObject({ name: 'native-face-detector', faceCapable: true, objectDetection: false })
    expect(made).toEqual([{ maxDetectedFaces: 5, fastMode: true }])
    const { faces, quality } = await detector.detect(video, 0)
    expect(quality).toBe(1)
    expect(faces[0].box).toEqual({ x: 0.4, y: 0.2, width: 0.2, height: 0.4 })
    expect(faces[0].pose!.yaw).toBeCloseTo(0.2, 9)
    expect(faces[0].pose!.pitch).toBeCloseTo(0, 9)
  })

  it('never starts the script library, and ends with the null detector', async () => {
    mp.face.mockImplementation(notAModel)
    vi.stubGlobal('cv', {})
    const detector = await chooseDetector(defaultCandidates(log))
    expect(detector.name).toBe('none')
    expect(await detector.detect(video, 0)).toEqual({ faces: [], objects: [], hands: [], quality: 0 })
  })
})

describe('MediaPipe detector', () => {
  async function ready(t = tasks()) {
    mp.face.mockResolvedValue(t.face)
    mp.objects.mockResolvedValue(t.objects)
    mp.hands.mockResolvedValue(t.hands)
    const detector = await chooseDetector(defaultCandidates(log))
    return { detector, ...t }
  }

  it('sets up the object and hand tasks, and goes on without them when they fail', async () => {
    const { detector } = await ready()
    expect(detector).toMatchObject({ name: 'mediapipe-facelandmarker', objectDetection: true, handDetection: true })
    expect(mp.objects.mock.calls[0][1]).toEqual({
      baseOptions: { modelAssetPath: '/mediapipe/models/efficientdet_lite2.tflite', delegate: 'CPU' },
      runningMode: 'IMAGE',
      scoreThreshold: 0.15,
      maxResults: 10,
      canvas: expect.any(HTMLCanvasElement),
    })
    expect(mp.hands.mock.calls[0][1]).toEqual({
      baseOptions: { modelAssetPath: '/mediapipe/models/hand_landmarker.task', delegate: 'GPU' },
      runningMode: 'VIDEO',
      numHands: 2,
      minHandDetectionConfidence: 0.4,
      canvas: expect.any(HTMLCanvasElement),
    })
    // each task gets a canvas of its own for the library's drawing context
    const canvases = [mp.face, mp.objects, mp.hands].map((create) => create.mock.calls[0][1].canvas)
    expect(new Set(canvases).size).toBe(3)
    expect(lines()).toEqual(['[vision] object detector ready (CPU)', '[vision] hand detector ready'])

    log.info.mockClear()
    mp.objects.mockImplementation(notAModel)
    mp.hands.mockImplementation(notAModel)
    const bare = await chooseDetector(defaultCandidates(log))
    expect(bare).toMatchObject({ name: 'mediapipe-facelandmarker', objectDetection: false, handDetection: false })
    expect(lines()).toEqual([
      '[vision] object detector unavailable (device detection off):',
      '[vision] hand detector unavailable (phone-in-hand fusion off):',
    ])
  })

  it('finds faces with their pose every sample, with strictly increasing timestamps', async () => {
    const { detector, face } = await ready()
    const first = await detector.detect(video, 1000)
    await detector.detect(video, 1000)
    expect(first.faces).toHaveLength(1)
    expect(first.faces[0].box.x).toBeCloseTo(0.4, 9)
    expect(first.faces[0].box.height).toBeCloseTo(0.3, 9)
    expect(first.faces[0].pose).toEqual({ yaw: expect.closeTo(0), pitch: expect.closeTo(0), roll: expect.closeTo(0) })
    // a blank frame went through at the start; the samples follow with their own times
    const [probe, t1, t2] = face.detectForVideo.mock.calls.map((call) => (call as unknown[])[1] as number)
    expect(probe).toBeLessThan(t1)
    expect(t1).toBe(1000)
    expect(t2).toBeGreaterThan(t1)
  })

  it('looks for hands and objects at most every 800 ms, around the hand, and marks the phone held', async () => {
    const drawImage = vi.fn()
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage } as never)
    const { detector, hands, objects } = await ready()
    const result = await detector.detect(video, 1000)
    // the hand spans 0.5..0.56 × 0.5..0.6: a 0.22 square around its centre, in pixels of 1000 × 500
    expect(drawImage).toHaveBeenCalledWith(video, 420, 220, 220, 110, 0, 0, 220, 110)
    expect(result.hands).toHaveLength(1)
    expect(result.objects).toEqual([
      { cls: 'phone', score: 0.7, box: { x: 0.43, y: 0.46, width: 0.04, height: 0.16 }, inHand: true },
    ])
    await detector.detect(video, 1500)
    expect(hands.detectForVideo).toHaveBeenCalledTimes(2) // the start's blank frame, one sample
    expect(objects.detect).toHaveBeenCalledTimes(2)
    // the hand leaves: later cycles search the tiles, and the hand region's finding is kept for 2 s
    hands.detectForVideo.mockImplementation(() => ({ landmarks: [] }))
    objects.detect.mockImplementation(() => ({ detections: [] }))
    expect((await detector.detect(video, 1800)).objects).toHaveLength(1)
    expect((await detector.detect(video, 3200)).objects).toEqual([])
  })

  it('boxes a face by its mesh, leaving out the padded points the bundled model ends with', async () => {
    const t = tasks()
    const mesh = Array.from({ length: 468 }, (_, i) => ({ x: 0.3 + (i % 2) * 0.2, y: 0.2 + (i % 3) * 0.15 }))
    const padding = Array.from({ length: 10 }, () => ({ x: 0, y: 0 }))
    t.face.detectForVideo.mockImplementation(() => ({
      faceLandmarks: [[...mesh, ...padding]],
      facialTransformationMatrixes: [{ rows: 4, columns: 4, data: IDENTITY }],
    }))
    const { detector } = await ready(t)
    const [face] = (await detector.detect(video, 1000)).faces
    expect(face.box.x).toBeCloseTo(0.3, 9)
    expect(face.box.y).toBeCloseTo(0.2, 9)
    expect(face.box.width).toBeCloseTo(0.2, 9)
    expect(face.box.height).toBeCloseTo(0.3, 9)
  })

  it.each([
    ['the face task', 'face'],
    ['the hand task', 'hands'],
  ] as const)('finds out at the start when %s cannot take frames', async (_, which) => {
    const t = tasks()
    t[which].detectForVideo.mockImplementation(() => {
      throw new TypeError("undefined is not an object (evaluating 'GLctx.activeTexture')")
    })
    const detector = await ready(t).then((r) => r.detector)
    expect(t[which].close).toHaveBeenCalled()
    if (which === 'face') {
      expect(detector.name).toBe('none')
      expect(lines()).toContain('[vision] MediaPipe init failed:')
    } else {
      expect(detector).toMatchObject({ name: 'mediapipe-facelandmarker', handDetection: false })
      expect(lines()).toContain('[vision] hand detector unavailable (phone-in-hand fusion off):')
    }
  })

  it.each([
    ['a GPU that serves its first frame in 0.3 s keeps both landmarkers', 300, ['GPU'], ['GPU']],
    ['a GPU taking 8 s (a software renderer) gives way to the CPU, for the hands too', 8000, ['GPU', 'CPU'], ['CPU']],
  ])('%s', async (_, firstFrameMs, faceDelegates, handDelegates) => {
    let clock = 0
    vi.spyOn(performance, 'now').mockImplementation(() => clock)
    const t = tasks()
    const sample = t.face.detectForVideo.getMockImplementation()!
    t.face.detectForVideo.mockImplementationOnce(() => {
      clock += firstFrameMs
      return sample()
    })
    const { detector } = await ready(t)
    const delegates = (create: typeof mp.face) => create.mock.calls.map(([, o]) => o.baseOptions.delegate)
    expect(delegates(mp.face)).toEqual(faceDelegates)
    expect(delegates(mp.hands)).toEqual(handDelegates)
    expect(detector).toMatchObject({ name: 'mediapipe-facelandmarker', handDetection: true })
    const gpuLine = log.warn.mock.calls.find(([line]) => line === '[vision] MediaPipe GPU delegate failed, using CPU:')
    if (firstFrameMs > 2000) {
      expect(String(gpuLine?.[1])).toContain('its first frame took 8000 ms')
      expect(t.face.close).toHaveBeenCalledTimes(1) // the GPU one
    } else {
      expect(gpuLine).toBeUndefined()
    }
  })

  it('goes straight to the CPU when the program says this machine has no graphics device', async () => {
    Object.defineProperty(window, '__quarnSoftwareWebgl', { value: true, configurable: true })
    try {
      const { detector } = await ready()
      const delegates = (create: typeof mp.face) => create.mock.calls.map(([, o]) => o.baseOptions.delegate)
      expect(delegates(mp.face)).toEqual(['CPU'])
      expect(delegates(mp.hands)).toEqual(['CPU'])
      expect(detector).toMatchObject({ name: 'mediapipe-facelandmarker', handDetection: true })
      expect(lines()).toContain('[vision] no graphics device here: the landmarkers run on the CPU')
      expect(lines()).not.toContain('[vision] MediaPipe GPU delegate failed, using CPU:')
    } finally {
      delete (window as { __quarnSoftwareWebgl?: boolean }).__quarnSoftwareWebgl
    }
  })

  it('falls back to the full frame when a region cannot be searched, saying so once', async () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null)
    const { detector, objects } = await ready()
    await detector.detect(video, 1000)
    await detector.detect(video, 2000)
    expect(objects.detect.mock.calls.map(([image]) => image)).toEqual([video, video])
    expect(log.warn.mock.calls.filter(([line]) => String(line).includes('region'))).toHaveLength(1)
  })

  it('releases its tasks', async () => {
    const { detector, face, hands, objects } = await ready()
    detector.close()
    for (const task of [face, hands, objects]) expect(task.close).toHaveBeenCalled()
  })
})
