import { describe, expect, it } from 'vitest'
import { lineDiff } from './lineDiff'

const lines = (n: number, at = (i: number) => `line ${i + 1}`) => Array.from({ length: n }, (_, i) => at(i)).join('\n')
const compact = (text: string, other: string) => lineDiff(text, other).map((l) => `${l.kind}:${l.text}`)

describe('lineDiff', () => {
  it.each([
    ['identical texts', 'a\nb\nc', 'a\nb\nc', []],
    ['both empty', '', '', []],
    ['a line added at the end', 'a\nb', 'a\nb\nc', ['same:a', 'same:b', 'add:c']],
    ['a line removed at the start', 'x\na', 'a', ['del:x', 'same:a']],
    // a tie between dropping either side removes the old line first
    ['the tie rule', 'a\nb', 'b\na', ['del:a', 'same:b', 'add:a']],
    ['one line replaced', 'a\nold\nb', 'a\nnew\nb', ['same:a', 'del:old', 'add:new', 'same:b']],
  ])('%s', (_name, before, after, expected) => {
    expect(compact(before, after)).toEqual(expected)
  })

  it('shows a run’s first three lines and one fold line, around a change in the middle of 100 lines', () => {
    const before = lines(100)
    const after = lines(100, (i) => (i === 49 ? 'changed' : `line ${i + 1}`))
    expect(compact(before, after)).toEqual([
      'same:line 1',
      'same:line 2',
      'same:line 3',
      'skip:⋯',
      'del:line 50',
      'add:changed',
      'same:line 51',
      'same:line 52',
      'same:line 53',
      'skip:⋯',
    ])
  })

  it('keeps a run of exactly three unchanged lines without a fold', () => {
    expect(compact('a\nb\nc\nx', 'a\nb\nc\ny')).toEqual(['same:a', 'same:b', 'same:c', 'del:x', 'add:y'])
  })

  it.each([
    [
      '5,000 lines against a changed copy',
      lines(5000),
      lines(5000, (i) => (i === 10 ? 'x' : `line ${i + 1}`)),
      5000,
      5000,
    ],
    ['4,001 lines against 3 lines', lines(4001), 'a\nb\nc', 4001, 3],
  ])('summarises %s in two lines', (_name, before, after, n, m) => {
    expect(lineDiff(before, after)).toEqual([
      { kind: 'del', text: `— previous version (${n} lines)` },
      { kind: 'add', text: `+ current version (${m} lines)` },
    ])
  })

  it('finds no difference between two equal texts of 5,000 lines', () => {
    expect(lineDiff(lines(5000), lines(5000))).toEqual([])
  })

  it('compares 4,000 lines a side line by line', () => {
    const diff = lineDiff(
      lines(4000),
      lines(4000, (i) => (i === 3999 ? 'last' : `line ${i + 1}`)),
    )
    expect(diff.slice(-2)).toEqual([
      { kind: 'del', text: 'line 4000' },
      { kind: 'add', text: 'last' },
    ])
  })
})
