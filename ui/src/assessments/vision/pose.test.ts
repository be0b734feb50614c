import { describe, expect, it } from 'vitest'

import { boxOfPoints, poseFromLandmarks, poseFromMatrix } from './pose'

const deg = (d: number) => (d * Math.PI) / 180
// Column-major 4 × 4 rotation matrices about one axis.
function rotation(axis: 'x' | 'y' | 'z', angle: number): number[] {
  const c = Math.cos(angle)
  const s = Math.sin(angle)
  const m = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
  if (axis === 'y') Object.assign(m, { 0: c, 2: -s, 8: s, 10: c })
  if (axis === 'x') Object.assign(m, { 5: c, 6: s, 9: -s, 10: c })
  if (axis === 'z') Object.assign(m, { 0: c, 1: s, 4: -s, 5: c })
  return m
}

describe('head pose', () => {
  it.each([
    ['facing the camera', rotation('y', 0), { yaw: 0, pitch: 0, roll: 0 }],
    ['turned 22.5° aside', rotation('y', deg(22.5)), { yaw: 0.5, pitch: 0, roll: 0 }],
    ['turned 90° aside (clamped)', rotation('y', deg(-90)), { yaw: -1, pitch: 0, roll: 0 }],
    ['tilted 36° down', rotation('x', deg(36)), { yaw: 0, pitch: 0.8, roll: 0 }],
    ['rolled 9°', rotation('z', deg(9)), { yaw: 0, pitch: 0, roll: 0.2 }],
  ])('reads a face %s from its matrix', (_name, matrix, expected) => {
    const pose = poseFromMatrix(matrix)!
    expect(pose.yaw).toBeCloseTo(expected.yaw, 6)
    expect(pose.pitch).toBeCloseTo(expected.pitch, 6)
    expect(pose.roll).toBeCloseTo(expected.roll, 6)
  })

  it('has no pose without a whole matrix', () => {
    expect(poseFromMatrix([1, 0, 0])).toBeNull()
  })

  it.each([
    ['a frontal face', { x: 50, y: 48 }, { yaw: 0, pitch: -0.3 }],
    ['nose to the right', { x: 60, y: 48 }, { yaw: 0.5, pitch: -0.3 }],
    ['nose far below', { x: 50, y: 140 }, { yaw: 0, pitch: 1 }],
  ])('estimates %s from the eyes and the nose', (_name, nose, expected) => {
    const pose = poseFromLandmarks({ x: 40, y: 40 }, { x: 60, y: 40 }, nose, 80)!
    expect(pose.yaw).toBeCloseTo(expected.yaw, 6)
    expect(pose.pitch).toBeCloseTo(expected.pitch, 6)
  })

  it('spans the landmarks within the frame', () => {
    expect(
      boxOfPoints([
        { x: 0.2, y: 0.3 },
        { x: 0.5, y: 0.1 },
        { x: 1.2, y: 0.6 },
      ]),
    ).toEqual({
      x: 0.2,
      y: 0.1,
      width: 0.8,
      height: 0.5,
    })
    expect(boxOfPoints([])).toBeNull()
  })
})
