// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
// The clock a test build keeps, a fresh one for each case, which a case can move; unmoved, it is the
// (faked) system clock.
const moved = vi.hoisted(() => ({ clock: null as import('@/core/clock').MovableClock | null }))
vi.mock('@/core/clock', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/core/clock')>()),
  now: () => moved.clock!.now(),
  monotonic: () => moved.clock!.monotonic(),
  after: (ms: number, run: () => void) => moved.clock!.after(ms, run),
  every: (ms: number, run: () => void) => moved.clock!.every(ms, run),
}))

import { movableClock } from '@/core/clock'
import { bridge } from '@/test/bridge'
import { buildAttempt, buildAttemptTiming, type AttemptDoc, type QuestionEntry } from './attemptModel'
import { TAKEN_OVER_MESSAGE, useAttempt, useAttemptActions } from './useOAAttempt'

const MIN = 60_000
const T0 = Date.UTC(2026, 0, 5, 9, 0, 0)

// the attempt store, as the native side keeps it: id → payload text
const store = new Map<string, string>()
const stored = (id: string) => JSON.parse(store.get(id) ?? 'null') as AttemptDoc | null

function q(slug: string, section: string, extra: Partial<QuestionEntry> = {}) {
  return { slug, section, title: slug, difficulty: 'Medium', topic: 'Array', ...extra }
}

beforeEach(() => {
  vi.useFakeTimers({ now: T0 })
  moved.clock = movableClock(() => Promise.resolve())
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  bridge.reset()
  store.clear()
  localStorage.clear()
  bridge.on('db_save_oa_attempt', ({ id, payload }) => {
    store.set(id as string, payload as string)
    return null
  })
  bridge.on('db_get_oa_attempt', ({ id }) => store.get(id as string) ?? null)
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

function seed(doc: AttemptDoc) {
  store.set(doc.id, JSON.stringify(doc))
  return doc
}

async function open(id: string) {
  const hook = renderHook(() => useAttempt(id))
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0)
  })
  return hook
}

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })

describe('new attempts', () => {
  it.each([
    ['60 minutes lasts 3,600,000 ms', { durationMins: 60 }, 3_600_000],
    ['no duration lasts 60 minutes', {}, 3_600_000],
    ['an unknown mode runs as standard', { durationMins: 30, mode: 'turbo' }, 1_800_000],
  ])('%s', (_name, request, ms) => {
    const doc = buildAttempt({ questions: [q('a', 'dsa')], ...request }, 'x', 'n', T0)
    expect(doc.durationMs).toBe(ms)
    expect(doc.mode).toBe('standard')
  })

  it('a 30-minute "cs" section gives each cs question 2 minutes and the coding ones none', () => {
    const questions = buildAttempt(
      { questions: [q('c1', 'cs'), q('d1', 'dsa'), q('c2', 'cs'), q('f1', 'cp'), q('l1', 'leetcode')] },
      'x',
      'n',
      T0,
    ).questions
    const timing = buildAttemptTiming(
      { mode: 'section', sectionMins: { cs: 30 }, sectionOrder: [], sectionNav: 'free', questionNav: 'free' },
      90 * MIN,
      questions,
      1,
    )
    expect(timing).toMatchObject({
      mode: 'section',
      // sections without minutes share the duration evenly
      sectionMs: { cs: 30 * MIN, dsa: 22.5 * MIN, cp: 22.5 * MIN, leetcode: 22.5 * MIN },
      questionMs: { c1: 2 * MIN, c2: 2 * MIN },
      sectionOrder: ['cs', 'dsa', 'cp', 'leetcode'],
    })
  })

  it('the mode time scale multiplies every budget', () => {
    const questions = buildAttempt({ questions: [q('c1', 'cs')] }, 'x', 'n', T0).questions
    const timing = buildAttemptTiming({ mode: 'question', questionMins: { c1: 10 } }, 60 * MIN, questions, 1.5)
    expect(timing).toEqual({ mode: 'question', questionMs: { c1: 15 * MIN } })
  })
})

describe('deleting', () => {
  it('an attempt never stored is saved as only its id and the deleted flag', async () => {
    localStorage.setItem('quarn:oa:ghost:two-sum:cpp17', 'int main(){}')
    localStorage.setItem('quarn:oa:integrity:ghost', '{}')
    localStorage.setItem('quarn:oa:other:two-sum:cpp17', 'kept')
    const { result } = renderHook(() => useAttemptActions())
    await act(() => result.current.deleteAttempt('ghost'))
    expect(stored('ghost')).toEqual({ id: 'ghost', deleted: true })
    expect(localStorage.getItem('quarn:oa:ghost:two-sum:cpp17')).toBeNull()
    expect(localStorage.getItem('quarn:oa:integrity:ghost')).toBeNull()
    expect(localStorage.getItem('quarn:oa:other:two-sum:cpp17')).toBe('kept')
  })
})

describe('the exam clock', () => {
  function started(extra: Partial<AttemptDoc> = {}) {
    const doc = buildAttempt({ durationMins: 60, questions: [q('a', 'dsa'), q('b', 'cs')] }, 'att', 'old', T0)
    return seed({ ...doc, startedAtMs: T0, ...extra })
  }

  it('setting the system clock back 10 minutes gives no time back', async () => {
    started()
    const { result, unmount } = await open('att')
    await advance(60_000)
    const before = result.current.remainingMs
    expect(before).toBe(59 * MIN)
    vi.setSystemTime(Date.now() - 10 * MIN)
    await advance(5_000)
    expect(result.current.remainingMs).toBeLessThanOrEqual(before)
    expect(result.current.remainingMs).toBeGreaterThanOrEqual(before - 6_000)
    unmount()
  })

  it('a 10-minute sleep between two beats is reported as a clock gap', async () => {
    started()
    const { result, unmount } = await open('att')
    await advance(3_000)
    expect(result.current.clockGapMs).toBe(0)
    vi.setSystemTime(Date.now() + 10 * MIN)
    await advance(1_000)
    expect(result.current.clockGapMs).toBeGreaterThanOrEqual(10 * MIN)
    act(() => result.current.clearClockGap())
    expect(result.current.clockGapMs).toBe(0)
    unmount()
  })

  it('a move of the clock past the end expires the exam as time passing does, with no clock gap', async () => {
    started({ durationMs: 2 * MIN })
    const { result, unmount } = await open('att')
    await advance(10_000)
    await act(async () => {
      await moved.clock!.advance(90_000)
    })
    expect(result.current.remainingMs).toBe(20_000)
    expect(result.current.expired).toBe(false)
    await act(async () => {
      await moved.clock!.advance(20_000)
    })
    expect(result.current.remainingMs).toBe(0)
    expect(result.current.expired).toBe(true)
    expect(result.current.clockGapMs).toBe(0)
    unmount()
  })

  it('an attempt not started yet shows its whole duration', async () => {
    seed(buildAttempt({ durationMins: 45, questions: [q('a', 'dsa')] }, 'att', 'old', T0))
    const { result, unmount } = await open('att')
    await advance(5_000)
    expect(result.current.remainingMs).toBe(45 * MIN)
    expect(result.current.expired).toBe(false)
    unmount()
  })

  it('giving up a question with 4 of its 10 minutes unused shortens the exam by 4 minutes', async () => {
    const doc = buildAttempt(
      {
        durationMins: 60,
        questions: [q('a', 'dsa'), q('b', 'dsa')],
        timing: { mode: 'question', perQuestionMins: 10 },
      },
      'att',
      'old',
      T0,
    )
    seed(doc)
    const { result, unmount } = await open('att')
    act(() => result.current.startExam())
    await advance(6 * MIN)
    expect(result.current.readUnitTiming()).toMatchObject({ key: 'a', budgetMs: 10 * MIN, spentMs: 6 * MIN })
    const before = result.current.readClock().remainingMs
    act(() => result.current.forfeitQuestionRemainder('a'))
    expect(result.current.readClock().remainingMs).toBe(before - 4 * MIN)
    expect(result.current.attempt?.forfeitedMs).toBe(4 * MIN)
    unmount()
  })
})

describe('the seal', () => {
  function live() {
    return seed(buildAttempt({ durationMins: 30, questions: [q('a', 'cs')] }, 'att', 'old', T0))
  }

  it('three failing saves put the live attempt back and raise the error', async () => {
    live()
    const { result, unmount } = await open('att')
    const saves = bridge.calls('db_save_oa_attempt').length
    bridge.on('db_save_oa_attempt', () => {
      throw 'disk full'
    })
    let failure: unknown = null
    await act(async () => {
      const sealing = result.current.seal({ reason: 'submitted' }).catch((e: unknown) => (failure = e))
      await vi.advanceTimersByTimeAsync(2_000)
      await sealing
    })
    expect(failure).toBe('disk full')
    expect(bridge.calls('db_save_oa_attempt').length - saves).toBe(3)
    expect(result.current.attempt?.status).toBe('in-progress')
    expect(result.current.live).toBe(true)
    expect(stored('att')?.status).toBe('in-progress')
    unmount()
  })

  it('seals, scores and clears the drafts when the save goes through', async () => {
    live()
    localStorage.setItem('quarn:oa:integrity:att', '{}')
    const { result, unmount } = await open('att')
    act(() => result.current.saveCode('a', 'python', 'print(1)'))
    await advance(500)
    expect(localStorage.getItem('quarn:oa:att:a:python')).toBe('print(1)')
    await act(() => result.current.seal({ reason: 'expired' }))
    const doc = stored('att')
    expect(doc).toMatchObject({ status: 'expired', judgingStatus: 'complete', finishedAtMs: Date.now() })
    expect(doc?.result).toMatchObject({ questionCount: 1 })
    expect(localStorage.getItem('quarn:oa:att:a:python')).toBeNull()
    expect(localStorage.getItem('quarn:oa:integrity:att')).toBeNull()
    unmount()
  })

  it('saves nothing and refuses when another window holds the attempt', async () => {
    live()
    const { result, unmount } = await open('att')
    const takenOver = { ...stored('att')!, sessionNonce: 'other-window', perProblem: { a: { answered: true } } }
    seed(takenOver)
    const saves = bridge.calls('db_save_oa_attempt').length
    await act(async () => {
      await expect(result.current.seal({ reason: 'expired' })).rejects.toThrow(TAKEN_OVER_MESSAGE)
    })
    expect(bridge.calls('db_save_oa_attempt').length).toBe(saves)
    expect(stored('att')).toEqual(takenOver)
    unmount()
  })

  it('resolves with the stored document when another window sealed it first', async () => {
    live()
    const { result, unmount } = await open('att')
    const sealed = {
      ...stored('att')!,
      sessionNonce: 'other-window',
      status: 'submitted' as const,
      result: { score: 2 },
    }
    seed(sealed)
    const saves = bridge.calls('db_save_oa_attempt').length
    let answer: AttemptDoc | null = null
    await act(async () => {
      answer = await result.current.seal({ reason: 'expired' })
    })
    expect(answer).toEqual(sealed)
    expect(result.current.attempt?.status).toBe('submitted')
    expect(bridge.calls('db_save_oa_attempt').length).toBe(saves)
    unmount()
  })

  it('a store that cannot be read at the seal is retried like the saves, then reported', async () => {
    live()
    const { result, unmount } = await open('att')
    let reads = 0
    bridge.on('db_get_oa_attempt', () => {
      reads++
      throw 'store locked'
    })
    let failure: unknown = null
    await act(async () => {
      const sealing = result.current.seal({ reason: 'submitted' }).catch((e: unknown) => (failure = e))
      await vi.advanceTimersByTimeAsync(2_000)
      await sealing
    })
    expect(failure).toBe('store locked')
    expect(reads).toBe(3)
    expect(result.current.attempt?.status).toBe('in-progress')
    unmount()
  })
})

describe('one writer at a time', () => {
  it('a second window taking the attempt over stops the first at its next guarded save', async () => {
    seed(buildAttempt({ durationMins: 30, questions: [q('a', 'cs'), q('b', 'cs')] }, 'att', 'creator', T0))
    const first = await open('att')
    const firstNonce = stored('att')!.sessionNonce
    await advance(6_000)
    const second = await open('att')
    const secondNonce = stored('att')!.sessionNonce
    expect(secondNonce).not.toBe(firstNonce)

    act(() => first.result.current.markAnswered('a'))
    await advance(1_000)
    expect(stored('att')!.sessionNonce).toBe(secondNonce)
    expect(stored('att')!.perProblem.a).toBeUndefined()

    // suspended for good: later changes of the first window are not written either
    await advance(6_000)
    act(() => first.result.current.markAnswered('b'))
    await advance(1_000)
    expect(stored('att')!.perProblem.b).toBeUndefined()

    act(() => second.result.current.markAnswered('b'))
    await advance(1_000)
    expect(stored('att')!.perProblem.b).toEqual({ answered: true })
    expect(stored('att')!.sessionNonce).toBe(secondNonce)
    first.unmount()
    second.unmount()
  })
})
