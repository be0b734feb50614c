// The camera and lighting check before an exam: two seconds of small frames, their mean grey
// averaged, then the camera released. It only informs; nothing is recorded.

import { meanGrey } from './frameStats'

export const CHECK_DURATION_MS = 2_000
export const CHECK_FRAME_WIDTH = 160
export const CHECK_FRAME_HEIGHT = 120
/** A rounded average below this is too dark. */
export const DARK_BELOW = 35
/** A rounded average above this is over-exposed. */
export const BRIGHT_ABOVE = 235

export type CameraCheckPhase = 'checking' | 'ok' | 'dark' | 'bright' | 'noframes' | 'nocam'

export interface CameraCheckResult {
  phase: CameraCheckPhase
  /** Average grey value 0..255, rounded; null while nothing was measured. */
  brightness: number | null
  frames: number
}

export const CHECKING: CameraCheckResult = { phase: 'checking', brightness: null, frames: 0 }

/** The verdict on the mean grey values of the frames measured. */
export function judgeFrames(means: readonly number[]): CameraCheckResult {
  if (means.length === 0) return { phase: 'noframes', brightness: null, frames: 0 }
  const brightness = Math.round(means.reduce((sum, m) => sum + m, 0) / means.length)
  const phase = brightness < DARK_BELOW ? 'dark' : brightness > BRIGHT_ABOVE ? 'bright' : 'ok'
  return { phase, brightness, frames: means.length }
}

/** What the gate says about a check. */
export function cameraCheckMessage(result: CameraCheckResult): string {
  const n = result.brightness
  switch (result.phase) {
    case 'checking':
      return 'Checking your camera and lighting…'
    case 'ok':
      return `Camera and lighting look good${n === null ? '' : ` (brightness ${n}/255)`}.`
    case 'dark':
      return `It's too dark (brightness ${n}/255) — add light facing you so the camera can see clearly.`
    case 'bright':
      return `The image is over-exposed (brightness ${n}/255) — reduce backlight/glare behind you.`
    case 'noframes':
      return "The camera isn't producing frames — check it isn't in use by another app."
    case 'nocam':
      return "Couldn't access the camera for the setup check."
  }
}

/** An open camera: `grab` answers the current frame as RGBA pixels, or null while none has arrived. */
export interface FrameSource {
  grab(): ArrayLike<number> | null
  stop(): void
}

export interface CameraCheckOptions {
  /** Opens the camera; a rejection means no camera. */
  open?: () => Promise<FrameSource>
  /** Schedules one call on the next animation frame. */
  nextFrame?: (fn: () => void) => void
  now?: () => number
  /** Ends the check early (the camera is released and the answer is "nocam"). */
  signal?: AbortSignal
}

/** Runs the check: frames on every animation frame for two seconds, then the camera released. */
export async function runCameraCheck(options: CameraCheckOptions = {}): Promise<CameraCheckResult> {
  const open = options.open ?? openCamera
  const nextFrame = options.nextFrame ?? ((fn: () => void) => void requestAnimationFrame(() => fn()))
  const now = options.now ?? (() => performance.now())
  const nocam: CameraCheckResult = { phase: 'nocam', brightness: null, frames: 0 }
  let source: FrameSource
  try {
    source = await open()
  } catch {
    return nocam
  }
  if (options.signal?.aborted) {
    source.stop()
    return nocam
  }
  const means: number[] = []
  const start = now()
  try {
    await new Promise<void>((resolve) => {
      const step = () => {
        if (options.signal?.aborted || now() - start >= CHECK_DURATION_MS) {
          resolve()
          return
        }
        const frame = source.grab()
        if (frame && frame.length >= 4) means.push(meanGrey(frame))
        nextFrame(step)
      }
      nextFrame(step)
    })
  } finally {
    source.stop()
  }
  return options.signal?.aborted ? nocam : judgeFrames(means)
}

function stopStream(stream: MediaStream) {
  for (const track of stream.getTracks()) track.stop()
}

/** The camera at an ideal 640 × 480 without sound, played muted and inline, read through a small canvas. */
export async function openCamera(): Promise<FrameSource> {
  if (!navigator.mediaDevices?.getUserMedia) throw new Error('no camera APIs')
  const stream = await navigator.mediaDevices.getUserMedia({
    video: { width: { ideal: 640 }, height: { ideal: 480 } },
    audio: false,
  })
  const video = document.createElement('video')
  video.muted = true
  video.playsInline = true
  video.srcObject = stream
  // A refused start leaves the video without frames, which the check reports.
  video.play().catch(() => undefined)
  const canvas = document.createElement('canvas')
  canvas.width = CHECK_FRAME_WIDTH
  canvas.height = CHECK_FRAME_HEIGHT
  const context = canvas.getContext('2d', { willReadFrequently: true })
  if (!context) {
    stopStream(stream)
    throw new Error('no canvas')
  }
  return {
    grab() {
      if (video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA || video.videoWidth === 0) return null
      context.drawImage(video, 0, 0, CHECK_FRAME_WIDTH, CHECK_FRAME_HEIGHT)
      return context.getImageData(0, 0, CHECK_FRAME_WIDTH, CHECK_FRAME_HEIGHT).data
    },
    stop() {
      stopStream(stream)
      video.srcObject = null
    },
  }
}
