import { act, renderHook, waitFor } from '@testing-library/react'
import type { ReactNode } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SessionProvider, type SessionUser } from '@/core/session'
import { bridge } from '@/test/bridge'
import {
  addSubmission,
  overallVerdict,
  patchSubmission,
  resetSubmissionStore,
  useAllSubmissions,
  type Submission,
} from './store'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const ada: SessionUser = { uid: 'u1', getIdToken: async () => 't' }
const bob: SessionUser = { uid: 'u2', getIdToken: async () => 't' }
const fields = { section: 'dsa', slug: 'two-sum', title: 'Two Sum', language: 'cpp17' }

let meta: Map<string, string>
const writes = (key: string) => bridge.calls('db_set_meta').filter((c) => c.key === key)
const stored = (key: string) => JSON.parse(meta.get(key) ?? '[]') as Submission[]

beforeEach(() => {
  bridge.reset()
  resetSubmissionStore()
  meta = new Map()
  bridge.on('db_get_meta', ({ key }) => meta.get(String(key)) ?? null)
  bridge.on('db_set_meta', ({ key, value }) => void meta.set(String(key), String(value)))
})
afterEach(() => vi.useRealTimers())

describe('overallVerdict', () => {
  const c = (index: number, verdict: string) => ({ index, pass: verdict === 'ok', verdict })
  it.each([
    [{ cases: [c(0, 'ok'), c(1, 'ok')], passed: 2, total: 2 }, 'Accepted'],
    [{ cases: [c(1, 'wrong_answer'), c(0, 'tle')], passed: 0, total: 2 }, 'Time Limit Exceeded'],
    [{ cases: [c(0, 'ok'), c(1, 'mle')], passed: 1, total: 2 }, 'Memory Limit Exceeded'],
    [{ cases: [c(0, 'internal_error')], passed: 0, total: 1 }, 'Runtime Error'],
    [{ cases: [], passed: 0, total: 0 }, 'Wrong Answer'],
    [{ cases: [], passed: 0, total: 0, error: 'x' }, 'Runtime Error'],
    [null, 'Runtime Error'],
  ])('%j is %s', (summary, verdict) => expect(overallVerdict(summary)).toBe(verdict))
})

describe('the submission store', () => {
  it('drops the oldest record when the 501st arrives', async () => {
    meta.set(
      'subs:u1',
      JSON.stringify(Array.from({ length: 500 }, (_, i) => ({ ...fields, id: `old${i}`, createdAt: i }))),
    )
    await addSubmission('u1', fields)
    const list = stored('subs:u1')
    expect(list).toHaveLength(500)
    expect(list[0].status).toBe('Queued')
    expect(list.at(-1)!.id).toBe('old498')
  })

  it('writes progress patches 400 ms later, once, and final ones at once', async () => {
    const id = (await addSubmission('u1', fields))!
    vi.useFakeTimers()
    const before = writes('subs:u1').length
    await patchSubmission('u1', id, { status: 'Running', phase: 'judging', passed: 1 })
    await patchSubmission('u1', id, { passed: 2 })
    expect(writes('subs:u1')).toHaveLength(before)
    await vi.advanceTimersByTimeAsync(400)
    expect(writes('subs:u1')).toHaveLength(before + 1)
    expect(stored('subs:u1')[0].passed).toBe(2)
    await patchSubmission('u1', id, { status: 'Finished', phase: 'done' })
    expect(writes('subs:u1')).toHaveLength(before + 2)
  })

  it('a stream of progress patches is written 400 ms after its first, not held until it stops', async () => {
    const id = (await addSubmission('u1', fields))!
    vi.useFakeTimers()
    const before = writes('subs:u1').length
    await patchSubmission('u1', id, { status: 'Running', phase: 'judging', passed: 1 })
    await vi.advanceTimersByTimeAsync(300)
    await patchSubmission('u1', id, { passed: 2 })
    await vi.advanceTimersByTimeAsync(100)
    expect(writes('subs:u1')).toHaveLength(before + 1)
    expect(stored('subs:u1')[0].passed).toBe(2)
  })

  it('a rejected immediate write rejects the call', async () => {
    const id = (await addSubmission('u1', fields))!
    bridge.on('db_set_meta', () => {
      throw 'disk full'
    })
    await expect(patchSubmission('u1', id, { status: 'Failed', phase: 'done' })).rejects.toBe('disk full')
  })

  it("a user switch writes the pending patch under the first user's key", async () => {
    const id = (await addSubmission('u1', fields))!
    vi.useFakeTimers()
    await patchSubmission('u1', id, { phase: 'judging', passed: 3 })
    await addSubmission('u2', { ...fields, slug: 'other' })
    await vi.advanceTimersByTimeAsync(1000)
    expect(stored('subs:u1')[0].passed).toBe(3)
    expect(stored('subs:u2').map((s) => s.slug)).toEqual(['other'])
    expect(writes('subs:u2').every((w) => !String(w.value).includes('two-sum'))).toBe(true)
  })

  it('ignores a load that answers after the user changed', async () => {
    let answer!: (v: string) => void
    bridge.on('db_get_meta', ({ key }) =>
      key === 'subs:u1'
        ? new Promise<string>((r) => (answer = r))
        : JSON.stringify([{ ...fields, id: 'b', status: 'Finished' }]),
    )
    const holder = { user: ada as SessionUser | null }
    const wrapper = ({ children }: { children: ReactNode }) => (
      <SessionProvider user={holder.user}>{children}</SessionProvider>
    )
    const { result, rerender } = renderHook(() => useAllSubmissions(), { wrapper })
    holder.user = bob
    rerender()
    await waitFor(() => expect(result.current.all.map((s) => s.id)).toEqual(['b']))
    await act(async () => answer(JSON.stringify([{ ...fields, id: 'a', status: 'Finished' }])))
    expect(result.current.all.map((s) => s.id)).toEqual(['b'])
  })
})
