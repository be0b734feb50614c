// What a detector finds in one camera sample. Boxes and points are normalised to the frame (0..1).

export interface Box {
  x: number
  y: number
  width: number
  height: number
}

export interface Pose {
  yaw: number
  pitch: number
  roll: number
}

export interface DetectedFace {
  box: Box
  score: number
  pose: Pose | null
}

export type ObjectClass = 'phone' | 'screen' | 'book' | 'person'

export interface DetectedObject {
  cls: ObjectClass
  score: number
  box: Box
  /** Phones only: held in or right next to a hand. */
  inHand?: boolean
}

export interface DetectedHand {
  box: Box
  center: { x: number; y: number }
}

export interface Detection {
  faces: DetectedFace[]
  objects: DetectedObject[]
  hands: DetectedHand[]
  /** 1 when a detector produced this result, 0 when none ran or it failed. */
  quality: number
}

export const NO_DETECTION: Detection = { faces: [], objects: [], hands: [], quality: 0 }

/** A face/object detector working on the full-size video. */
export interface VisionDetector {
  name: string
  faceCapable: boolean
  objectDetection: boolean
  handDetection: boolean
  detect(video: HTMLVideoElement, now: number): Promise<Detection>
  close(): void
}

/** One way to detect, tried in order until one is available and initialises. */
export interface DetectorCandidate {
  name: string
  available(): boolean
  init(): Promise<VisionDetector>
}

export interface VisionLog {
  info(...args: unknown[]): void
  warn(...args: unknown[]): void
}

export function iou(a: Box, b: Box): number {
  const inter = intersection(a, b)
  const union = a.width * a.height + b.width * b.height - inter
  return union > 0 ? inter / union : 0
}

export function intersection(a: Box, b: Box): number {
  const w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x)
  const h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y)
  return w > 0 && h > 0 ? w * h : 0
}

export function boxCenter(box: Box): { x: number; y: number } {
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 }
}
