// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, renderHook, waitFor } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import { deferred } from '@/test/deferred'
import { CONTENT_SYNCED_EVENT } from '@/core/sync'
import { EMPTY_DASHBOARD, loadDashboardData, useDashboardData, type DashboardData } from './loadDashboardData'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const rows = (n: number) => Array.from({ length: n }, (_, i) => ({ slug: `q${i}` }))

beforeEach(() => {
  bridge.reset()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  bridge.on('db_list_sections', () => ['dsa', 'cs'])
  bridge.on('db_list_section', ({ section }) => rows(section === 'dsa' ? 3 : 2))
  bridge.on('db_list_progress', ({ section }) =>
    section === 'dsa' ? { q0: 'solved', q1: 'solved', q2: 'attempted' } : { q0: 'attempted' },
  )
  bridge.on('db_activity', () => ({ '2026-03-11': { solved: 2 } }))
  bridge.on('db_list_oa_attempts', () => [{ id: 'a1', payload: '{"title":"Mock OA"}', updatedAt: 1 }])
})
afterEach(() => vi.restoreAllMocks())

describe('loadDashboardData', () => {
  it('counts every section’s questions and statuses, with the activity and the parsed attempts', async () => {
    await expect(loadDashboardData('u1')).resolves.toEqual({
      sections: [
        { section: 'dsa', total: 3, solved: 2, attempted: 1 },
        { section: 'cs', total: 2, solved: 0, attempted: 1 },
      ],
      activity: { '2026-03-11': { solved: 2 } },
      oaAttempts: [{ id: 'a1', payload: { title: 'Mock OA' }, updatedAt: 1 }],
    })
    expect(bridge.calls('db_list_progress')).toEqual([
      { uid: 'u1', section: 'dsa' },
      { uid: 'u1', section: 'cs' },
    ])
  })

  it('reads failed statuses, activity and attempts as empty', async () => {
    for (const cmd of ['db_list_progress', 'db_activity', 'db_list_oa_attempts'])
      bridge.on(cmd, () => {
        throw 'store is busy'
      })
    await expect(loadDashboardData('u1')).resolves.toEqual({
      sections: [
        { section: 'dsa', total: 3, solved: 0, attempted: 0 },
        { section: 'cs', total: 2, solved: 0, attempted: 0 },
      ],
      activity: {},
      oaAttempts: [],
    })
  })

  it('asks for no statuses or activity without a user', async () => {
    const data = await loadDashboardData(null)
    expect(data.sections[0]).toEqual({ section: 'dsa', total: 3, solved: 0, attempted: 0 })
    expect(data.activity).toEqual({})
    expect(bridge.calls('db_list_progress')).toEqual([])
    expect(bridge.calls('db_activity')).toEqual([])
  })

  it.each([
    ['the section list', 'db_list_sections'],
    ['a section’s rows', 'db_list_section'],
  ])('rejects when %s fails', async (_name, cmd) => {
    bridge.on(cmd, () => {
      throw 'no such table'
    })
    await expect(loadDashboardData('u1')).rejects.toBe('no such table')
  })
})

const withSolved = (solved: number): DashboardData => ({
  ...EMPTY_DASHBOARD,
  sections: [{ section: 'dsa', total: 3, solved, attempted: 0 }],
})

describe('useDashboardData', () => {
  it('reloads on a synchronisation, going back to loading meanwhile', async () => {
    const load = vi.fn(async () => withSolved(load.mock.calls.length))
    const { result } = renderHook(() => useDashboardData('u1', load))
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.data.sections[0].solved).toBe(1)

    act(() => void window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT)))
    expect(result.current.loading).toBe(true)
    await waitFor(() => expect(result.current.loading).toBe(false))
    expect(result.current.data.sections[0].solved).toBe(2)
  })

  it('drops the answer of a load superseded by a synchronisation’s reload, even when it arrives last', async () => {
    const first = deferred<DashboardData>()
    const second = deferred<DashboardData>()
    const load = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise)
    const { result } = renderHook(() => useDashboardData('u1', load))
    act(() => void window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT)))

    await act(async () => second.resolve(withSolved(3)))
    expect(result.current).toMatchObject({ loading: false, data: withSolved(3) })
    await act(async () => first.resolve(withSolved(1)))
    expect(result.current.data).toEqual(withSolved(3))
  })

  it('lets neither an older failure end the loading state nor an older answer end it early', async () => {
    const first = deferred<DashboardData>()
    const second = deferred<DashboardData>()
    const load = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise)
    const { result } = renderHook(() => useDashboardData('u1', load))
    act(() => void window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT)))

    await act(async () => first.resolve(withSolved(1)))
    expect(result.current).toMatchObject({ loading: true, data: EMPTY_DASHBOARD })
    await act(async () => second.reject(new Error('gone')))
    expect(result.current).toMatchObject({ loading: true, data: EMPTY_DASHBOARD })
  })

  it('stops listening when the page goes away', async () => {
    const load = vi.fn(async () => EMPTY_DASHBOARD)
    const { unmount } = renderHook(() => useDashboardData('u1', load))
    await waitFor(() => expect(load).toHaveBeenCalledTimes(1))
    unmount()
    window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT))
    expect(load).toHaveBeenCalledTimes(1)
  })
})
