import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { renderHook, waitFor } from '@testing-library/react'
import type { ReactNode } from 'react'
import { bridge } from '@/test/bridge'
import { SessionProvider } from '@/core/session'
import { CP_TESTS, countCpProblems, mergeCpProgress, useCpProgress, type CpTest } from './useCpProgress'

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
    expect(countCpProblems(CP_TESTS)).toBe(0)
  })
})

describe('useCpProgress', () => {
  it('reads "cp:<uid>" and counts the marked problems', async () => {
    bridge.on('db_get_meta', () => '{"solved":{"a":true,"b":false,"c":true}}')
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(user) })
    expect(result.current.loading).toBe(true)
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(bridge.calls('db_get_meta')).toEqual([{ key: 'cp:u1' }])
    expect([result.current.cpSolved, result.current.cpTotal]).toEqual([2, 0])
  })

  it('without a user is the empty record, not loading, and reads nothing', () => {
    const { result } = renderHook(() => useCpProgress(), { wrapper: wrapper(null) })
    expect(result.current).toMatchObject({ loading: false, cpSolved: 0, cpTotal: 0 })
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
