import { describe, expect, it } from 'vitest'
import { normalizeQuestionMeta, parseFrontmatter } from './frontmatter'

describe('parseFrontmatter', () => {
  it.each([
    [
      'plain block',
      '---\ntitle: Two Sum\ndifficulty: "Easy"\n---\nBody',
      { title: 'Two Sum', difficulty: 'Easy' },
      'Body',
    ],
    [
      'BOM, CR LF and leading blank lines',
      '\uFEFF\r\n\r\n---\r\ntopic: Graphs\r\n---\r\nText',
      { topic: 'Graphs' },
      'Text',
    ],
    ['a URL keeps its colons', '---\nsource: https://x.org/a:b\n---\n', { source: 'https://x.org/a:b' }, ''],
    ['quoted commas are split', "---\ntags: [ 'a, b', c ]\n---\nB", { tags: ['a', 'b', 'c'] }, 'B'],
    ['lines without a key are skipped', '---\nnope\n: empty\nk: v\n---\nB', { k: 'v' }, 'B'],
    ['a closing line of four dashes', '---\nk: v\n----\nB', { k: 'v' }, '-\nB'],
    ['a later key replaces an earlier one', '---\nk: 1\nk: 2\n---\n', { k: '2' }, ''],
  ])('%s', (_name, text, meta, body) => {
    expect(parseFrontmatter(text)).toEqual({ meta, body })
  })

  it.each([
    ['no block', 'Just text'],
    ['an empty block', '---\n---\nText'],
    ['no closing fence', '---\nk: v\nText'],
  ])('%s gives no meta and the text as passed', (_name, text) => {
    expect(parseFrontmatter(text)).toEqual({ meta: {}, body: text })
  })
})

describe('normalizeQuestionMeta', () => {
  it('applies the defaults for a missing meta', () => {
    expect(normalizeQuestionMeta({})).toEqual({
      difficulty: 'Medium',
      topic: 'General',
      rating: null,
      companies: [],
      tags: [],
      order: null,
      questionType: null,
      evaluationMethod: null,
      problemUrl: null,
    })
  })

  it.each([
    [{ difficulty: '' }, 'difficulty', 'Medium'],
    [{ rating: '' }, 'rating', null],
    [{ rating: '1600' }, 'rating', 1600],
    [{ order: '' }, 'order', 0],
    [{ order: '3' }, 'order', 3],
    [{ companies: 'Acme' }, 'companies', ['Acme']],
    [{ source: 'https://a.b' }, 'problemUrl', 'https://a.b'],
  ])('%j gives %s = %j', (meta, field, value) => {
    expect(normalizeQuestionMeta(meta)[field as keyof ReturnType<typeof normalizeQuestionMeta>]).toEqual(value)
  })
})
