// Test stand-ins for the camera side: a stream whose track can end, a video that always has a frame,
// scripted frames and detections, a camera permission whose state can change. Used by tests only.

import { vi } from 'vitest'
import type { CameraPermission, FrameLike, VisionEnvironment } from './visionLoop'
import type { Detection, VisionDetector } from './types'

export class FakeTrack extends EventTarget {
  readyState: 'live' | 'ended' = 'live'
  stop = vi.fn(() => {
    this.readyState = 'ended'
  })
  getSettings = () => ({ width: 1280, height: 720 })
  /** The device went away. */
  end() {
    this.readyState = 'ended'
    this.dispatchEvent(new Event('ended'))
  }
}

export function fakeStream() {
  const track = new FakeTrack()
  const stream = { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream
  return { track, stream }
}

export class FakePermission extends EventTarget implements CameraPermission {
  state = 'granted'
  change(state: string) {
    this.state = state
    this.dispatchEvent(new Event('change'))
  }
}

const SIZE = 8
/** A textured frame that changes from one sample to the next: healthy. */
export function livelyFrames(): () => FrameLike {
  let phase = 0
  return () => {
    phase ^= 1
    const data = new Uint8ClampedArray(SIZE * SIZE * 4)
    for (let p = 0; p < SIZE * SIZE; p++) {
      const v = ((p + Math.floor(p / SIZE) + phase) % 2) * 200 + 20
      data.set([v, v, v, 255], p * 4)
    }
    return { data, width: SIZE, height: SIZE }
  }
}

/** The same flat grey frame every time: covered, blurred and frozen. */
export function flatFrames(value = 128): () => FrameLike {
  const data = new Uint8ClampedArray(SIZE * SIZE * 4).fill(value)
  return () => ({ data, width: SIZE, height: SIZE })
}

export function scriptedDetector(script: (now: number) => Detection, name = 'scripted'): VisionDetector {
  return {
    name,
    faceCapable: true,
    objectDetection: true,
    handDetection: true,
    detect: vi.fn(async (_video: HTMLVideoElement, now: number) => script(now)),
    close: vi.fn(),
  }
}

export function fakeVideo() {
  return {
    muted: false,
    playsInline: false,
    srcObject: null as unknown,
    readyState: 4,
    videoWidth: 1280,
    videoHeight: 720,
    setAttribute: vi.fn(),
    play: vi.fn(async () => {}),
  }
}

export interface FakeEnvironmentOptions {
  frames?: () => FrameLike
  detector?: VisionDetector
  chooseDetector?: () => Promise<VisionDetector>
  getUserMedia?: VisionEnvironment['getUserMedia']
  permission?: FakePermission | null
}

export function fakeEnvironment(options: FakeEnvironmentOptions = {}) {
  const streams: ReturnType<typeof fakeStream>[] = []
  const videos: ReturnType<typeof fakeVideo>[] = []
  const visibility = Object.assign(new EventTarget(), { visibilityState: 'visible' as DocumentVisibilityState })
  const log = { info: vi.fn(), warn: vi.fn() }
  const frames = options.frames ?? livelyFrames()
  // Unplugging the camera makes the next requests fail the way a missing device does.
  const device = { plugged: true }
  const env = {
    now: () => Date.now(),
    getUserMedia: vi.fn(
      options.getUserMedia ??
        (async () => {
          if (!device.plugged) throw new DOMException('Requested device not found', 'NotFoundError')
          const made = fakeStream()
          streams.push(made)
          return made.stream
        }),
    ),
    createVideo: () => {
      const video = fakeVideo()
      videos.push(video)
      return video as unknown as HTMLVideoElement
    },
    frameReader: vi.fn(() => () => frames()),
    captureEvidence: vi.fn(async () => new Uint8Array([0xff, 0xd8, 0xff])),
    chooseDetector: options.chooseDetector ?? (async () => options.detector ?? scriptedDetector(() => noDetection)),
    cameraPermission: async () => options.permission ?? null,
    document: visibility as unknown as VisionEnvironment['document'],
    log,
  } satisfies VisionEnvironment
  return { env, streams, videos, log, visibility, device }
}

const noDetection: Detection = { faces: [], objects: [], hands: [], quality: 0 }
