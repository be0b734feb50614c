import { describe, expect, it } from 'vitest'
import { displayImageSrc, displayName, entryOf, keptSuffix, sanitizeName, uniqueName } from './userNotes'

describe('naming', () => {
  it.each([
    ['b: c', 'b c'],
    ['  a\t\n  b  ', 'a b'],
    ['\\/:*?"<>|', ''],
    ['x'.repeat(130), 'x'.repeat(120)],
  ])('sanitizeName(%j) = %j', (input, output) => expect(sanitizeName(input)).toBe(output))

  it.each([
    [['Untitled.md'], '', 'Untitled 2.md'],
    [['untitled.md'], '', 'Untitled 2.md'],
    [['f/Untitled.md'], '', 'Untitled.md'],
    [['f/Untitled.md', 'f/Untitled 2.md'], 'f', 'Untitled 3.md'],
  ])('uniqueName among %j in %j is %j', (paths, folder, name) =>
    expect(uniqueName(paths, folder, 'Untitled', '.md')).toBe(name),
  )

  it('falls back to the time once 2 to 999 are taken', () => {
    const paths = ['A.md', ...Array.from({ length: 998 }, (_, i) => `A ${i + 2}.md`)]
    expect(uniqueName(paths, '', 'A', '.md')).toMatch(/^A \d{13}\.md$/)
  })

  it.each([
    ['notes/plan.md', 'plan', '.md'],
    ['board.canvas', 'board', '.canvas'],
    ['notes.txt', 'notes.txt', ''],
  ])('%s shows as %s and keeps %j', (path, name, suffix) => {
    expect(displayName(path)).toBe(name)
    expect(keptSuffix(path)).toBe(suffix)
  })

  it.each([
    ['usernote://assets/a b.png', 'usernote://localhost/assets/a b.png'],
    ['https://x/y.png', 'https://x/y.png'],
  ])('displayImageSrc(%s)', (src, out) => expect(displayImageSrc(src)).toBe(out))
})

describe('the listing', () => {
  it.each([
    [
      ['plan.md', false, 12, 100, 200],
      { path: 'plan.md', name: 'plan.md', dir: false, size: 12, created: 100, modified: 200 },
    ],
    [
      ['a/b/c d.md', false, 3, 5, 5],
      { path: 'a/b/c d.md', name: 'c d.md', dir: false, size: 3, created: 5, modified: 5 },
    ],
    [['a/b', true, 0, 7, 9], { path: 'a/b', name: 'b', dir: true, size: 0, created: 7, modified: 9 }],
  ] as const)('the row %j is the entry %j', (row, entry) => expect(entryOf([...row])).toEqual(entry))
})
