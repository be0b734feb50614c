import '@/test/timeZone'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ReactNode } from 'react'
import { act, renderHook } from '@testing-library/react'
import { bridge } from '@/test/bridge'
import { freshPlannerStore } from '@/test/plannerStore'
import { getCollectionItems } from '../localCollections'
import { PlannerUserProvider } from '../session'
import { useRevisions } from './useRevisions'
import type { RevisionRecord } from './records'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const item = { section: 'dsa', slug: 'two-sum', title: 'Two Sum', difficulty: 'Easy', topic: 'Arrays' }
const signedIn = ({ children }: { children: ReactNode }) => (
  <PlannerUserProvider uid="u1">{children}</PlannerUserProvider>
)

function mount() {
  return renderHook(() => useRevisions(), { wrapper: signedIn })
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date(2026, 2, 7, 22, 0)) // the evening before daylight saving begins
  freshPlannerStore()
  bridge.on('plugin:event|listen', () => 1)
})
afterEach(() => vi.useRealTimers())

describe('useRevisions', () => {
  it('without a user: empty, every action does nothing, track answers null, no storage is touched', async () => {
    const getItem = vi.spyOn(Storage.prototype, 'getItem')
    const { result } = renderHook(() => useRevisions())
    await act(async () => {
      expect(await result.current.track(item)).toBeNull()
      await result.current.markRevised(item)
      await result.current.addSlot('dsa', 'two-sum', new Date())
      await result.current.untrack('dsa', 'two-sum')
    })
    expect(result.current.revisions).toEqual([])
    expect(result.current.buckets.tracked).toBe(0)
    expect(getItem).not.toHaveBeenCalled()
    expect(bridge.invoke).not.toHaveBeenCalled()
    getItem.mockRestore()
  })

  it('records, undoes and untracks revisions of the signed-in user', async () => {
    const { result } = mount()
    await act(async () => {
      await result.current.markRevised(item, { note: 'first' })
      await result.current.markRevised(item)
    })
    const rec = result.current.getRevision('dsa', 'two-sum')!
    expect(rec).toMatchObject({ id: 'dsa__two-sum', totalRevisions: 2, title: 'Two Sum', basePath: '/section/dsa' })
    expect(rec.history.map((h) => h.note)).toEqual(['first', ''])
    expect(result.current.streak).toBe(1)
    await act(() => result.current.undoRevision('dsa', 'two-sum'))
    expect(result.current.getRevision('dsa', 'two-sum')!.totalRevisions).toBe(1)
    await act(() => result.current.untrack('dsa', 'two-sum'))
    expect(result.current.isTracked('dsa', 'two-sum')).toBe(false)
    expect(JSON.parse(localStorage.getItem('coltomb:revisions:u1')!)).toEqual(['dsa__two-sum'])
  })

  it('track keeps an existing record; the schedule actions patch it; actions read the store, not the render', async () => {
    const { result } = mount()
    const actions = result.current
    await act(async () => {
      await actions.track(item, { mode: 'custom', targetCount: 0 })
      // the same (stale) action object sees the record the line above stored
      expect(await actions.track(item, { mode: 'spaced' })).toMatchObject({ schedule: { mode: 'custom' } })
      await actions.addSlot('dsa', 'two-sum', new Date(2026, 2, 12, 9))
      await actions.addSlot('dsa', 'two-sum', new Date(2026, 2, 10, 9))
    })
    const stored = () => getCollectionItems<RevisionRecord>('revisions:u1')[0]
    expect(stored().schedule.plan.map((s) => s.dueAt)).toEqual([
      new Date(2026, 2, 10, 9).toISOString(),
      new Date(2026, 2, 12, 9).toISOString(),
    ])
    await act(() => actions.skipSlot('dsa', 'two-sum', stored().schedule.plan[0].id))
    expect(result.current.buckets.upcomingItems[0].nextDue).toBe(new Date(2026, 2, 12, 9).toISOString())
    await act(() => actions.removeSlot('dsa', 'two-sum', stored().schedule.plan[1].id))
    expect(stored().schedule.plan).toHaveLength(1)
  })

  it('at local midnight a revision due tomorrow becomes due today without any record change', async () => {
    const { result } = mount()
    await act(async () => {
      await result.current.track(item, { mode: 'custom', targetCount: 0 })
      await result.current.addSlot('dsa', 'two-sum', new Date(2026, 2, 8, 10))
    })
    expect([result.current.buckets.upcoming, result.current.buckets.dueToday]).toEqual([1, 0])
    await act(() => vi.advanceTimersByTimeAsync(2 * 60 * 60 * 1000 + 60_000)) // 00:01
    expect([result.current.buckets.upcoming, result.current.buckets.dueToday]).toEqual([0, 1])
    // a machine that slept through a midnight notices it when the window regains the focus
    vi.setSystemTime(new Date(2026, 2, 9, 8, 0))
    act(() => bridge.emit('window://focus'))
    expect([result.current.buckets.dueToday, result.current.buckets.overdue]).toEqual([0, 1])
  })
})
