// Two benchmarks of the notes application.
//
// Comparing two versions of a note line by line: 4,000 lines a side (the largest texts compared
// line by line) against 1,000 lines a side. The table of common-subsequence counts grows with the
// product of both sides, so the time ratio should follow the table-size ratio printed below (16).
//   cd ui && npx vitest bench --run bench/notes_linediff.bench.ts
//
// One step of moving a shape over a board of 1,000 elements, with snapping to the other elements'
// edges against the same step without it: the summary's ratio is what object snapping adds to
// every pointer move.

import { bench, describe } from 'vitest'
import { lineDiff } from '@/notes/lineDiff'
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

const OPTIONS = { time: 0, iterations: 5, warmupIterations: 1 }

// A note and an edited copy: every 50th line changed, a few lines inserted.
function versions(lines: number): [string, string] {
  const before = Array.from({ length: lines }, (_, i) => `Line ${i} of the note, with some words in it.`)
  const after = before.map((line, i) => (i % 50 === 0 ? `${line} (edited)` : line))
  after.splice(Math.floor(lines / 2), 0, 'an inserted line', 'and another')
  return [before.join('\n'), after.slice(0, lines).join('\n')]
}

const small = versions(1000)
const large = versions(4000)
const tableBytes = (n: number) => (n + 1) * (n + 1) * Uint32Array.BYTES_PER_ELEMENT
console.log(
  `[bench] lineDiff table: ${tableBytes(1000)} bytes at 1,000 lines, ${tableBytes(4000)} at 4,000 ` +
    `(ratio ${(tableBytes(4000) / tableBytes(1000)).toFixed(1)})`,
)

describe('lineDiff of two versions', () => {
  bench('1,000 lines a side (baseline)', () => void lineDiff(...small), OPTIONS)
  bench('4,000 lines a side', () => void lineDiff(...large), OPTIONS)
})
