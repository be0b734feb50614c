import { beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { bridge } from '@/test/bridge'
import { seededRng } from '@/test/rng'
import { buildAttempt, type AttemptDoc } from '../attemptModel'
import { scoreAttempt, type PoolQuestion } from '../oaEngine'
import {
  draftsOf,
  historyPoints,
  indexLectures,
  planRetry,
  problemLink,
  recheckCodeforces,
  shownResult,
} from './resultModel'

const MIN = 60_000
const START = 1_700_000_000_000

function finished(overrides: Partial<AttemptDoc> = {}, request: Parameters<typeof buildAttempt>[0] = {}): AttemptDoc {
  const doc = buildAttempt(
    {
      durationMins: 45,
      questions: [
        { slug: 'two-sum', section: 'dsa', title: 'Two Sum', difficulty: 'Easy', topic: 'Array' },
        {
          slug: '1900A',
          section: 'cp',
          title: 'Cover',
          difficulty: 'Medium',
          topic: 'Greedy',
          problemUrl: 'https://codeforces.com/contest/1900/problem/A',
        } as never,
        { slug: 'os-1', section: 'cs', title: 'Paging', difficulty: 'Hard', topic: 'Memory' },
      ],
      ...request,
    },
    'a1',
    'n1',
    START - MIN,
  )
  return {
    ...doc,
    status: 'submitted',
    startedAtMs: START,
    finishedAtMs: START + 45 * MIN,
    perProblem: {
      'two-sum': { solved: true, bestPassed: 5, bestTotal: 5, firstAcAtMs: START + 4 * MIN, timeSpentMs: 300_000 },
      '1900A': { bestPassed: 0, bestTotal: 0 },
      'os-1': { answered: true, aiScore: 40, aiMethod: 'mcq' },
    },
    ...overrides,
  }
}

beforeEach(() => {
  bridge.reset()
})

describe('shownResult', () => {
  it('scores an attempt without a stored result with the figures the seal stores', () => {
    const doc = finished()
    const sealed = scoreAttempt({
      questions: doc.questions,
      perProblem: doc.perProblem,
      submissions: [],
      startedAtMs: doc.startedAtMs,
      marking: doc.marking,
    })
    const shown = shownResult({ ...doc, result: null })
    expect({ ...shown, perQuestion: shown.perQuestion.map(({ problemUrl: _, ...q }) => q) }).toEqual(sealed)
    expect(shown.score).toBeGreaterThan(0)
    // a stored result is shown as it was stored, with the entry's problem link filled in
    const stored = shownResult({ ...doc, result: { ...sealed, score: 99 } })
    expect(stored.score).toBe(99)
    expect(stored.perQuestion[1].problemUrl).toBe('https://codeforces.com/contest/1900/problem/A')
  })
})

describe('historyPoints', () => {
  const at = (id: string, finishedAtMs: number | null, createdAtMs: number, scorePct: number) =>
    ({ id, status: 'submitted', finishedAtMs, createdAtMs, result: { scorePct } }) as Partial<AttemptDoc> & {
      id: string
    }

  it('orders by finish time (else creation), oldest first, whatever order the store lists them in', () => {
    // the store lists by last save: "b" was re-saved by a re-check and comes first
    const listed = [
      at('b', START + 10 * MIN, START, 70),
      at('c', START + 30 * MIN, START + 20 * MIN, 90),
      at('a', null, START - 60 * MIN, 40),
    ]
    expect(historyPoints(listed, 'b')).toEqual([
      { idx: 1, label: '#1', score: 40, isThis: false },
      { idx: 2, label: 'This', score: 70, isThis: true },
      { idx: 3, label: '#3', score: 90, isThis: false },
    ])
  })

  it('leaves out attempts in progress, deleted ones and ones without any score', () => {
    const listed = [
      at('done', START, START, 50),
      { ...at('live', START + 1, START, 10), status: 'in_progress' as never },
      { ...at('gone', START + 2, START, 10), deleted: true },
      { id: 'empty', status: 'expired', finishedAtMs: START + 3, perProblem: {} } as never,
      {
        id: 'raw',
        status: 'expired',
        finishedAtMs: START + 4,
        questions: [
          { slug: 'x', section: 'dsa', difficulty: 'Easy' },
          { slug: 'y', section: 'dsa', difficulty: 'Easy' },
        ],
        perProblem: { x: { solved: true } },
      } as never,
    ]
    // one without a stored result is scored from its record: one of two equal questions solved
    expect(historyPoints(listed, 'done').map((p) => [p.label, p.score])).toEqual([
      ['This', 50],
      ['#2', 50],
    ])
  })
})

describe('problemLink', () => {
  const lectures = indexLectures([
    {
      id: 'leetcode-essential',
      lectures: [
        { id: 'le-3', title: '', videoId: '', notes: '3.md', problemUrl: 'https://leetcode.com/problems/Two-Sum/' },
      ],
    },
    {
      id: 'extra-leetcode',
      lectures: [
        { id: 'ex-1', title: '', videoId: '', notes: '1.md', problemUrl: 'https://leetcode.com/problems/two-sum/' },
        { id: 'ex-2', title: '', videoId: '', notes: '2.md', problemUrl: 'https://leetcode.com/problems/lru-cache/' },
      ],
    },
  ])

  it.each([
    ['a Codeforces question', { slug: '1900A', section: 'cp', kind: 'cf' }, '/cp-sheet/1900A'],
    [
      'a LeetCode problem of both playlists',
      {
        slug: 'lc-1',
        section: 'leetcode',
        kind: 'leetcode',
        problemUrl: 'https://leetcode.com/problems/two-sum/description',
      },
      '/subjects/leetcode-essential?lecture=le-3',
    ],
    [
      'a LeetCode problem of the second playlist',
      { slug: 'lc-146', section: 'leetcode', kind: 'leetcode', problemUrl: 'https://leetcode.com/problems/lru-cache' },
      '/subjects/extra-leetcode?lecture=ex-2',
    ],
    [
      'a LeetCode problem of no playlist',
      {
        slug: 'lc-9',
        section: 'leetcode',
        kind: 'leetcode',
        problemUrl: 'https://leetcode.com/problems/palindrome-number',
      },
      '/section/leetcode/lc-9',
    ],
    ['any other question', { slug: 'os-1', section: 'cs', kind: 'concept' }, '/section/cs/os-1'],
  ])('%s', (_, question, link) => {
    expect(problemLink(question, lectures)).toBe(link)
  })
})

describe('draftsOf', () => {
  it('names the non-empty drafts by kind', () => {
    expect(draftsOf({ code: { mcq: '2', numeric: '', answer: '  ', sql: 'SELECT 1', python: 'print(1)' } })).toEqual([
      { kind: 'mcq', label: 'Selected option', text: '2' },
      { kind: 'sql', label: 'SQL', text: 'SELECT 1' },
      { kind: 'python', label: 'python', text: 'print(1)' },
    ])
  })
})

describe('recheckCodeforces', () => {
  const submission = (offsetMs: number, verdict = 'OK') => ({
    id: offsetMs,
    creationTimeSeconds: Math.floor((START + 45 * MIN + offsetMs) / 1000),
    verdict,
    problem: { contestId: 1900, index: 'A' },
  })

  it.each([
    ['10 minutes after the end', [submission(10 * MIN)], true],
    ['an hour after the end', [submission(60 * MIN)], false],
    ['before the start', [submission(-50 * MIN)], false],
    ['rejected in time', [submission(5 * MIN, 'WRONG_ANSWER')], false],
  ])('an accepted submission %s', async (_, result, found) => {
    bridge.on('cf_status', () => ({ status: 'OK', result }))
    bridge.on('db_save_oa_attempt', () => null)
    const outcome = await recheckCodeforces(finished(), '1900A', 'tourist')
    expect(outcome.found).toBe(found)
    expect(bridge.calls('cf_status')).toEqual([{ handle: 'tourist' }])
    const saves = bridge.calls('db_save_oa_attempt')
    expect(saves).toHaveLength(found ? 1 : 0)
    if (outcome.found) {
      const saved = JSON.parse(saves[0].payload as string) as AttemptDoc
      expect(saved.perProblem['1900A']).toMatchObject({
        solved: true,
        solvedAtMs: result[0].creationTimeSeconds * 1000,
      })
      expect((saved.result as { solvedCount: number }).solvedCount).toBe(2)
      expect(outcome.attempt.id).toBe('a1')
    }
  })

  it('counts from now when the attempt has no finish time', async () => {
    bridge.on('cf_status', () => ({ status: 'OK', result: [submission(60 * MIN)] }))
    bridge.on('db_save_oa_attempt', () => null)
    const outcome = await recheckCodeforces(finished({ finishedAtMs: null }), '1900A', 'h', START + 100 * MIN)
    expect(outcome.found).toBe(true)
  })

  it.each([
    ['no handle', '1900A', ' ', 'Add your Codeforces handle in Settings first.'],
    ['no problem link', 'two-sum', 'h', "This problem's Codeforces link couldn't be parsed."],
  ])('refuses with %s', async (_, slug, handle, message) => {
    await expect(recheckCodeforces(finished(), slug, handle)).rejects.toThrow(message)
    expect(bridge.calls('cf_status')).toHaveLength(0)
  })
})

describe('planRetry', () => {
  const pool: PoolQuestion[] = Array.from({ length: 12 }, (_, i) => ({
    slug: `q${i}`,
    section: i % 2 ? 'leetcode' : 'dsa',
    title: `Q${i}`,
    difficulty: ['Easy', 'Medium', 'Hard'][i % 3],
    topic: ['Greedy', 'Memory', 'Array'][i % 3],
  }))

  it.each([
    [45, 36],
    [30, 30],
    [20, 30],
  ])('after a %d-minute exam it lasts %d minutes', (mins, expected) => {
    const doc = finished({}, { durationMins: mins })
    expect(planRetry(doc, shownResult(doc), pool, seededRng(1))!.durationMins).toBe(expected)
  })

  it('draws as many weak-topic questions as the attempt had, titled by the two weakest topics', () => {
    const doc = finished()
    const plan = planRetry(doc, shownResult(doc), pool, seededRng(7))!
    expect(plan.title).toBe('Retry · Weak Areas (Greedy, Memory)')
    expect(plan.questions).toHaveLength(3)
    expect(plan.questions!.every((q) => ['Greedy', 'Memory'].includes(q.topic!))).toBe(true)
    expect(plan.questions!.map((q) => [q.section, (q as { kind?: string }).kind])).toEqual(
      plan.questions!.map((q) => [q.section, q.section === 'leetcode' ? 'leetcode' : 'judge']),
    )
    expect(plan.marking).toEqual(doc.marking)
  })

  it.each([
    [1, 2],
    [6, 4],
  ])('an attempt of %d questions gives a retry of %d', (n, expected) => {
    const questions = Array.from({ length: n }, (_, i) => ({ slug: `x${i}`, section: 'dsa', topic: 'Greedy' }))
    const doc = finished({ perProblem: {} }, { questions })
    const plan = planRetry(doc, shownResult(doc), pool, seededRng(3))!
    expect(plan.questions).toHaveLength(expected)
    expect(plan.title).toBe('Retry · Weak Areas (Greedy)')
  })

  it('plans nothing from an empty pool', () => {
    const doc = finished()
    expect(planRetry(doc, shownResult(doc), [])).toBeNull()
  })
})
