import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import type { SqlExecResult } from '../commands'
import { gradeMcq, gradeNumeric, gradeSqlLocally, gradeSqlRemotely, hasSqlCode } from './graders'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const table = (rows: unknown[][], truncated = false): SqlExecResult => ({
  columns: ['a'],
  rows,
  row_count: rows.length,
  truncated,
  statements: 1,
})

// the reference and the answer each get a scratch session; the query text picks the answer
function engine(results: Record<string, SqlExecResult>) {
  bridge.on('sql_session_open', () => null)
  bridge.on('sql_session_close', () => null)
  bridge.on('sql_session_exec', ({ query }) => {
    const r = results[String(query)]
    if (!r) throw 'no such table: t'
    return r
  })
}

const question = (ref: string) => ({
  slug: 'q',
  setup: 'CREATE TABLE t(a);',
  solution: `Use this:\n\n\`\`\`SQL\n${ref}\n\`\`\`\n`,
})

beforeEach(() => bridge.reset())
afterEach(() => vi.restoreAllMocks())

describe('gradeSqlLocally', () => {
  it.each([
    ['unordered reference, rows in another order', 'SELECT a FROM t', [[1], [2]], [[2], [1]], true],
    ['ORDER BY reference, rows in another order', 'SELECT a FROM t ORDER\n  BY a', [[1], [2]], [[2], [1]], false],
    ['0.1 + 0.2 against 0.3', 'SELECT a FROM t', [[0.3]], [[0.1 + 0.2]], true],
  ])('%s', async (_, ref, expected, got, correct) => {
    engine({ [ref]: table(expected), answer: table(got) })
    expect((await gradeSqlLocally(question(ref), 'answer'))?.correct).toBe(correct)
  })

  it('cannot decide on a result cut at the row cap, even a correct one', async () => {
    const rows = Array.from({ length: 500 }, (_, i) => [i])
    engine({ 'SELECT a FROM t': table(rows, true), answer: table(rows, true) })
    expect(await gradeSqlLocally(question('SELECT a FROM t'), 'answer')).toBeNull()
  })

  it('closes every scratch session it opened', async () => {
    engine({ 'SELECT a FROM t': table([[1]]), answer: table([[1]]) })
    await gradeSqlLocally(question('SELECT a FROM t'), 'answer')
    await Promise.resolve()
    const opened = bridge.calls('sql_session_open').map((c) => c.id)
    expect(opened.every((id) => /^oa-sql-grade:q:(ref|ans):[0-9a-z]{6}$/.test(String(id)))).toBe(true)
    await vi.waitFor(() =>
      expect(
        bridge
          .calls('sql_session_close')
          .map((c) => c.id)
          .sort(),
      ).toEqual([...opened].sort()),
    )
  })

  it.each([
    ['a failing answer', 'bad', /^Your query failed to execute: no such table: t$/, 'Your query failed'],
    ['a row count mismatch', 'two', /^Result mismatch: expected 1 row\(s\), got 2\.$/, ''],
  ])('%s', async (_, answer, feedback) => {
    engine({ 'SELECT a FROM t': table([[1]]), two: table([[1], [2]]) })
    expect((await gradeSqlLocally(question('SELECT a FROM t'), answer))?.feedback).toMatch(feedback)
  })

  it('a reference that fails leaves grading to the service', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    engine({})
    expect(await gradeSqlLocally(question('SELECT nope'), 'x')).toBeNull()
    expect(warn.mock.calls[0][0]).toBe('[sqlGrading] reference query failed — cannot grade locally:')
  })
})

describe('gradeSqlRemotely', () => {
  it('reports a failed request with the status and the first 200 characters', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('x'.repeat(300), { status: 502 })),
    )
    await expect(gradeSqlRemotely(question('SELECT 1'), 'SELECT 1')).rejects.toThrow(
      `Grading failed (502): ${'x'.repeat(200)}`,
    )
    vi.unstubAllGlobals()
  })

  it('posts the reference query and the sample table', async () => {
    const fetch = vi.fn(async () => new Response('{"verdict":"correct","score":100,"feedback":"ok"}'))
    vi.stubGlobal('fetch', fetch)
    const q = {
      ...question('SELECT 1'),
      solution: 'x\n| a | b |\n| 1 | 2 |\nafter\n```sql\nSELECT 1\n```',
      statement: '  S  ',
    }
    expect((await gradeSqlRemotely(q, 'ans')).verdict).toBe('correct')
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit]
    expect(url.endsWith('/grade-sql-practice')).toBe(true)
    expect(JSON.parse(String(init.body))).toMatchObject({
      statement: 'S',
      referenceQuery: 'SELECT 1',
      sampleOutput: '| a | b |\n| 1 | 2 |',
      answer: 'ans',
    })
    vi.unstubAllGlobals()
  })
})

describe('answer graders', () => {
  const mcq = { mcq: { options: ['A', 'B', 'C'], answer: 1 } }
  it.each([
    ['b', true],
    ['1', true],
    [1, true],
    ['A', false],
    ['7', false],
  ])('MCQ answer %j is %s', (answer, correct) => expect(gradeMcq(mcq, answer).correct).toBe(correct))

  it('names the right letter when wrong', () =>
    expect(gradeMcq(mcq, 'c').feedback).toBe('Incorrect. The correct option was (B).'))

  const key = { value: 1000, tolerance: 0, unit: '', aliases: ['One  Thousand'] }
  it.each([
    ['1,000', true],
    ['  one thousand ', true],
    ['999', false],
    ['', false],
  ])('numeric answer %j is %s', (answer, correct) => expect(gradeNumeric(key, answer).correct).toBe(correct))

  it('reads an empty answer as 0 and names the unit', () => {
    expect(gradeNumeric({ value: 0, tolerance: 0, unit: '', aliases: [] }, '').correct).toBe(true)
    expect(gradeNumeric({ ...key, unit: 'kg' }, '1').feedback).toBe('Incorrect. Expected 1000 kg.')
    expect(gradeNumeric(null, '1').feedback).toBe('No answer key.')
  })

  it.each([
    ['-- only a comment\n/* and a block */', false],
    ['SELECT 1 -- trailing', true],
  ])('hasSqlCode(%j) is %s', (text, has) => expect(hasSqlCode(text)).toBe(has))
})
