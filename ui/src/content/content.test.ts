import { afterEach, describe, expect, it, vi } from 'vitest'
import { DEFAULT_LANGUAGES, questionLanguages, toListItem, toQuestion } from './content'
import { parseQuestionSections, questionLimits } from './frontmatter'

afterEach(() => vi.restoreAllMocks())

const doc = (meta: string, body = '') => `---\n${meta}\n---\n${body}`

describe('parseQuestionSections', () => {
  it('cuts the statement and every section, the last of a repeated name winning', () => {
    const s = parseQuestionSections(
      'Statement\n<!--   solution\n -->\nfirst\n<!-- EDITORIAL -->\ned <!-- other --> kept\n<!-- SOLUTION -->\nsecond\n',
    )
    expect(s.statement).toBe('Statement')
    expect(s.solution).toBe('second')
    expect(s.editorial).toBe('ed <!-- other --> kept')
    expect(s.expected).toBe('second')
  })

  it.each([
    ['bullets and numbers only', '- one\nplain\n2. two\n*   three', ['one', 'two', 'three']],
    ['no bullet: one hint', 'just think\nharder', ['just think\nharder']],
    ['empty section', '', []],
  ])('HINTS: %s', (_name, text, hints) => {
    expect(parseQuestionSections(`S\n<!-- HINTS -->\n${text}`).hints).toEqual(hints)
  })

  it.each([
    ['fenced sql', '```sql\nCREATE TABLE t(a);\n```\nafter', 'CREATE TABLE t(a);'],
    ['no fence', '  CREATE TABLE u(b);  ', 'CREATE TABLE u(b);'],
  ])('SETUP: %s', (_name, text, setup) => {
    expect(parseQuestionSections(`<!-- SETUP -->\n${text}`).setup).toBe(setup)
  })

  it.each([
    ['"json" fence', '```json\n{"cases":[{"stdin":"1"}]}\n```', true],
    ['"JSON" fence', '```JSON\n{"cases":[{"stdin":"1"}]}\n```', true],
    ['bare fence', '```\n{"cases":[{"stdin":"1"}]}\n```', true],
    ['no fence at all', '{"cases":[{"stdin":"1"}]}', true],
    ['"jsonc" fence', '```jsonc\n{"cases":[{"stdin":"1"}]}\n```', false],
    ['"js" fence', '```js\n{"cases":[{"stdin":"1"}]}\n```', false],
  ])('TESTS with a %s', (_name, text, readable) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const { tests } = parseQuestionSections(`<!-- TESTS -->\n${text}`)
    expect(tests).toEqual(readable ? { cases: [{ stdin: '1' }] } : null)
    expect(error.mock.calls.map((c) => c[0])).toEqual(readable ? [] : ['[contentParse] bad TESTS json:'])
  })

  it.each([
    ['MCQ', '{"options":["a","b"]', '[contentParse] bad MCQ json:'],
    ['ANSWER', 'not json', '[contentParse] bad ANSWER json:'],
  ])('unreadable %s gives null after one console line', (name, text, line) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const s = parseQuestionSections(`<!-- ${name} -->\n${text}\n<!-- SOLUTION -->\nok`)
    expect(name === 'MCQ' ? s.mcq : s.numeric).toBeNull()
    expect(s.solution).toBe('ok')
    expect(error).toHaveBeenCalledTimes(1)
    expect(error.mock.calls[0][0]).toBe(line)
  })

  it.each([
    ['number', '{"value": 2.5}', { value: 2.5, tolerance: 0, unit: '', aliases: [] }],
    [
      'text value',
      '{"value": "3", "tolerance": "0.1", "unit": "s", "aliases": [1, "x"]}',
      {
        value: 3,
        tolerance: 0.1,
        unit: 's',
        aliases: ['1', 'x'],
      },
    ],
    ['not finite', '{"value": "many"}', null],
    ['missing value', '{"unit": "s"}', null],
  ])('ANSWER: %s', (_name, json, numeric) => {
    expect(parseQuestionSections(`<!-- ANSWER -->\n${json}`).numeric).toEqual(numeric)
  })

  it('MCQ answer that is not a number has no correct option', () => {
    expect(parseQuestionSections('<!-- MCQ -->\n{"options":["a","b"],"answer":"1"}').mcq).toEqual({
      options: ['a', 'b'],
      answer: null,
    })
  })
})

describe('questionLimits', () => {
  it.each([
    ['timeLimit 1.5 s', 'timeLimit: 1.5', { timeLimitMs: 1500, memoryLimitMb: null }],
    ['timeLimitMs wins', 'timeLimitMs: 700\ntimeLimit: 2', { timeLimitMs: 700, memoryLimitMb: null }],
    ['memoryLimit', 'memoryLimit: 128', { timeLimitMs: null, memoryLimitMb: 128 }],
    [
      'blank limits count as absent',
      'timeLimitMs:\ntimeLimit:\nmemoryLimitMb:\nmemoryLimit:',
      {
        timeLimitMs: null,
        memoryLimitMb: null,
      },
    ],
    ['blank ms falls through to seconds', 'timeLimitMs:\ntimeLimit: 2', { timeLimitMs: 2000, memoryLimitMb: null }],
    ['non-numeric counts as absent', 'memoryLimitMb: lots\nmemoryLimit: 64', { timeLimitMs: null, memoryLimitMb: 64 }],
  ])('%s', (_name, meta, limits) => {
    expect(toQuestion('dsa', { slug: 'q', body: doc(meta) })).toMatchObject(limits)
    expect(questionLimits({})).toEqual({ timeLimitMs: null, memoryLimitMb: null })
  })

  it('an empty order still reads 0', () => {
    expect(toListItem('dsa', { slug: 'q', frontmatter: doc('order:') }).order).toBe(0)
  })
})

describe('questionLanguages', () => {
  it.each([
    ['absent', {}, [...DEFAULT_LANGUAGES]],
    ['empty text', { languages: '' }, [...DEFAULT_LANGUAGES]],
    ['"[]"', { languages: [] }, []],
    ['single text', { languages: 'python' }, ['python']],
    ['list', { languages: ['cpp17', 'go'] }, ['cpp17', 'go']],
  ])('%s', (_name, meta, languages) => {
    expect(questionLanguages(meta)).toEqual(languages)
  })

  it('reads "[]" from a document as no languages', () => {
    expect(toQuestion('dsa', { slug: 'q', body: doc('languages: []') }).languages).toEqual([])
  })
})

describe('toListItem and toQuestion', () => {
  it('a list item takes the asked section, the slug as missing title and the notes file', () => {
    expect(toListItem('cs', { slug: 'os/paging', frontmatter: doc('notes: os.md\ntopic: OS') })).toMatchObject({
      section: 'cs',
      slug: 'os/paging',
      title: 'os/paging',
      topic: 'OS',
      notesFile: 'os.md',
    })
    expect(toListItem('cs', { slug: 'x', frontmatter: null }).title).toBe('x')
  })

  it('a question splits its cases and keeps the empty expected over output', () => {
    const body = doc(
      'title: Two Sum',
      'Find it.\n<!-- TESTS -->\n```json\n' +
        JSON.stringify({
          cases: [
            { stdin: '1', expected: '', output: 'x' },
            { input: '2', hidden: true },
            { stdin: '3', hidden: 0 },
          ],
          starter: { python: 'pass' },
          hiddenInSidecar: 4,
        }) +
        '\n```',
    )
    const q = toQuestion('dsa', { slug: 'two-sum', body })
    expect(q.title).toBe('Two Sum')
    expect(q.statement).toBe('Find it.')
    expect(q.tests).toHaveLength(3)
    expect(q.visibleTests.map((c) => c.stdin)).toEqual(['1', '3'])
    expect(q.visibleTests[0].expected).toBe('')
    expect(q.hiddenTests.map((c) => c.input)).toEqual(['2'])
    expect(q.starter).toEqual({ python: 'pass' })
    expect(q.hiddenInSidecar).toBe(4)
  })

  it('a TESTS array is readable but gives no cases', () => {
    const q = toQuestion('dsa', { slug: 'q', body: '<!-- TESTS -->\n[{"stdin":"1"}]' })
    expect(q).toMatchObject({ tests: [], visibleTests: [], starter: {}, hiddenInSidecar: 0 })
  })

  it('the opened question reads its meta even when the stored front matter was cut empty', () => {
    const body = '\uFEFF---\r\ntitle: Real\r\n---\r\nText'
    expect(toListItem('dsa', { slug: 'q', frontmatter: '' }).title).toBe('q')
    expect(toQuestion('dsa', { slug: 'q', body }).title).toBe('Real')
  })
})

describe('CR LF documents', () => {
  const lf =
    'Sum two numbers.\n\n<!-- HINTS -->\n- Read both.\n- Add them.\n- Print.\n\n' +
    '<!-- SETUP -->\n```sql\nCREATE TABLE t(a);\n```\n\n<!-- TESTS -->\n```json\n{"cases": [{"stdin": "1 2\\n", "expected": "3\\n"}]}\n```\n'
  it.each([
    ['without front matter', lf],
    ['with front matter', doc('title: Sum', lf)],
  ])('read like LF ones, %s', (_name, text) => {
    const crlf = text.replace(/\n/g, '\r\n')
    const q = toQuestion('dsa', { slug: 'sum', body: crlf })
    expect(q.hints).toEqual(['Read both.', 'Add them.', 'Print.'])
    expect(q).toEqual(toQuestion('dsa', { slug: 'sum', body: text }))
  })
})
