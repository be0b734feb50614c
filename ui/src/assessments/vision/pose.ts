// Head pose in units of 45°, clamped to −1..1, from what each detector gives.

import type { Box, Pose } from './types'

const clampUnit = (value: number) => Math.max(-1, Math.min(1, value))
const QUARTER_PI = Math.PI / 4

/** Pose from a face's 4 × 4 transformation matrix, column-major (entries m0..m15). */
export function poseFromMatrix(m: ArrayLike<number>): Pose | null {
  if (m.length < 16) return null
  const yaw = Math.atan2(-m[2], Math.hypot(m[6], m[10]))
  const pitch = Math.atan2(m[6], m[10])
  const roll = Math.atan2(m[1], m[0])
  return { yaw: clampUnit(yaw / QUARTER_PI), pitch: clampUnit(pitch / QUARTER_PI), roll: clampUnit(roll / QUARTER_PI) }
}

interface Point {
  x: number
  y: number
}

/** Pose from the eyes and the nose (the platform's face detector gives no angles); no roll. */
export function poseFromLandmarks(leftEye: Point, rightEye: Point, nose: Point, boxHeight: number): Pose | null {
  const eyeDistance = Math.hypot(rightEye.x - leftEye.x, rightEye.y - leftEye.y)
  if (eyeDistance <= 0 || boxHeight <= 0) return null
  const midX = (leftEye.x + rightEye.x) / 2
  const midY = (leftEye.y + rightEye.y) / 2
  return {
    yaw: clampUnit((nose.x - midX) / eyeDistance),
    pitch: clampUnit(((nose.y - midY) / boxHeight) * 2 - 0.5),
    roll: 0,
  }
}

/** The box spanning a set of normalised points, within the frame. */
export function boxOfPoints(points: readonly Point[]): Box | null {
  if (points.length === 0) return null
  let x0 = 1
  let y0 = 1
  let x1 = 0
  let y1 = 0
  for (const p of points) {
    x0 = Math.min(x0, p.x)
    y0 = Math.min(y0, p.y)
    x1 = Math.max(x1, p.x)
    y1 = Math.max(y1, p.y)
  }
  x0 = Math.max(0, x0)
  y0 = Math.max(0, y0)
  x1 = Math.min(1, x1)
  y1 = Math.min(1, y1)
  if (x1 <= x0 || y1 <= y0) return null
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 }
}
