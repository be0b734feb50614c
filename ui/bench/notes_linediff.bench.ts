// Comparing two versions of a note line by line: 4,000 lines a side (the largest texts compared
// line by line) against 1,000 lines a side. The table of common-subsequence counts grows with the
// product of both sides, so the time ratio should follow the table-size ratio printed below (16).
//   cd ui && npx vitest bench --run bench/notes_linediff.bench.ts

import { bench, describe } from 'vitest'
import { lineDiff } from '@/notes/lineDiff'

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
