import { describe, expect, it } from 'vitest'

import { classify, handRegion, markHeldPhones, mergeObjects, TILES, type RawDetection } from './objects'
import type { Box, DetectedObject } from './types'

const box = (x: number, y: number, width = 0.1, height = 0.2): Box => ({ x, y, width, height })
// A detection in a 1000 × 1000 image, so its pixel shape follows its box.
function raw(categories: [string, number][], b: Box = box(0.4, 0.4)): RawDetection {
  return {
    categories: categories.map(([name, score]) => ({ name, score })),
    box: b,
    pixelWidth: b.width * 1000,
    pixelHeight: b.height * 1000,
  }
}
const classes = (objects: DetectedObject[]) => objects.map((o) => `${o.cls}:${o.score}`)

describe('object classes', () => {
  it.each<[string, RawDetection[], string[]]>([
    ['a phone', [raw([['cell phone', 0.5]])], ['phone:0.5']],
    ['a phone under its minimum', [raw([['cell phone', 0.31]])], []],
    [
      'a laptop and a tv as screens',
      [raw([['laptop', 0.45]]), raw([['tv', 0.9]], box(0, 0, 0.5, 0.3))],
      ['screen:0.45', 'screen:0.9'],
    ],
    ['a screen under its minimum', [raw([['laptop', 0.44]])], []],
    ['a book', [raw([['book', 0.4]])], ['book:0.4']],
    ['a person under its minimum', [raw([['person', 0.49]])], []],
    ['a cup', [raw([['cup', 0.9]])], []],
  ])('keeps %s as expected', (_name, detections, expected) => {
    expect(classes(classify(detections))).toEqual(expected)
  })
})

describe('look-alikes of phones', () => {
  it.each<[string, RawDetection[], string[]]>([
    [
      'a mouse',
      [
        raw([
          ['mouse', 0.8],
          ['cell phone', 0.7],
        ]),
      ],
      [],
    ],
    [
      'a phone that is nearly a remote',
      [
        raw([
          ['cell phone', 0.6],
          ['remote', 0.46],
        ]),
      ],
      [],
    ],
    [
      'a phone that is clearly not a remote',
      [
        raw([
          ['cell phone', 0.6],
          ['remote', 0.44],
        ]),
      ],
      ['phone:0.6'],
    ],
    [
      'a phone on top of a keyboard',
      [raw([['keyboard', 0.7]], box(0.4, 0.4, 0.1, 0.2)), raw([['cell phone', 0.8]], box(0.41, 0.41, 0.1, 0.2))],
      [],
    ],
    [
      'a phone beside a keyboard',
      [raw([['keyboard', 0.7]], box(0, 0.7, 0.5, 0.2)), raw([['cell phone', 0.8]], box(0.6, 0.1, 0.1, 0.2))],
      ['phone:0.8'],
    ],
    ['a square phone with a strong score', [raw([['cell phone', 0.6]], box(0.4, 0.4, 0.2, 0.2))], ['phone:0.42']],
    ['a square phone with a weak score', [raw([['cell phone', 0.45]], box(0.4, 0.4, 0.2, 0.2))], []],
  ])('drops or keeps %s', (_name, detections, expected) => {
    expect(classes(classify(detections))).toEqual(expected)
  })
})

describe('merging', () => {
  const obj = (cls: DetectedObject['cls'], score: number, b = box(0.1, 0.1)): DetectedObject => ({ cls, score, box: b })

  it('keeps the best of each device class and every distinct person', () => {
    const merged = mergeObjects([
      obj('phone', 0.5),
      obj('phone', 0.7),
      obj('screen', 0.6),
      obj('person', 0.6, box(0, 0, 0.4, 0.8)),
      obj('person', 0.9, box(0.05, 0, 0.4, 0.8)),
      obj('person', 0.7, box(0.55, 0, 0.4, 0.8)),
    ])
    expect(classes(merged)).toEqual(['phone:0.7', 'screen:0.6', 'person:0.9', 'person:0.7'])
  })

  it.each([
    ['near a hand', { box: box(0.8, 0.8, 0.05, 0.05), center: { x: 0.5, y: 0.65 } }, true],
    ['overlapping a hand', { box: box(0.45, 0.45, 0.1, 0.1), center: { x: 0.9, y: 0.9 } }, true],
    ['away from the hands', { box: box(0.85, 0.85, 0.05, 0.05), center: { x: 0.875, y: 0.875 } }, false],
  ])('marks a phone %s', (_name, hand, inHand) => {
    const [phone] = markHeldPhones([obj('phone', 0.8, box(0.4, 0.4))], [hand])
    expect(phone.inHand).toBe(inHand)
  })
})

describe('search regions', () => {
  it('centres a region on the hand, at least 0.22 wide, within the frame', () => {
    const small = handRegion({ box: box(0.5, 0.5, 0.05, 0.05), center: { x: 0.5, y: 0.5 } })
    expect(small.width).toBeCloseTo(0.22, 9)
    expect(small.x).toBeCloseTo(0.39, 9)
    const atCorner = handRegion({ box: box(0.9, 0.9, 0.2, 0.1), center: { x: 0.95, y: 0.95 } })
    expect(atCorner.x).toBeCloseTo(0.76, 9)
    expect(atCorner.x + atCorner.width).toBe(1)
    expect(atCorner.y + atCorner.height).toBe(1)
  })

  it('covers the frame with six overlapping tiles', () => {
    expect(TILES).toHaveLength(6)
    for (const tile of TILES) {
      expect(tile.x + tile.width).toBeLessThanOrEqual(1 + 1e-9)
      expect(tile.y + tile.height).toBeCloseTo(tile.y === 0 ? 4 / 7 : 1, 9)
    }
  })
})
