import { describe, expect, it } from 'vitest'
import { erase, shapeBigEnough, touches } from './drawingGeometry'
import type { Drawing } from './sideFile'

const W = 1000
const stroke = (id: string, y: number): Drawing => ({
  id,
  kind: 'pen',
  color: '#000',
  createdAt: 0,
  width: 3,
  points: [
    { x: 0.1, y },
    { x: 0.5, y },
  ],
})
const rect: Drawing = { id: 'r', kind: 'rect', color: '#000', createdAt: 0, x: 0.6, y: 100, x2: 0.7, y2: 200 }

describe('eraser', () => {
  it.each([
    ['on a stroke segment, between its points', stroke('s', 50), { x: 0.3, y: 61 }, true],
    ['13 px beside a stroke', stroke('s', 50), { x: 0.3, y: 63 }, false],
    ['within 12 px outside a shape box', rect, { x: 0.711, y: 150 }, true],
    ['beyond it', rect, { x: 0.713, y: 150 }, false],
  ])('%s', (_, d, p, hit) => expect(touches(d, p, W)).toBe(hit))

  it('removes every drawing under the pointer at once', () => {
    const all = [stroke('a', 50), stroke('b', 55), stroke('c', 58), rect]
    expect(erase(all, { x: 0.2, y: 54 }, W).map((d) => d.id)).toEqual(['r'])
  })
})

describe('shapes', () => {
  it.each([
    [{ x: 0.1, y: 10, x2: 0.102, y2: 12 }, false],
    [{ x: 0.1, y: 10, x2: 0.1, y2: 14 }, true],
    [{ x: 0.1, y: 10, x2: 0.104, y2: 10 }, true],
  ])('a line %j is kept: %s', (pos, kept) => {
    expect(shapeBigEnough({ id: 'l', kind: 'line', color: '#000', createdAt: 0, ...pos }, W)).toBe(kept)
  })
})
