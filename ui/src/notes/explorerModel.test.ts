import { describe, expect, it } from 'vitest'
import type { NoteEntry, NoteSearchHit } from './commands'
import {
  backlinksFrom,
  buildTree,
  dropAllowed,
  groupHits,
  highlightParts,
  hitsHeader,
  treeKeyAction,
  visibleRows,
  type TreeNode,
} from './explorerModel'

const entry = (path: string, dir = false, modified = 0): NoteEntry => ({
  path,
  name: path.split('/').pop()!,
  dir,
  size: 0,
  modified,
  created: modified,
})

const names = (nodes: { name: string; children?: unknown[] }[]) => nodes.map((n) => n.name)

describe('buildTree', () => {
  const entries = [
    entry('note 10.md', false, 5),
    entry('old', true, 1),
    entry('old/a.md', false, 1),
    entry('Note 9.md', false, 9),
    entry('lost/x.md'),
    entry('élan.md', false, 2),
  ]

  it.each([
    ['name', ['old', 'élan.md', 'Note 9.md', 'note 10.md']],
    ['modified', ['old', 'Note 9.md', 'note 10.md', 'élan.md']],
  ] as const)('orders by %s, folders first, and drops entries whose folder is missing', (sort, order) => {
    const tree = buildTree(entries, sort)
    expect(names(tree)).toEqual(order)
    expect(names(tree[0].children!)).toEqual(['a.md'])
  })

  it('hangs entries listed before their folder under it, and drops everything below a folder that is not listed', () => {
    const tree = buildTree(
      [
        entry('a/b/c.md'),
        entry('x/y', true),
        entry('x/y/z.md'),
        entry('x/y/w', true),
        entry('x/y/w/v.md'),
        entry('a/b', true),
        entry('a', true),
        entry('a/d/e/f.md'),
      ],
      'name',
    )
    const paths = (nodes: TreeNode[]): unknown[] =>
      nodes.map((n) => (n.children ? [n.path, paths(n.children)] : n.path))
    expect(paths(tree)).toEqual([['a', [['a/b', ['a/b/c.md']]]]])
  })
})

describe('the rows of the tree and its keys', () => {
  // a/            0
  //   a/b/        1   (open)
  //     a/b/c.md  2
  //   a/d.md      3
  // e/            4   (closed: e/f.md is not a row)
  // g.md          5
  const tree = buildTree(
    [
      entry('a', true),
      entry('a/b', true),
      entry('a/b/c.md'),
      entry('a/d.md'),
      entry('e', true),
      entry('e/f.md'),
      entry('g.md'),
    ],
    'name',
  )
  const expanded = new Set(['a', 'a/b'])
  const rows = visibleRows(tree, expanded)

  it('lists the nodes under open folders with their depth and place among their siblings', () => {
    expect(rows.map((r) => [r.node.path, r.depth, r.position, r.setSize])).toEqual([
      ['a', 0, 1, 3],
      ['a/b', 1, 1, 2],
      ['a/b/c.md', 2, 1, 1],
      ['a/d.md', 1, 2, 2],
      ['e', 0, 2, 3],
      ['g.md', 0, 3, 3],
    ])
  })

  it.each([
    ['Down moves to the next row', 'a/b/c.md', 'ArrowDown', { focus: 3 }],
    ['Down on the last row stays', 'g.md', 'ArrowDown', null],
    ['Up moves to the row above', 'a/d.md', 'ArrowUp', { focus: 2 }],
    ['Up on the first row stays', 'a', 'ArrowUp', null],
    ['Home goes to the first row', 'g.md', 'Home', { focus: 0 }],
    ['End goes to the last row', 'a', 'End', { focus: 5 }],
    ['Right opens a closed folder', 'e', 'ArrowRight', { toggle: 'e' }],
    ['Right on an open folder enters it', 'a/b', 'ArrowRight', { focus: 2 }],
    ['Right on a note does nothing', 'a/d.md', 'ArrowRight', null],
    ['Left closes an open folder', 'a/b', 'ArrowLeft', { toggle: 'a/b' }],
    ['Left on a note goes to its folder', 'a/d.md', 'ArrowLeft', { focus: 0 }],
    ['Left on a deep note skips its siblings above', 'a/b/c.md', 'ArrowLeft', { focus: 1 }],
    ['Left on a root row does nothing', 'g.md', 'ArrowLeft', null],
    ['Enter opens a note', 'g.md', 'Enter', { open: 'g.md' }],
    ['Space toggles a folder', 'e', ' ', { toggle: 'e' }],
    ['another key does nothing', 'g.md', 'x', null],
  ])('%s', (_, path, key, action) => {
    const at = rows.findIndex((r) => r.node.path === path)
    expect(treeKeyAction(rows, at, key, expanded)).toEqual(action)
  })
})

describe('dropAllowed', () => {
  it.each([
    ['a note onto its own folder', entry('f/a.md'), 'f', false],
    ['a note into another folder', entry('f/a.md'), 'g', true],
    ['a note to the root', entry('f/a.md'), '', true],
    ['a root note to the root', entry('a.md'), '', false],
    ['a folder into itself', entry('f', true), 'f', false],
    ['a folder into its sub-folder', entry('f', true), 'f/sub', false],
    ['a folder into a sibling with the same start', entry('f', true), 'fx', true],
    ['nowhere', entry('a.md'), null, false],
  ])('%s', (_, node, target, allowed) => expect(dropAllowed(node, target)).toBe(allowed))
})

const hit = (path: string, line: number, snippet = ''): NoteSearchHit => ({
  path,
  name: path,
  line,
  snippet,
  title_match: line === 0,
})

describe('search', () => {
  it('groups by note in order of first hit, with at most four line hits and no name match', () => {
    const hits = [hit('b.md', 0), ...[1, 2, 3, 4, 5, 6].map((n) => hit('b.md', n)), hit('a.md', 3)]
    const groups = groupHits(hits)
    expect(groups.map((g) => g.path)).toEqual(['b.md', 'a.md'])
    expect(groups[0].lines.map((h) => h.line)).toEqual([1, 2, 3, 4])
    expect(hitsHeader(hits)).toBe('8 matches in 2 notes')
    expect(hitsHeader([hit('a.md', 1)])).toBe('1 match in 1 note')
  })

  it('highlights every case of the query', () => {
    const parts = highlightParts('Arr, ARR and arr', ' arr ')
    expect(parts.filter((p) => p.hit).map((p) => p.text)).toEqual(['Arr', 'ARR', 'arr'])
  })

  it('keeps one backlink per other note, leaving out name matches and the note itself', () => {
    const hits = [
      hit('Graphs.md', 2, 'self'),
      hit('b.md', 0),
      hit('c.md', 4, `see [[Graphs|the graph]] ${'x'.repeat(100)}`),
      hit('c.md', 9, 'second'),
    ]
    const links = backlinksFrom(hits, 'Graphs.md')
    expect(links.map((l) => l.path)).toEqual(['c.md'])
    expect(links[0].context).toHaveLength(90)
  })
})
