// One step of moving a shape over a board of 1,000 elements, with snapping to the other elements'
// edges against the same step without it: the summary's ratio is what object snapping adds to
// every pointer move.
//   cd ui && npx vitest bench --run bench/notes_linediff.bench.ts

import { bench, describe } from 'vitest'
import type { CanvasElement } from '@/notes/canvas/canvasDocument'
import { applyMove, snapMove } from '@/notes/canvas/canvasModel'

const ELEMENTS = 1000

// A board of shapes on a loose grid, with a stroke every tenth element, as a busy board holds.
const board: CanvasElement[] = Array.from({ length: ELEMENTS }, (_, i) =>
  i % 10 === 9
    ? {
        id: `e${i}`,
        kind: 'stroke',
        toolStyle: 'pen',
        points: Array.from({ length: 20 }, (_, k) => ({ x: (i % 40) * 130 + k * 3, y: Math.floor(i / 40) * 90 + k })),
      }
    : { id: `e${i}`, kind: 'shape', shapeKind: 'rect', x: (i % 40) * 130, y: Math.floor(i / 40) * 90, w: 110, h: 60 },
)
const moved = ['e0']

function step(objects: boolean) {
  const s = snapMove(board, moved, 263, 177, { grid: false, objects, scale: 1 })
  return applyMove(board, moved, s.dx, s.dy)
}

describe('one move step over 1,000 canvas elements', () => {
  bench('without object snapping (baseline)', () => {
    step(false)
  })

  bench('with object snapping', () => {
    step(true)
  })
})
