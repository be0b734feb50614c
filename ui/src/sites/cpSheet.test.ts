import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { SITE_BASE } from '@/content'
import { CODEFORCES_SITE } from './codeforces'
import {
  acceptedSetCached,
  clearAcceptedCache,
  cpProblemUrl,
  fetchCpSolution,
  getCpSheetProblem,
  listCpSheet,
  normalizeDifficulty,
  verifySheetProblem,
} from './cpSheet'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const judge = CODEFORCES_SITE
const fetchMock = vi.fn<typeof fetch>()

beforeEach(() => {
  bridge.reset()
  fetchMock.mockReset()
  vi.stubGlobal('fetch', fetchMock)
  clearAcceptedCache()
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

describe('cpProblemUrl', () => {
  const p = `${judge}/problemset/problem/1999/D`
  const c = `${judge}/contest/1613/problem/C`
  it.each([
    ['the problem address first', { problemUrl: p, cfUrl: c }, `see ${judge}/gym/1/problem/A`, p],
    ['cfUrl when problemUrl is not a judge problem', { problemUrl: 'https://example.com/x', cfUrl: c }, '', c],
    ['a blog address is not a problem', { problemUrl: `${judge}/blog/entry/1`, cfUrl: null }, '', null],
    ['then the first judge link of the text', {}, `Read [it](${c}) or "${p}"`, c],
    ['up to a quote or a blank', {}, `href='${judge}/gym/102/problem/B' x`, `${judge}/gym/102/problem/B`],
    ['another host in the text is no link', {}, 'https://example.com/contest/1/problem/A', null],
    ['nothing at all', {}, '', null],
  ])('%s', (_name, meta, text, expected) => {
    expect(cpProblemUrl(meta, text)).toBe(expected)
  })

  it('ignores letter case in the address pattern', () => {
    const upper = `${judge.toUpperCase()}/PROBLEMSET/PROBLEM/1/A`
    expect(cpProblemUrl({ problemUrl: upper })).toBe(upper)
  })
})

describe('normalizeDifficulty', () => {
  it.each([
    ['easy', 'Easy'],
    [' med ', 'Medium'],
    ['MEDIUM', 'Medium'],
    ['Hard', 'Hard'],
    [' Expert ', 'Expert'],
    ['', ''],
    [null, ''],
  ])('%s gives %s', (value, level) => {
    expect(normalizeDifficulty(value)).toBe(level)
  })
})

describe('the sheet loader', () => {
  it('lists the "cp" section as sheet items', async () => {
    bridge.on('db_list_section', () => [
      {
        slug: 'cp-a',
        frontmatter: `---\ntitle: Watermelon\ntopic: Math\ndifficulty: med\nrating: 800\ntags: [brute, math]\ncfUrl: ${judge}/problemset/problem/4/A\nsourceSet: Sheet A\n---\n`,
      },
      { slug: 'cp-b', frontmatter: '' },
    ])
    expect(await listCpSheet()).toEqual([
      {
        slug: 'cp-a',
        title: 'Watermelon',
        problemUrl: `${judge}/problemset/problem/4/A`,
        topic: 'Math',
        difficulty: 'Medium',
        rating: 800,
        sourceSet: 'Sheet A',
        tags: ['brute', 'math'],
      },
      {
        slug: 'cp-b',
        title: 'cp-b',
        problemUrl: null,
        topic: 'General',
        difficulty: 'Medium',
        rating: null,
        sourceSet: '',
        tags: [],
      },
    ])
    expect(bridge.calls('db_list_section')).toEqual([{ section: 'cp' }])
  })

  it('a problem without an address in its front matter takes the judge link of its statement', async () => {
    bridge.on('db_get_question', () => ({
      slug: 'cp-c',
      section: 'cp',
      frontmatter: '',
      body: `---\ntitle: Two Buttons\n---\nSolve [the problem](${judge}/contest/520/problem/B).\n`,
    }))
    fetchMock.mockResolvedValue(new Response('  ## Idea\n\nBFS.  \n', { status: 200 }))
    const problem = await getCpSheetProblem('cp-c')
    expect(problem).toMatchObject({
      title: 'Two Buttons',
      problemUrl: `${judge}/contest/520/problem/B`,
      solution: '## Idea\n\nBFS.',
    })
    expect(bridge.calls('db_get_question')).toEqual([{ slug: 'cp-c' }])
  })

  it('a problem the store does not have is null; another store error is passed on', async () => {
    bridge.on('db_get_question', () => {
      throw 'Query returned no rows'
    })
    expect(await getCpSheetProblem('gone')).toBeNull()
    bridge.on('db_get_question', () => {
      throw 'poisoned lock: another task failed inside'
    })
    await expect(getCpSheetProblem('x')).rejects.toBe('poisoned lock: another task failed inside')
  })
})

describe('fetchCpSolution', () => {
  it('asks the maker\'s site for "<slug>.md", encoded', async () => {
    fetchMock.mockResolvedValue(new Response('text', { status: 200 }))
    await fetchCpSolution('dp/a b')
    expect(fetchMock).toHaveBeenCalledWith(`${SITE_BASE}/get-cp?path=dp%2Fa%20b.md`)
  })

  it.each([
    ['a failed answer', () => Promise.resolve(new Response('missing', { status: 404 }))],
    ['no network', () => Promise.reject(new TypeError('Failed to fetch'))],
  ])('%s gives an empty solution', async (_name, answer) => {
    fetchMock.mockImplementation(answer)
    expect(await fetchCpSolution('x')).toBe('')
  })
})

describe('verifySheetProblem', () => {
  const ok = (...keys: [number, string][]) => ({
    status: 'OK',
    result: keys.map(([contestId, index], id) => ({
      id,
      verdict: 'OK',
      creationTimeSeconds: 1,
      problem: { contestId, index },
    })),
  })
  function judgeAnswers(answers: (() => unknown)[]) {
    let resolveHeld: (() => void) | null = null
    bridge.on('cf_status', () => {
      const next = answers.shift()!
      return next === HOLD ? new Promise((go) => (resolveHeld = () => go(ok([1, 'A'])))) : next()
    })
    return { release: () => resolveHeld?.() }
  }
  const HOLD = () => null

  it('answers accepted by the problem key of the address; an address that does not parse needs no request', async () => {
    judgeAnswers([() => ok([520, 'B'])])
    expect(await verifySheetProblem('Alice', `${judge}/contest/520/problem/b`)).toEqual({
      accepted: true,
      reason: null,
    })
    expect(await verifySheetProblem('Alice', `${judge}/problemset/problem/4/A`)).toEqual({
      accepted: false,
      reason: null,
    })
    expect(await verifySheetProblem('Alice', `${judge}/blog/entry/7`)).toEqual({
      accepted: false,
      reason: 'unparseable-url',
    })
    expect(bridge.calls('cf_status')).toEqual([{ handle: 'Alice' }])
  })

  it('an empty handle is refused', async () => {
    await expect(acceptedSetCached('  ')).rejects.toThrow('No Codeforces handle linked.')
  })

  it('shares a request in flight even when forced, reuses a set for 60 s unless forced', async () => {
    vi.useFakeTimers({ now: 0, toFake: ['Date'] })
    const judgeCalls = judgeAnswers([HOLD, () => ok([2, 'B']), () => ok([3, 'C'])])
    const first = acceptedSetCached('Alice', { force: true })
    const second = acceptedSetCached(' alice ', { force: true })
    judgeCalls.release()
    expect([...(await first)]).toEqual(['1/A'])
    expect(await second).toBe(await first)
    expect(bridge.calls('cf_status')).toHaveLength(1)

    vi.setSystemTime(59_999)
    expect([...(await acceptedSetCached('ALICE'))]).toEqual(['1/A'])
    expect([...(await acceptedSetCached('alice', { force: true }))]).toEqual(['2/B'])
    vi.setSystemTime(59_999 + 60_000)
    expect([...(await acceptedSetCached('alice'))]).toEqual(['3/C'])
    expect(bridge.calls('cf_status')).toHaveLength(3)
  })

  it('a failed request is dropped, so the next check asks again', async () => {
    judgeAnswers([() => ({ status: 'FAILED', comment: 'Call limit exceeded' }), () => ok([1, 'A'])])
    await expect(acceptedSetCached('bob')).rejects.toThrow('Call limit exceeded')
    expect([...(await acceptedSetCached('bob'))]).toEqual(['1/A'])
  })
})
