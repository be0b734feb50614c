// The camera side of the webcam proctoring: opens the camera, samples it on a timer, feeds the
// analyser and reports its events (with an evidence image for the serious kinds when the policy asks
// for one), and handles a lost camera and a revoked permission. The browser is reached only through
// a `VisionEnvironment`, so the loop runs under a fake clock with scripted frames and detections.

import { VisionAnalyzer, type VisionEvent } from './analyzer'
import { chooseDetector, defaultCandidates, NULL_DETECTOR } from './detectors'
import { frameStats, greyFrame, type GreyFrame } from './frameStats'
import { analyzerSettings, samplingSettings, type SamplingSettings } from './settings'
import { createSurface, encodeJpeg, surfaceContext } from './surface'
import { eventConfidence } from './tracker'
import { NO_DETECTION, type Detection, type VisionDetector, type VisionLog } from './types'
import type { VisionDiagnostics, VisionStatus } from './useVisionMonitor'

export const EVIDENCE_KINDS: ReadonlySet<string> = new Set([
  'vision_multiple_faces',
  'vision_multiple_faces_sustained',
  'vision_phone_in_hand',
  'vision_phone_detected',
  'vision_screen_detected',
])
export const EVIDENCE_WIDTH = 320
export const EVIDENCE_QUALITY = 0.6
/** The native store refuses larger images. */
export const EVIDENCE_MAX_BYTES = 524_288
// A video that answers with frames has at least its current frame.
const HAVE_CURRENT_DATA = 2

export interface FrameLike {
  data: ArrayLike<number>
  width: number
  height: number
}

export interface CameraPermission {
  readonly state: string
  addEventListener(type: 'change', listener: () => void): void
  removeEventListener(type: 'change', listener: () => void): void
}

export interface VisionEnvironment {
  now(): number
  getUserMedia(constraints: MediaStreamConstraints): Promise<MediaStream>
  createVideo(): HTMLVideoElement
  /** A reader that draws the video at the given size and answers its RGBA pixels. */
  frameReader(width: number, height: number): (video: HTMLVideoElement) => FrameLike
  captureEvidence(video: HTMLVideoElement): Promise<Uint8Array>
  chooseDetector(): Promise<VisionDetector>
  cameraPermission(): Promise<CameraPermission | null>
  document: Pick<Document, 'visibilityState' | 'addEventListener' | 'removeEventListener'>
  log: VisionLog
}

export interface VisionState {
  status: VisionStatus
  backendName: string
  faceCapable: boolean
}

export interface VisionCallbacks {
  report(type: string, detail: Record<string, unknown>, confidence: number, evidence: Uint8Array | null): void
  onState(state: VisionState): void
}

function errorName(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name
  return typeof name === 'string' && name ? name : 'error'
}

/** The JPEG of the current video frame, 320 pixels wide. */
export async function captureVideoJpeg(video: HTMLVideoElement): Promise<Uint8Array> {
  const width = EVIDENCE_WIDTH
  const aspect = video.videoWidth > 0 && video.videoHeight > 0 ? video.videoHeight / video.videoWidth : 3 / 4
  const height = Math.max(1, Math.round(width * aspect))
  const surface = createSurface(width, height)
  surfaceContext(surface).drawImage(video, 0, 0, width, height)
  const bytes = await encodeJpeg(surface, EVIDENCE_QUALITY)
  if (bytes.length > EVIDENCE_MAX_BYTES) throw new Error(`image of ${bytes.length} bytes is over the evidence limit`)
  return bytes
}

export function idleDiagnostics(): VisionDiagnostics {
  return {
    detector: NULL_DETECTOR,
    objectDetection: false,
    handDetection: false,
    cameraWidth: 0,
    cameraHeight: 0,
    faces: 0,
    hands: 0,
    pose: null,
    objects: [],
    lastEvent: null,
    warmingUp: false,
    lastSampleAt: null,
  }
}

export function browserEnvironment(): VisionEnvironment {
  const log: VisionLog = { info: (...a) => console.info(...a), warn: (...a) => console.warn(...a) }
  return {
    now: () => Date.now(),
    getUserMedia: (constraints) => {
      if (!navigator.mediaDevices?.getUserMedia)
        return Promise.reject(new DOMException('no camera API', 'NotFoundError'))
      return navigator.mediaDevices.getUserMedia(constraints)
    },
    createVideo: () => document.createElement('video'),
    frameReader: (width, height) => {
      const surface = createSurface(width, height)
      const context = surfaceContext(surface)
      return (video) => {
        context.drawImage(video, 0, 0, width, height)
        return context.getImageData(0, 0, width, height)
      }
    },
    captureEvidence: captureVideoJpeg,
    chooseDetector: () => chooseDetector(defaultCandidates(log)),
    cameraPermission: async () => {
      try {
        return (await navigator.permissions?.query({ name: 'camera' as PermissionName })) ?? null
      } catch {
        return null
      }
    },
    document,
    log,
  }
}

export class VisionLoop {
  private readonly sampling: SamplingSettings
  private readonly analyzer: VisionAnalyzer
  private readonly env: VisionEnvironment
  private readonly callbacks: VisionCallbacks
  private state: VisionState = { status: 'off', backendName: NULL_DETECTOR, faceCapable: false }
  // Every start, stop and loss of the camera opens a new generation; late async work of an older one
  // finds out and lets go of what it holds.
  private generation = 0
  private running = false
  private reacquires = 0
  private timer: ReturnType<typeof setTimeout> | null = null
  private stream: MediaStream | null = null
  private video: HTMLVideoElement | null = null
  private detector: VisionDetector | null = null
  // Chosen once per start and kept while the camera comes and goes: the models load once per exam.
  private detectorChoice: Promise<VisionDetector> | null = null
  private readFrame: ((video: HTMLVideoElement) => FrameLike) | null = null
  private previousFrame: GreyFrame | null = null
  private warmupEnd = 0
  private unwatch: (() => void)[] = []
  private permission: { status: CameraPermission; listener: () => void } | null = null
  private diag: VisionDiagnostics = idleDiagnostics()

  constructor(vision: unknown, env: VisionEnvironment, callbacks: VisionCallbacks) {
    this.sampling = samplingSettings(vision)
    this.analyzer = new VisionAnalyzer(analyzerSettings(vision))
    this.env = env
    this.callbacks = callbacks
  }

  get status(): VisionStatus {
    return this.state.status
  }

  diagnostics(): VisionDiagnostics {
    return { ...this.diag, warmingUp: this.running && this.env.now() < this.warmupEnd }
  }

  start() {
    if (this.running) return
    this.running = true
    this.reacquires = 0
    void this.watchPermission()
    void this.open(false)
  }

  stop() {
    if (!this.running) return
    this.running = false
    this.release()
    void this.detectorChoice?.then((detector) => detector.close())
    this.detectorChoice = null
    this.cancelTimer()
    if (this.permission) this.permission.status.removeEventListener('change', this.permission.listener)
    this.permission = null
    this.setState({ status: 'off' })
  }

  private setState(change: Partial<VisionState>) {
    const next = { ...this.state, ...change }
    if (
      next.status === this.state.status &&
      next.backendName === this.state.backendName &&
      next.faceCapable === this.state.faceCapable
    ) {
      return
    }
    this.state = next
    this.callbacks.onState(next)
  }

  private cancelTimer() {
    if (this.timer !== null) clearTimeout(this.timer)
    this.timer = null
  }

  private schedule(delayMs: number, run: () => void) {
    this.cancelTimer()
    this.timer = setTimeout(() => {
      this.timer = null
      run()
    }, delayMs)
  }

  private reportCamera(type: string, detail: Record<string, unknown>) {
    this.diag.lastEvent = type
    this.callbacks.report(type, detail, eventConfidence(type, 1, 0, 1), null)
  }

  // Lets go of the stream and the video of the current generation (the detector stays until the stop).
  private release() {
    this.generation++
    for (const undo of this.unwatch) undo()
    this.unwatch = []
    for (const track of this.stream?.getTracks() ?? []) track.stop()
    this.stream = null
    if (this.video) this.video.srcObject = null
    this.video = null
    this.detector = null
    this.previousFrame = null
  }

  private async watchPermission() {
    const status = await this.env.cameraPermission()
    if (!status || !this.running) return
    const listener = () => {
      if (status.state !== 'denied' || !this.running || this.state.status === 'unavailable') return
      this.reportCamera('vision_camera_permission_revoked', {})
      this.release()
      this.cancelTimer()
      this.setState({ status: 'unavailable' })
    }
    status.addEventListener('change', listener)
    this.permission = { status, listener }
  }

  private async open(retry: boolean) {
    const generation = ++this.generation
    this.setState({ status: 'starting' })
    const { camera } = this.sampling
    let stream: MediaStream
    try {
      stream = await this.env.getUserMedia({
        video: { width: { ideal: camera.width }, height: { ideal: camera.height }, frameRate: { ideal: camera.fps } },
        audio: false,
      })
    } catch (error) {
      if (generation !== this.generation) return
      const name = errorName(error)
      if (name === 'NotAllowedError' || name === 'SecurityError') {
        this.reportCamera('vision_camera_permission_revoked', { reason: name })
      } else if (retry && this.reacquires < this.sampling.maxReacquire) {
        // The device may still be coming back: keep trying while retries are left.
        this.env.log.warn('[vision] camera restart failed:', error)
        this.setState({ status: 'disconnected' })
        this.scheduleReacquire()
        return
      } else {
        this.reportCamera('vision_camera_unavailable', { reason: name })
      }
      this.setState({ status: 'unavailable' })
      return
    }
    if (generation !== this.generation) {
      for (const track of stream.getTracks()) track.stop()
      return
    }
    this.stream = stream
    const video = this.env.createVideo()
    video.muted = true
    video.playsInline = true
    video.setAttribute('playsinline', '')
    video.srcObject = stream
    this.video = video
    void Promise.resolve()
      .then(() => video.play())
      .catch((error) => this.env.log.warn('[vision] camera video did not play:', error))
    const { downscale } = this.sampling
    this.readFrame = this.env.frameReader(downscale.width, downscale.height)

    const track = stream.getVideoTracks()[0]
    if (track) {
      const onEnded = () => this.disconnected(generation)
      track.addEventListener('ended', onEnded)
      this.unwatch.push(() => track.removeEventListener('ended', onEnded))
    }
    const onVisibility = () => {
      if (this.env.document.visibilityState === 'visible' && track?.readyState === 'ended')
        this.disconnected(generation)
    }
    this.env.document.addEventListener('visibilitychange', onVisibility)
    this.unwatch.push(() => this.env.document.removeEventListener('visibilitychange', onVisibility))

    this.detectorChoice ??= this.env.chooseDetector()
    const detector = await this.detectorChoice
    if (generation !== this.generation) return
    this.detector = detector
    const settings = track?.getSettings?.() ?? {}
    const width = settings.width ?? video.videoWidth ?? 0
    const height = settings.height ?? video.videoHeight ?? 0
    this.diag = {
      ...this.diag,
      detector: detector.name,
      objectDetection: detector.objectDetection,
      handDetection: detector.handDetection,
      cameraWidth: width,
      cameraHeight: height,
    }
    this.env.log.info(
      `[vision] backend=${detector.name} objectDetection=${detector.objectDetection} camera=${width}x${height}`,
    )
    if (detector.name === NULL_DETECTOR) {
      this.env.log.warn('[vision] no face-detection backend available — camera-health monitoring only.')
    }
    this.warmupEnd = this.env.now() + this.sampling.warmupMs
    this.setState({ status: 'running', backendName: detector.name, faceCapable: detector.faceCapable })
    this.schedule(this.sampling.fastSampleMs, () => void this.tick(generation))
  }

  private disconnected(generation: number) {
    if (generation !== this.generation || !this.running) return
    this.reportCamera('vision_camera_disconnected', {})
    this.release()
    this.cancelTimer()
    this.setState({ status: 'disconnected' })
    if (this.reacquires < this.sampling.maxReacquire) this.scheduleReacquire()
  }

  private scheduleReacquire() {
    this.reacquires++
    this.schedule(this.sampling.reacquireMs, () => void this.open(true))
  }

  private async tick(generation: number) {
    let delay = this.sampling.sampleMs
    try {
      const video = this.video
      const detector = this.detector
      if (video && detector && this.readFrame && video.readyState >= HAVE_CURRENT_DATA) {
        const now = this.env.now()
        const raw = this.readFrame(video)
        const frame = greyFrame(raw.data, raw.width, raw.height)
        const stats = frameStats(frame, this.previousFrame)
        this.previousFrame = frame
        let detection: Detection
        try {
          detection = await detector.detect(video, now)
        } catch {
          detection = NO_DETECTION
        }
        if (generation !== this.generation) return
        this.diag = {
          ...this.diag,
          faces: detection.faces.length,
          hands: detection.hands.length,
          pose: detection.faces.length === 1 ? detection.faces[0].pose : null,
          objects: detection.objects,
          lastSampleAt: now,
        }
        const events = this.analyzer.observe({ now, stats, detection })
        if (now >= this.warmupEnd) {
          for (const event of events) {
            await this.emit(event, video)
            if (generation !== this.generation) return
          }
        }
        const ran = detection.quality > 0
        if (events.length > 0 || (ran && detection.faces.length !== 1)) delay = this.sampling.fastSampleMs
        this.setState({ status: ran && detection.faces.length === 0 ? 'noface' : 'running' })
      }
    } catch (error) {
      this.env.log.warn('[vision] tick failed:', error)
    }
    if (generation === this.generation) this.schedule(delay, () => void this.tick(generation))
  }

  private async emit(event: VisionEvent, video: HTMLVideoElement) {
    let evidence: Uint8Array | null = null
    if (this.sampling.captureEvidence && EVIDENCE_KINDS.has(event.type)) {
      try {
        evidence = await this.env.captureEvidence(video)
      } catch (error) {
        this.env.log.warn('[vision] evidence capture failed:', error)
      }
    }
    this.diag.lastEvent = event.type
    this.callbacks.report(event.type, event.detail, event.confidence, evidence)
  }
}
