import { act, renderHook, waitFor } from '@testing-library/react'
import type { ReactNode } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SessionProvider, type SessionUser } from '@/core/session'
import { bridge } from '@/test/bridge'
import { deferred } from '@/test/deferred'
import { useBankProgress, useUserProgress } from '.'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const ada: SessionUser = { uid: 'u1', getIdToken: async () => 't' }
const bob: SessionUser = { uid: 'u2', getIdToken: async () => 't' }

function wrapperFor(holder: { user: SessionUser | null }) {
  return ({ children }: { children: ReactNode }) => <SessionProvider user={holder.user}>{children}</SessionProvider>
}

const meta = new Map<string, string>()

beforeEach(() => {
  bridge.reset()
  meta.clear()
  bridge.on('db_get_meta', ({ key }) => meta.get(key as string) ?? null)
  bridge.on('db_set_meta', ({ key, value }) => {
    meta.set(key as string, value as string)
    return null
  })
  bridge.on('db_set_progress', () => null)
  bridge.on('db_list_progress', () => ({ a: 'solved', b: 'attempted' }))
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

describe('useBankProgress', () => {
  it('without a user shows nothing and calls no command', () => {
    const { result } = renderHook(() => useBankProgress('dsa'), { wrapper: wrapperFor({ user: null }) })
    expect(result.current).toMatchObject({ loading: false, solvedCount: 0, favoritesCount: 0 })
    act(() => result.current.toggleFavorite('a'))
    act(() => result.current.setSolved('a', true))
    expect(bridge.invoke).not.toHaveBeenCalled()
  })

  it('status rules: markAttempted keeps solved, toggleSolved solves a fresh one, un-solving attempts', async () => {
    const { result } = renderHook(() => useBankProgress('dsa'), { wrapper: wrapperFor({ user: ada }) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    act(() => {
      result.current.markAttempted('a')
      result.current.toggleSolved('c')
      result.current.toggleSolved('a')
    })
    expect(bridge.calls('db_set_progress')).toEqual([
      { uid: 'u1', slug: 'c', status: 'solved' },
      { uid: 'u1', slug: 'a', status: 'attempted' },
    ])
    expect(result.current.isSolved('c')).toBe(true)
    expect(result.current.isAttempted('a')).toBe(true)
    expect(result.current.solvedCount).toBe(1)
  })

  it('a favourite toggled twice is absent, not false', async () => {
    const { result } = renderHook(() => useBankProgress('dsa'), { wrapper: wrapperFor({ user: ada }) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    act(() => result.current.toggleFavorite('a'))
    expect(result.current.favoritesCount).toBe(1)
    act(() => result.current.toggleFavorite('a'))
    await waitFor(() => expect(bridge.calls('db_set_meta')).toHaveLength(2))
    expect(meta.get('bankfav:u1:dsa')).toBe('{}')
  })

  it('drops the answer for a section left before it came', async () => {
    const slow = deferred<Record<string, string>>()
    bridge.on('db_list_progress', ({ section }) => (section === 'dsa' ? slow.promise : { z: 'solved' }))
    const { result, rerender } = renderHook(({ s }) => useBankProgress(s), {
      wrapper: wrapperFor({ user: ada }),
      initialProps: { s: 'dsa' },
    })
    rerender({ s: 'cs' })
    await waitFor(() => expect(result.current.isSolved('z')).toBe(true))
    await act(async () => slow.resolve({ a: 'solved' }))
    expect(result.current.isSolved('a')).toBe(false)
  })

  it('after a failed read ends loading and writes no favourites until a read succeeds', async () => {
    bridge.on('db_get_meta', () => {
      throw 'database is locked'
    })
    const holder = { user: ada as SessionUser | null }
    const { result, rerender } = renderHook(() => useBankProgress('dsa'), { wrapper: wrapperFor(holder) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.isSolved('a')).toBe(true)
    act(() => result.current.toggleFavorite('a'))
    expect(result.current.isFavorite('a')).toBe(true)
    expect(bridge.calls('db_set_meta')).toEqual([])
    expect(console.warn).toHaveBeenCalledWith(
      '[useBankProgress] favourites not written: the stored list could not be read',
    )
    bridge.on('db_get_meta', () => '{"x":true}')
    holder.user = bob
    rerender()
    await waitFor(() => expect(result.current.isFavorite('x')).toBe(true))
    act(() => result.current.toggleFavorite('a'))
    await waitFor(() => expect(meta.get('bankfav:u2:dsa')).toBe('{"x":true,"a":true}'))
  })

  it('unparsable favourites end loading as none', async () => {
    meta.set('bankfav:u1:dsa', '{oops')
    const { result } = renderHook(() => useBankProgress('dsa'), { wrapper: wrapperFor({ user: ada }) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.favoritesCount).toBe(0)
  })
})

describe('useUserProgress', () => {
  it('keys the guest record and builds several updates in one event on each other', async () => {
    const { result } = renderHook(() => useUserProgress(), { wrapper: wrapperFor({ user: null }) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.isUsingFallback).toBe(true)
    act(() => {
      result.current.updateSubjectProgress('Computer Networks', 140.4)
      result.current.updateSubjectDetails('OS', { completed: ['l1', 'l2', 'l3'], lastActiveId: 'l3', total: 4 })
      result.current.updateSubjectDetails('DB', { completed: ['x'], lastActiveId: null, total: 0 })
    })
    await waitFor(() => expect(bridge.calls('db_set_meta')).toHaveLength(3))
    const record = JSON.parse(meta.get('userprogress:guest')!)
    expect(record.subjects).toEqual({ 'Computer Networks': 100, OS: 75, DB: 0 })
    expect(record.subjectDetails.OS).toMatchObject({ completed: ['l1', 'l2', 'l3'], lastActiveId: 'l3' })
  })

  it('drops a stale answer of an earlier user', async () => {
    const slow = deferred<string | null>()
    bridge.on('db_get_meta', ({ key }) => (key === 'userprogress:u1' ? slow.promise : '{"subjects":{"B":5}}'))
    const holder = { user: ada as SessionUser | null }
    const { result, rerender } = renderHook(() => useUserProgress(), { wrapper: wrapperFor(holder) })
    holder.user = bob
    rerender()
    await waitFor(() => expect(result.current.progress.subjects).toEqual({ B: 5 }))
    await act(async () => slow.resolve('{"subjects":{"A":9}}'))
    expect(result.current.progress).toEqual({ subjects: { B: 5 }, subjectDetails: {} })
    expect(result.current.isUsingFallback).toBe(false)
  })

  it('a lecture completed before the stored record is read is kept and written on it once it arrives', async () => {
    const slow = deferred<string | null>()
    bridge.on('db_get_meta', () => slow.promise)
    const { result } = renderHook(() => useUserProgress(), { wrapper: wrapperFor({ user: ada }) })
    act(() => result.current.updateSubjectDetails('DBMS', { completed: ['dbms-1'], lastActiveId: 'dbms-1', total: 22 }))
    expect(bridge.calls('db_set_meta')).toHaveLength(0)
    await act(async () => slow.resolve('{"subjects":{"OS":40},"subjectDetails":{"OS":{"completed":["os-1"]}}}'))
    await waitFor(() => expect(bridge.calls('db_set_meta')).toHaveLength(1))
    const record = JSON.parse(meta.get('userprogress:u1')!)
    expect(record.subjects.OS).toBe(40)
    expect(record.subjectDetails.OS.completed).toEqual(['os-1'])
    expect(record.subjectDetails.DBMS.completed).toEqual(['dbms-1'])
    expect(result.current.progress.subjectDetails.DBMS?.completed).toEqual(['dbms-1'])
  })

  it.each([
    ['a failed read', () => Promise.reject('disk I/O error'), true],
    ['unparsable text', () => 'not json', false],
  ])('%s ends loading; writes follow only a successful read', async (_name, answer, blocked) => {
    bridge.on('db_get_meta', answer)
    const { result } = renderHook(() => useUserProgress(), { wrapper: wrapperFor({ user: ada }) })
    await waitFor(() => expect(result.current.loading).toBe(false))
    act(() => result.current.updateSubjectProgress('OS', 50))
    expect(result.current.progress.subjects).toEqual({ OS: 50 })
    await waitFor(() => expect(bridge.calls('db_set_meta')).toHaveLength(blocked ? 0 : 1))
  })
})
