// Face, hand and object detection with MediaPipe Tasks Vision. The runtime and the models are the
// application's own assets (the face and hand bundles are assembled at build time, modelBundles.ts;
// no object model ships, so device detection stays off); the library's code is a chunk of its own,
// loaded only when an exam with webcam proctoring starts.

import type { FaceLandmarker, HandLandmarker, ObjectDetector } from '@mediapipe/tasks-vision'
import { FACE_MESH_POINTS } from './modelBundles'
import { classify, handRegion, markHeldPhones, mergeObjects, TILES, type RawDetection } from './objects'
import { boxOfPoints, poseFromMatrix } from './pose'
import { createSurface, surfaceContext, type Surface } from './surface'
import {
  boxCenter,
  type Box,
  type DetectedFace,
  type DetectedHand,
  type DetectedObject,
  type Detection,
  type DetectorCandidate,
  type VisionDetector,
  type VisionLog,
} from './types'

export const MEDIAPIPE_DETECTOR = 'mediapipe-facelandmarker'
export const VISION_WASM_PATH = '/mediapipe/wasm'
export const FACE_MODEL = '/mediapipe/models/face_landmarker.task'
export const HAND_MODEL = '/mediapipe/models/hand_landmarker.task'
export const OBJECT_MODEL = '/mediapipe/models/efficientdet_lite2.tflite'

const AUX_INTERVAL_MS = 800
const REGION_CACHE_MS = 2000
const HAND_REGIONS = 2
// Video-mode tasks refuse a timestamp that is not above the previous one.
const TIMESTAMP_STEP_MS = 0.001

type Delegate = 'GPU' | 'CPU'

// The library draws every frame into a WebGL context of its own canvas, whichever delegate runs the
// models. Left to itself it takes an off-screen canvas, which has no WebGL in this web engine, so
// each task gets a canvas element.
function taskCanvas(): HTMLCanvasElement {
  return document.createElement('canvas')
}

// One blank frame through a new task: an engine that cannot hand frames to the library fails here,
// at start, rather than on every sample. Later samples carry clock times, far above this one.
function probe(task: { detectForVideo(frame: HTMLCanvasElement, timestamp: number): unknown }) {
  const frame = document.createElement('canvas')
  frame.width = 64
  frame.height = 64
  task.detectForVideo(frame, 1)
}

// A GPU delegate whose first frame takes longer than this runs on a software renderer (the engine
// then draws WebGL on the processor), where every frame costs several times what the CPU delegate
// takes and stalls the exam page; such a GPU counts as failed.
export const GPU_FIRST_FRAME_BUDGET_MS = 2000

interface Task {
  detectForVideo(frame: HTMLCanvasElement, timestamp: number): unknown
  close(): void
}

function probed<T extends Task>(task: T): T {
  try {
    probe(task)
    return task
  } catch (error) {
    task.close()
    throw error
  }
}

/** The task on the GPU when `tryGpu` and it serves its first frame in time, else on the CPU. */
async function createTask<T extends Task>(
  create: (delegate: Delegate) => Promise<T>,
  tryGpu: boolean,
  onGpuFailure: (error: unknown) => void,
): Promise<{ task: T; onGpu: boolean }> {
  if (tryGpu) {
    try {
      const task = await create('GPU')
      const started = performance.now()
      probed(task)
      const took = Math.round(performance.now() - started)
      if (took <= GPU_FIRST_FRAME_BUDGET_MS) return { task, onGpu: true }
      task.close()
      throw new Error(`its first frame took ${took} ms, a software renderer`)
    } catch (error) {
      onGpuFailure(error)
    }
  }
  return { task: probed(await create('CPU')), onGpu: false }
}

// The program says so when this machine has no graphics device: WebGL is then drawn on the processor,
// and a GPU delegate's first frame would hold the page for many seconds before it failed the budget.
function softwareWebgl(): boolean {
  return (window as { __quarnSoftwareWebgl?: boolean }).__quarnSoftwareWebgl === true
}

async function initMediaPipe(log: VisionLog): Promise<VisionDetector> {
  const head = await fetch(FACE_MODEL, { method: 'HEAD' })
  if (!head.ok) throw new Error(`${FACE_MODEL} answered ${head.status}`)
  const vision = await import('@mediapipe/tasks-vision')
  const fileset = await vision.FilesetResolver.forVisionTasks(VISION_WASM_PATH)
  const { task: face, onGpu } = await createTask(
    (delegate) =>
      vision.FaceLandmarker.createFromOptions(fileset, {
        baseOptions: { modelAssetPath: FACE_MODEL, delegate },
        runningMode: 'VIDEO',
        numFaces: 4,
        outputFacialTransformationMatrixes: true,
        outputFaceBlendshapes: false,
        canvas: taskCanvas(),
      }),
    !softwareWebgl(),
    (error) => log.warn('[vision] MediaPipe GPU delegate failed, using CPU:', error),
  )
  if (!onGpu && softwareWebgl()) log.info('[vision] no graphics device here: the landmarkers run on the CPU')
  let objects: ObjectDetector | null = null
  try {
    objects = await vision.ObjectDetector.createFromOptions(fileset, {
      baseOptions: { modelAssetPath: OBJECT_MODEL, delegate: 'CPU' },
      runningMode: 'IMAGE',
      scoreThreshold: 0.15,
      maxResults: 10,
      canvas: taskCanvas(),
    })
    log.info('[vision] object detector ready (CPU)')
  } catch (error) {
    log.warn('[vision] object detector unavailable (device detection off):', error)
  }
  let hands: HandLandmarker | null = null
  try {
    // A GPU that failed the face landmarker is not tried again.
    const made = await createTask(
      (delegate) =>
        vision.HandLandmarker.createFromOptions(fileset, {
          baseOptions: { modelAssetPath: HAND_MODEL, delegate },
          runningMode: 'VIDEO',
          numHands: 2,
          minHandDetectionConfidence: 0.4,
          canvas: taskCanvas(),
        }),
      onGpu,
      () => {},
    )
    hands = made.task
    log.info('[vision] hand detector ready')
  } catch (error) {
    log.warn('[vision] hand detector unavailable (phone-in-hand fusion off):', error)
  }
  return new MediaPipeDetector(face, objects, hands, log)
}

export function mediaPipeCandidate(log: VisionLog): DetectorCandidate {
  return {
    name: MEDIAPIPE_DETECTOR,
    available: () => typeof fetch === 'function',
    init: async () => {
      try {
        return await initMediaPipe(log)
      } catch (error) {
        log.warn('[vision] MediaPipe init failed:', error)
        throw error
      }
    },
  }
}

interface PixelBox {
  originX: number
  originY: number
  width: number
  height: number
}

function rawDetections(
  result: { detections: { categories: { categoryName: string; score: number }[]; boundingBox?: PixelBox }[] },
  offsetX: number,
  offsetY: number,
  frameWidth: number,
  frameHeight: number,
): RawDetection[] {
  const out: RawDetection[] = []
  for (const d of result.detections) {
    const b = d.boundingBox
    if (!b) continue
    out.push({
      categories: [...d.categories]
        .sort((x, y) => y.score - x.score)
        .map((c) => ({ name: c.categoryName, score: c.score })),
      box: {
        x: (offsetX + b.originX) / frameWidth,
        y: (offsetY + b.originY) / frameHeight,
        width: b.width / frameWidth,
        height: b.height / frameHeight,
      },
      pixelWidth: b.width,
      pixelHeight: b.height,
    })
  }
  return out
}

export class MediaPipeDetector implements VisionDetector {
  readonly name = MEDIAPIPE_DETECTOR
  readonly faceCapable = true
  readonly objectDetection: boolean
  readonly handDetection: boolean
  private lastTimestamp = -Infinity
  private lastAuxAt = -Infinity
  private hands: DetectedHand[] = []
  private objects: DetectedObject[] = []
  private readonly regionCache = new Map<string, { at: number; raw: RawDetection[] }>()
  private tileCursor = 0
  private handCursor = 0
  private regionFailureLogged = false
  private crop: Surface | null = null
  private readonly face: FaceLandmarker
  private readonly objectTask: ObjectDetector | null
  private readonly handTask: HandLandmarker | null
  private readonly log: VisionLog

  constructor(face: FaceLandmarker, objects: ObjectDetector | null, hands: HandLandmarker | null, log: VisionLog) {
    this.face = face
    this.objectTask = objects
    this.handTask = hands
    this.log = log
    this.objectDetection = objects !== null
    this.handDetection = hands !== null
  }

  private stamp(now: number): number {
    this.lastTimestamp = Math.max(now, this.lastTimestamp + TIMESTAMP_STEP_MS)
    return this.lastTimestamp
  }

  async detect(video: HTMLVideoElement, now: number): Promise<Detection> {
    const result = this.face.detectForVideo(video, this.stamp(now))
    const faces: DetectedFace[] = []
    result.faceLandmarks.forEach((landmarks, i) => {
      // The face spans its mesh; the bundled model gives no iris points after it.
      const box = boxOfPoints(landmarks.slice(0, FACE_MESH_POINTS))
      if (!box) return
      const matrix = result.facialTransformationMatrixes?.[i]?.data
      faces.push({ box, score: 1, pose: matrix ? poseFromMatrix(matrix) : null })
    })
    if ((this.handTask || this.objectTask) && now - this.lastAuxAt >= AUX_INTERVAL_MS) {
      this.lastAuxAt = now
      this.detectHandsAndObjects(video, now)
    }
    return { faces, objects: this.objects, hands: this.hands, quality: 1 }
  }

  private detectHandsAndObjects(video: HTMLVideoElement, now: number) {
    if (this.handTask) {
      const { landmarks } = this.handTask.detectForVideo(video, this.stamp(now))
      this.hands = landmarks.flatMap((points) => {
        const box = boxOfPoints(points)
        return box ? [{ box, center: boxCenter(box) }] : []
      })
    }
    const width = video.videoWidth
    const height = video.videoHeight
    if (!this.objectTask || width <= 0 || height <= 0) return
    let pool = rawDetections(this.objectTask.detect(video), 0, 0, width, height)
    const region = this.nextRegion()
    try {
      this.regionCache.set(region.key, { at: now, raw: this.detectRegion(video, region.box, width, height) })
      for (const cached of this.regionCache.values())
        if (now - cached.at < REGION_CACHE_MS) pool = pool.concat(cached.raw)
    } catch (error) {
      if (!this.regionFailureLogged) this.log.warn('[vision] region detection failed, using the full frame:', error)
      this.regionFailureLogged = true
    }
    this.objects = markHeldPhones(mergeObjects(classify(pool)), this.hands)
  }

  // One region per cycle: round the first two hands when hands are visible, else round the tiles.
  private nextRegion(): { key: string; box: Box } {
    if (this.hands.length > 0) {
      const index = this.handCursor++ % Math.min(HAND_REGIONS, this.hands.length)
      return { key: `hand${index}`, box: handRegion(this.hands[index]) }
    }
    const index = this.tileCursor++ % TILES.length
    return { key: `tile${index}`, box: TILES[index] }
  }

  private detectRegion(video: HTMLVideoElement, box: Box, width: number, height: number): RawDetection[] {
    const x = Math.round(box.x * width)
    const y = Math.round(box.y * height)
    const w = Math.max(1, Math.round(box.width * width))
    const h = Math.max(1, Math.round(box.height * height))
    if (!this.crop || this.crop.width !== w || this.crop.height !== h) this.crop = createSurface(w, h)
    surfaceContext(this.crop).drawImage(video, x, y, w, h, 0, 0, w, h)
    return rawDetections(this.objectTask!.detect(this.crop), x, y, width, height)
  }

  close() {
    this.face.close()
    this.objectTask?.close()
    this.handTask?.close()
  }
}
