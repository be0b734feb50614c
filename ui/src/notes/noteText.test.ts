import { describe, expect, it } from 'vitest'
import { headingSlug, noteStats, noteTags, outline, resolveNoteLink, setImageWidth, toggleTask } from './noteText'
import { displayName } from './userNotes'

describe('headings', () => {
  it.each([
    ['Hello, World!', 'hello-world'],
    ['  Big   gap ', 'big-gap'],
    ['!!!', 'section'],
    ['Ünïcode 2', 'ünïcode-2'],
  ])('headingSlug(%j) = %j', (text, slug) => expect(headingSlug(text)).toBe(slug))

  it('builds the outline outside fences, with link labels and without emphasis', () => {
    const text = '# Top\n```\n# not a heading\n```\n### **Deep** [[Graphs|graph]] ##\n# Top'
    expect(outline(text)).toEqual([
      { id: 'top', text: 'Top', depth: 1 },
      { id: 'deep-graph', text: 'Deep graph', depth: 3 },
      { id: 'top-2', text: 'Top', depth: 1 },
    ])
  })
})

describe('noteStats', () => {
  it('counts words without code, images and link targets', () => {
    const s = noteStats('# Title\n\nOne two [three](http://x/y) ![img](a.png)\n\n```\ncode words here\n```\n')
    expect(s).toMatchObject({ words: 4, codeBlocks: 1, images: 1, paragraphs: 1, readingMinutes: 1 })
  })

  it('counts tasks and tables', () => {
    const s = noteStats('- [ ] a\n- [x] b\n\n|a|b|\n|---|---|\n|1|2|')
    expect(s).toMatchObject({ tasks: 2, doneTasks: 1, tables: 1 })
  })
})

describe('tags', () => {
  it('finds unique tags outside code, sorted', () => {
    expect(noteTags('#b text (#a) x#no `#code`\n```\n#fence\n```\n#b #a/b-c')).toEqual(['a', 'a/b-c', 'b'])
  })
})

describe('rewrites', () => {
  it('ticks the task outside the fence, not the one inside', () => {
    const text = '```\n- [ ] inside\n```\n- [ ] first\n- [ ] second'
    expect(toggleTask(text, 1, true)).toBe('```\n- [ ] inside\n```\n- [ ] first\n- [x] second')
    expect(toggleTask('- [X] a', 0, false)).toBe('- [ ] a')
  })

  it('sets and resets an image width, keeping another title', () => {
    const text = '```\n![c](c.png)\n```\n![a](a.png "Diagram") ![b](b.png)'
    const wide = setImageWidth(text, 0, 640)
    expect(wide).toBe('```\n![c](c.png)\n```\n![a](a.png "=640") ![b](b.png)')
    expect(setImageWidth(wide, 0, null)).toBe(text.replace(' "Diagram"', ''))
    expect(setImageWidth('![x](x.png "Kept")', 0, null)).toBe('![x](x.png "Kept")')
  })
})

describe('note links', () => {
  const files = ['Graphs.md', 'algo/Sorting.md', 'algo/graphs.md']
  it.each([
    ['algo/graphs.md', 'algo/graphs.md'],
    ['ALGO/Sorting', 'algo/Sorting.md'],
    ['graphs', 'Graphs.md'],
    ['missing', null],
  ])('%s opens %s', (target, path) => expect(resolveNoteLink(target, files, displayName)).toBe(path))
})
