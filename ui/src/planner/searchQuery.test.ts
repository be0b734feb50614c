import { describe, expect, it } from 'vitest'
import {
  buildSearchQuery,
  difficultyChip,
  dropdownPlacement,
  searchTarget,
  sectionBadge,
  toSearchMatch,
} from './searchQuery'
import { readableTone } from '@/core/tone'

describe('buildSearchQuery', () => {
  it.each([
    ['two sum', '"two"* "sum"*'],
    ["  it's   graph  ", '"its"* "graph"*'],
    ['say "hi"', '"say"* "hi"*'],
    [`" ' "" ''`, ''],
    ['', ''],
    ['   ', ''],
    ['c++ a-b (x) OR y*', '"c++"* "a-b"* "(x)"* "OR"* "y*"*'],
    ['tab\tand\nnewline', '"tab"* "and"* "newline"*'],
  ])('%j → %j', (text, query) => {
    expect(buildSearchQuery(text)).toBe(query)
  })
})

describe('search matches', () => {
  it.each([
    [{ section: 'cp', slug: '1520A' }, '/cp-sheet/1520A'],
    [{ section: 'dsa-technical', slug: 'heaps' }, '/section/dsa-technical/heaps'],
    [{ section: 'dsa', slug: 'arrays/two-sum' }, '/section/dsa/arrays/two-sum'],
  ])('%j opens %s', (match, target) => {
    expect(searchTarget(match)).toBe(target)
  })

  it.each([
    [
      { slug: 's', section: 'dsa', title: 'Two Sum', frontmatter: '---\ndifficulty: Easy\ntopic: Arrays\n---' },
      { slug: 's', section: 'dsa', title: 'Two Sum', difficulty: 'Easy', topic: 'Arrays' },
    ],
    [
      { slug: 's', section: 'dsa', title: '', frontmatter: '' },
      { slug: 's', section: 'dsa', title: 'S', difficulty: 'Medium', topic: 'General' },
    ],
    [
      { slug: 's', section: 'cs', title: null, frontmatter: null },
      { slug: 's', section: 'cs', title: 'S', difficulty: 'Medium', topic: 'General' },
    ],
    // a hit that names its question only by slug takes the title of its front matter
    [
      { slug: 'two-sum', section: 'dsa', title: 'two-sum', frontmatter: '---\ntitle: Two Sum\ntopic: Arrays\n---' },
      { slug: 'two-sum', section: 'dsa', title: 'Two Sum', difficulty: 'Medium', topic: 'Arrays' },
    ],
    [
      { slug: 'arrays/two_sum', section: 'dsa', title: 'arrays/two_sum', frontmatter: '' },
      { slug: 'arrays/two_sum', section: 'dsa', title: 'Two sum', difficulty: 'Medium', topic: 'General' },
    ],
  ])('reads a row into a match', (row, match) => {
    expect(toSearchMatch(row)).toEqual(match)
  })

  it.each([
    ['dsa', 'DSA', '#4F6BFF'],
    ['dsa-technical', 'DSA-T', '#7C3AED'],
    ['cs', 'CS', '#7C3AED'],
    ['aptitude', 'Apt', '#0891B2'],
    ['sql-practice', 'SQL', '#059669'],
    ['cp', 'CP', '#D97706'],
    ['ml', 'ml', '#4F6BFF'],
  ])('section %s has the badge %s', (section, label, color) => {
    // the label is the colour brought to a readable lightness, on a tint of the colour itself
    expect(sectionBadge(section)).toEqual({ label, color: readableTone(color), background: color + '22' })
  })

  it.each([
    ['Easy', 'Easy', '#059669'],
    ['Hard', 'Hard', '#DC2626'],
    ['Insane', 'Insane', '#D97706'],
    [undefined, 'Med', '#D97706'],
  ])('difficulty %s reads %s in %s', (difficulty, label, color) => {
    const chip = difficultyChip(difficulty)
    expect([chip.label, chip.color]).toEqual([label, readableTone(color)])
  })
})

describe('dropdownPlacement', () => {
  it.each([
    // narrow box: at least 380 px wide, left edge follows the box
    [{ left: 100, bottom: 50, width: 200 }, 1280, { top: 56, left: 100, width: 380 }],
    // box near the right edge: shifted to stay 12 px inside
    [{ left: 1100, bottom: 50, width: 200 }, 1280, { top: 56, left: 1280 - 380 - 12, width: 380 }],
    // wide box: at most 480 px
    [{ left: 20, bottom: 10, width: 600 }, 1280, { top: 16, left: 20, width: 480 }],
    // tiny window: window width - 24, pinned at 12 px
    [{ left: 0, bottom: 10, width: 200 }, 300, { top: 16, left: 12, width: 276 }],
  ])('%j in a %i px window', (rect, windowWidth, placed) => {
    expect(dropdownPlacement(rect, windowWidth)).toEqual(placed)
  })
})
