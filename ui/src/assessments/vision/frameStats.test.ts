import { describe, expect, it } from 'vitest'

import { frameHealth, frameStats, greyFrame, meanGrey } from './frameStats'

// An RGBA frame from a grid of grey values.
function frame(rows: number[][]) {
  const height = rows.length
  const width = rows[0].length
  const data = new Uint8ClampedArray(width * height * 4)
  rows.flat().forEach((v, i) => data.set([v, v, v, 255], i * 4))
  return greyFrame(data, width, height)
}
const fill = (width: number, height: number, value: number) =>
  frame(Array.from({ length: height }, () => Array(width).fill(value)))
const checkerboard = (size: number, phase = 0) =>
  frame(Array.from({ length: size }, (_, y) => Array.from({ length: size }, (_, x) => ((x + y + phase) % 2) * 255)))

describe('frame statistics', () => {
  it('weighs the channels as luma', () => {
    const data = new Uint8ClampedArray([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255])
    expect(Array.from(greyFrame(data, 3, 1).grey)).toEqual([0.299 * 255, 0.587 * 255, 0.114 * 255].map(Math.fround))
    expect(meanGrey(data)).toBeCloseTo(255 / 3, 6)
  })

  it('measures a checkerboard: full contrast and the Laplacian of alternating neighbours', () => {
    const stats = frameStats(checkerboard(4), null)
    expect(stats.meanLuma).toBeCloseTo(127.5, 3)
    expect(stats.lumaStd).toBeCloseTo(127.5, 3)
    // each interior pixel is ±(4 × 255): mean 0, variance 1020²
    expect(stats.sharpness).toBeCloseTo(1020 ** 2, 0)
    expect(stats.motion).toBeNull()
  })

  it.each([
    ['two columns', fill(2, 5, 0)],
    ['two rows', fill(5, 2, 0)],
  ])('has no sharpness with %s', (_name, tiny) => {
    expect(frameStats(tiny, null).sharpness).toBe(0)
  })

  it('measures motion only against a previous sample of the same size', () => {
    expect(frameStats(checkerboard(4, 1), checkerboard(4)).motion).toBeCloseTo(255, 3)
    expect(frameStats(checkerboard(4), checkerboard(4)).motion).toBe(0)
    expect(frameStats(checkerboard(4), checkerboard(6)).motion).toBeNull()
  })
})

describe('frame health', () => {
  it.each([
    ['a uniform frame', fill(4, 4, 128), { covered: true, blur: true, dark: false, bright: false }],
    ['a dark frame', fill(4, 4, 12), { dark: true, covered: true }],
    ['a white frame', fill(4, 4, 245), { bright: true }],
    ['a checkerboard', checkerboard(4), { dark: false, bright: false, covered: false, blur: false, frozen: false }],
  ])('flags %s', (_name, f, expected) => {
    expect(frameHealth(frameStats(f, null))).toMatchObject(expected)
  })

  it('calls a frame frozen when it barely changed since the previous one', () => {
    expect(frameHealth(frameStats(checkerboard(4), checkerboard(4))).frozen).toBe(true)
    expect(frameHealth(frameStats(checkerboard(4, 1), checkerboard(4))).frozen).toBe(false)
  })

  it('keeps the limits inclusive', () => {
    const stats = { meanLuma: 22, lumaStd: 6, sharpness: 40, motion: 0.35 }
    expect(frameHealth(stats)).toEqual({ dark: true, bright: false, covered: true, blur: true, frozen: true })
  })
})
