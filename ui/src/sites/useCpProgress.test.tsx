import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, renderHook, waitFor } from '@testing-library/react'
import type { ReactNode } from 'react'
import { bridge } from '@/test/bridge'
import { SessionProvider } from '@/core/session'
import {
  CP_TESTS,
  countCpProblems,
  effectiveLimitMins,
  getCpContest,
  mergeCpProgress,
  useCpProgress,
  type CpTest,
} from './useCpProgress'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

beforeEach(() => {
  bridge.reset()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

const user = { uid: 'u1', getIdToken: async () => 't' }
const wrapper =
  (u: typeof user | null) =>
  ({ children }: { children: ReactNode }) => <SessionProvider user={u}>{children}</SessionProvider>

describe('mergeCpProgress', () => {
  it.each([
    ['nothing stored', null, {}],
    ['unreadable text', '{oops', {}],
    ['not an object', '[1,2]', {}],
    [
      'a partial record',
      '{"handle":"tourist","solved":{"test-1/c1/q1":true}}',
      { handle: 'tourist', solved: { 'test-1/c1/q1': true } },
    ],
    [
      'a field of the wrong shape',
      '{"handle":5,"timers":"x","done":{"test-1/c1":true}}',
      { done: { 'test-1/c1': true } },
    ],
  ])('%s', (_name, text, fields) => {
    expect(mergeCpProgress(text)).toEqual({
      handle: '',
      solved: {},
      attempted: {},
      timers: {},
      done: {},
      customLimits: {},
      ...fields,
    })
  })
})

describe('countCpProblems', () => {
  it('counts every problem of every contest', () => {
    const problem = { topic: 'DP', rating: 1200, sheetNo: 1, url: '' }
    const tests = [
      { id: 't1', contests: [{ problems: [problem, problem] }, { problems: [problem] }] },
      { id: 't2', contests: [] },
    ] as unknown as CpTest[]
    expect(countCpProblems(tests)).toBe(3)
    expect(countCpProblems(CP_TESTS)).toBe(5)
  })
})

describe('useCpProgress', () => {
  it('reads "cp:<uid>" and counts the marked problems', async () => {
    bridge.on('db_get_meta', () => '{"solved":{"a":true,"b":false,"c":true}}')
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(user) })
    expect(result.current.loading).toBe(true)
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(bridge.calls('db_get_meta')).toEqual([{ key: 'cp:u1' }])
    expect([result.current.cpSolved, result.current.cpTotal]).toEqual([2, 5])
  })

  it('without a user is the empty record, not loading, and reads nothing', () => {
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(null) })
    expect(result.current).toMatchObject({ loading: false, cpSolved: 0, cpTotal: 5 })
    expect(bridge.calls('db_get_meta')).toEqual([])
  })

  it('a failed read ends loading with the empty record', async () => {
    bridge.on('db_get_meta', () => {
      throw 'store closed'
    })
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(user) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.cpSolved).toBe(0)
  })
})

describe('effectiveLimitMins', () => {
  it.each([
    [0, 150],
    ['abc', 150],
    [-5, 150],
    [2.5, 150],
    [null, 150],
    [45, 45],
    ['45', 45],
    [500, 300],
  ])('%s falls to %s', (custom, minutes) => {
    expect(effectiveLimitMins(custom, 150)).toBe(minutes)
  })
})

describe('useCpProgress updates', () => {
  // writes of one key go out one after another, a moment after the change
  const settled = () => act(() => new Promise((go) => setTimeout(go, 0)))
  const stored = async () => {
    await settled()
    const writes = bridge.calls('db_set_meta')
    return JSON.parse(String(writes[writes.length - 1].value)) as Record<string, Record<string, unknown>>
  }
  async function loaded(record: object | null = null) {
    bridge.on('db_get_meta', () => (record === null ? null : JSON.stringify(record)))
    bridge.on('db_set_meta', () => null)
    const hook = renderHook(() => useCpProgress(), { wrapper: wrapper(user) })
    await waitFor(() => expect(hook.result.current.loading).toBe(false))
    return hook
  }

  it('writes the whole record from the latest one, so updates in one event add up', async () => {
    const { result } = await loaded({ handle: 'old', solved: { 'test-1/c1/q5': true } })
    act(() => {
      result.current.toggleSolved('test-2', 'c7', 2)
      result.current.markAttempted('test-2', 'c7', 0)
      result.current.setHandle('  tourist ')
    })
    await settled()
    expect(bridge.calls('db_set_meta').map((c) => c.key)).toEqual(['cp:u1', 'cp:u1', 'cp:u1'])
    expect(await stored()).toEqual({
      handle: 'tourist',
      solved: { 'test-1/c1/q5': true, 'test-2/c7/q3': true },
      attempted: { 'test-2/c7/q1': true },
      timers: {},
      done: {},
      customLimits: {},
    })
    expect(result.current.isSolved('test-2', 'c7', 2)).toBe(true)
  })

  it('an unchanged record is not written', async () => {
    const { result } = await loaded({ solved: { 'test-1/c1/q1': true }, attempted: { 'test-1/c1/q1': true } })
    act(() => {
      result.current.setProblemSolved('test-1', 'c1', 0, true)
      result.current.markAttempted('test-1', 'c1', 0)
      result.current.resetTimer('test-1', 'c1')
    })
    await settled()
    expect(bridge.calls('db_set_meta')).toEqual([])
  })

  it('a start keeps its first time; a reset clears the start and submission and keeps the solved marks', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_000_000)
    const { result } = await loaded({ solved: { 'test-1/c1/q2': true } })
    act(() => result.current.startTimer('test-1', 'c1', 45))
    vi.spyOn(Date, 'now').mockReturnValue(2_000_000)
    act(() => result.current.startTimer('test-1', 'c1', 90))
    expect(result.current.getStartedAt('test-1', 'c1')).toBe(1_000_000)
    expect(result.current.getCustomLimitMins('test-1', 'c1')).toBe(45)
    act(() => result.current.submitContest('test-1', 'c1'))
    expect(result.current.isContestDone('test-1', 'c1')).toBe(true)

    act(() => result.current.resetTimer('test-1', 'c1'))
    expect(await stored()).toMatchObject({
      solved: { 'test-1/c1/q2': true },
      timers: { 'test-1/c1': null },
      done: { 'test-1/c1': null },
    })
    expect(result.current.getStartedAt('test-1', 'c1')).toBeNull()
    expect(result.current.isContestDone('test-1', 'c1')).toBe(false)
    expect(result.current.solvedCountForContest('test-1', 'c1')).toBe(1)
  })

  it('counts a contest by its own key, so "test-1/c1" never counts "test-1/c10"', async () => {
    const { result } = await loaded({
      solved: { 'test-1/c1/q1': true, 'test-1/c10/q1': true, 'test-1/c10/q2': true, 'test-1/c1/q3': false },
      attempted: { 'test-1/c10/q4': true, 'test-1/c1/q2': true },
    })
    expect(result.current.solvedCountForContest('test-1', 'c1')).toBe(1)
    expect(result.current.solvedCountForContest('test-1', 'c10')).toBe(2)
    expect(result.current.attemptedCountForContest('test-1', 'c1')).toBe(1)
    expect(result.current.solvedCountForTest('test-1')).toBe(3)
    expect(result.current.solvedCountForTest('test-10')).toBe(0)
  })

  it('verification marks only accepted, unsolved problems, in one write, and answers how many', async () => {
    const { result } = await loaded({ solved: { 'test-1/c1/q1': true } })
    const contest = getCpContest('test-1', 'c1')!
    const accepted = new Set([contest.problems[0].url, contest.problems[3].url])
    let marked = -1
    act(() => {
      marked = result.current.applyCfVerification('test-1', contest, (p) => accepted.has(p.url))
    })
    expect(marked).toBe(1)
    expect((await stored()).solved).toEqual({ 'test-1/c1/q1': true, 'test-1/c1/q4': true })
    act(() => {
      marked = result.current.applyCfVerification('test-1', contest, (p) => accepted.has(p.url))
    })
    expect(marked).toBe(0)
    await settled()
    expect(bridge.calls('db_set_meta')).toHaveLength(1)
  })

  it('a change before the stored record has been read writes nothing, so it cannot replace that record', async () => {
    let answer: (text: string) => void = () => undefined
    bridge.on('db_get_meta', () => new Promise<string>((go) => (answer = go)))
    bridge.on('db_set_meta', () => null)
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(user) })
    act(() => result.current.toggleSolved('test-1', 'c1', 0))
    await act(async () => answer('{"solved":{"test-1/c1/q2":true}}'))
    await settled()
    expect(bridge.calls('db_set_meta')).toEqual([])
    expect(result.current.solvedCountForContest('test-1', 'c1')).toBe(1)
  })

  it('without a user nothing is stored and the programme shows nothing solved', async () => {
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(null) })
    act(() => {
      result.current.startTimer('test-1', 'c1', 30)
      result.current.toggleSolved('test-1', 'c1', 0)
    })
    await settled()
    expect(bridge.invoke).not.toHaveBeenCalled()
    expect(result.current.getStartedAt('test-1', 'c1')).toBeNull()
    expect(result.current.cpSolved).toBe(0)
  })

  it('a failed write is logged and the change stays on screen', async () => {
    bridge.on('db_get_meta', () => null)
    bridge.on('db_set_meta', () => {
      throw 'disk full'
    })
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(user) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    act(() => result.current.toggleSolved('test-1', 'c1', 0))
    await waitFor(() => expect(console.warn).toHaveBeenCalledWith('[useCpProgress] persist failed:', 'disk full'))
    expect(result.current.isSolved('test-1', 'c1', 0)).toBe(true)
  })
})
