import '@/test/timeZone'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useLayoutEffect } from 'react'
import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { MemoryRouter, useLocation } from 'react-router'
import { bridge } from '@/test/bridge'
import { freshPlannerStore } from '@/test/plannerStore'
import { addCollectionItem, getCollectionItems } from '../localCollections'
import { PlannerUserProvider } from '../session'
import { newEventFields, newTaskFields } from '../calendar/records'
import { newRevisionRecord } from '../revision/records'
import { addPinnedSlot, buildSchedule } from '../revision/schedule'
import { newNotificationFields, type AppNotification } from './records'
import { badgeText, bellPanelPlacement, NotificationBell } from './NotificationBell'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)
const NOW = local(2026, 3, 10, 12)
const stored = () => getCollectionItems<AppNotification>('notifications:u1')

let path = ''
function Where() {
  const { pathname } = useLocation()
  useLayoutEffect(() => {
    path = pathname
  })
  return null
}

function renderBell(uid: string | null = 'u1') {
  return render(
    <MemoryRouter initialEntries={['/calendar']}>
      <PlannerUserProvider uid={uid}>
        <NotificationBell />
        <Where />
      </PlannerUserProvider>
    </MemoryRouter>,
  )
}

function seed(kind: string, records: object[]) {
  localStorage.setItem(`col:${kind}:u1`, JSON.stringify(records))
}
function seedNotifications(count: number, extra: (i: number) => Partial<AppNotification> = () => ({})) {
  seed(
    'notifications',
    Array.from({ length: count }, (_, i) => ({
      ...newNotificationFields({ title: `Note ${i}` }, new Date(NOW.getTime() - (count - i) * 60_000)),
      id: `n${i}`,
      ...extra(i),
    })),
  )
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0))
const openPanel = () => fireEvent.click(screen.getByRole('button', { name: 'Notifications' }))
const panel = () => screen.getByRole('dialog', { name: 'Notifications' })

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(NOW)
  freshPlannerStore({ events: true })
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('NotificationBell', () => {
  it('without a user: no badge and "You\'re all caught up."', async () => {
    renderBell(null)
    await settle()
    expect(screen.queryByTestId('bell-badge')).toBeNull()
    openPanel()
    expect(within(panel()).getByText("You're all caught up.")).toBeInTheDocument()
    expect(bridge.invoke).not.toHaveBeenCalled()
  })

  it('says "Loading…" while the notifications are read', () => {
    bridge.on('db_get_meta', () => new Promise(() => undefined))
    renderBell()
    openPanel()
    expect(within(panel()).getByText('Loading…')).toBeInTheDocument()
  })

  it('reminds of an upcoming event and a task due today; "Mark all read" clears the badge', async () => {
    seed('events', [
      {
        ...newEventFields(
          { title: 'Onsite', companyName: 'Acme', dateTime: local(2026, 3, 12, 10).toISOString() },
          NOW,
        ),
        id: 'e1',
      },
    ])
    seed('tasks', [
      { ...newTaskFields({ title: 'Mock interview', dueDate: local(2026, 3, 10).toISOString() }, NOW), id: 't1' },
    ])
    renderBell()
    await settle()
    expect(screen.getByTestId('bell-badge')).toHaveTextContent('2')
    expect(screen.getByRole('button', { name: 'Notifications' })).toHaveAttribute('aria-haspopup', 'menu')
    openPanel()
    expect(screen.getByRole('button', { name: 'Notifications' })).toHaveAttribute('aria-expanded', 'true')
    const text = panel().textContent
    expect(text).toContain('Upcoming event')
    expect(text).toContain('Acme — Onsite is coming up soon.')
    expect(text).toContain('Task due today')
    expect(text).toContain('Just now')
    expect(
      stored()
        .map((n) => n.sourceId)
        .sort(),
    ).toEqual(['event:e1:soon', 'task:t1:due'])
    fireEvent.click(within(panel()).getByRole('button', { name: 'Mark all read' }))
    expect(screen.queryByTestId('bell-badge')).toBeNull()
    expect(within(panel()).queryByRole('button', { name: 'Mark all read' })).toBeNull()
  })

  it('"9+" above nine unread; "Mark all read" marks only the 50 shown', async () => {
    seedNotifications(60)
    renderBell()
    await settle()
    expect(screen.getByTestId('bell-badge')).toHaveTextContent('9+')
    expect(badgeText(9)).toBe('9')
    openPanel()
    expect(within(panel()).getAllByRole('listitem')).toHaveLength(50)
    fireEvent.click(within(panel()).getByRole('button', { name: 'Mark all read' }))
    const unread = stored()
      .filter((n) => !n.read)
      .map((n) => n.id)
    expect(unread).toEqual(['n0', 'n1', 'n2', 'n3', 'n4', 'n5', 'n6', 'n7', 'n8', 'n9'])
  })

  it('rows: important first, then unread; the star and the bin do not open the row; a click marks read', async () => {
    seedNotifications(3, (i) => ({ read: i === 2, link: i === 1 ? '/revision' : null }))
    renderBell()
    await settle()
    openPanel()
    const ids = () =>
      within(panel())
        .getAllByRole('listitem')
        .map((li) => li.getAttribute('data-notification'))
    expect(ids()).toEqual(['n1', 'n0', 'n2'])
    const row = (id: string) => panel().querySelector<HTMLElement>(`[data-notification="${id}"]`)!
    fireEvent.click(within(row('n2')).getByRole('button', { name: 'Mark important' }))
    expect(ids()).toEqual(['n2', 'n1', 'n0'])
    expect(within(row('n2')).getByRole('button', { name: 'Unmark important' })).toHaveAttribute('aria-pressed', 'true')
    fireEvent.click(within(row('n0')).getByRole('button', { name: 'Delete notification' }))
    expect(ids()).toEqual(['n2', 'n1'])
    expect(stored().find((n) => n.id === 'n1')!.read).toBe(false)
    fireEvent.click(within(row('n1')).getByText('Note 1'))
    expect(stored().find((n) => n.id === 'n1')!.read).toBe(true)
    expect(path).toBe('/revision')
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('Escape and a press outside close the panel; the panel is placed inside the window', async () => {
    renderBell()
    await settle()
    openPanel()
    fireEvent.keyDown(window, { key: 'Escape' })
    expect(screen.queryByRole('dialog')).toBeNull()
    openPanel()
    fireEvent.mouseDown(panel())
    expect(panel()).toBeInTheDocument()
    fireEvent.mouseDown(document.body)
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(bellPanelPlacement({ right: 1000, bottom: 50 }, 1200)).toEqual({ top: 58, left: 616, width: 384 })
    expect(bellPanelPlacement({ right: 100, bottom: 50 }, 1200)).toEqual({ top: 58, left: 12, width: 384 })
    expect(bellPanelPlacement({ right: 1250, bottom: 50 }, 1200)).toEqual({ top: 58, left: 804, width: 384 })
    expect(bellPanelPlacement({ right: 300, bottom: 50 }, 320)).toEqual({ top: 58, left: 12, width: 296 })
  })

  it('a failed creation is logged, forgotten, and retried by a later pass', async () => {
    seed('tasks', [{ ...newTaskFields({ title: 'Due', dueDate: NOW.toISOString() }, NOW), id: 't1' }])
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    vi.spyOn(crypto, 'randomUUID').mockImplementationOnce(() => {
      throw new Error('no ids today')
    })
    renderBell()
    await settle()
    expect(error).toHaveBeenCalledWith('[useNotifications] auto-create failed:', new Error('no ids today'))
    expect(stored()).toEqual([])
    act(() => {
      addCollectionItem('tasks:u1', { ...newTaskFields({ title: 'Other' }, NOW) })
    })
    expect(stored().map((n) => n.sourceId)).toEqual(['task:t1:due'])
  })

  it('trims to 150 after a pass that made something', async () => {
    seedNotifications(150, (i) => ({ read: i === 149 }))
    seed('tasks', [{ ...newTaskFields({ title: 'Due', dueDate: NOW.toISOString() }, NOW), id: 't1' }])
    renderBell()
    await settle()
    expect(stored()).toHaveLength(150)
    expect(stored().some((n) => n.id === 'n149')).toBe(false)
  })

  it('past local midnight a revision due "tomorrow" brings "Revision due today" with no record change', async () => {
    vi.setSystemTime(local(2026, 3, 7, 22))
    const rec = newRevisionRecord({ section: 'dsa', slug: 'heaps', title: 'Heaps' }, {}, new Date())
    seed('revisions', [
      { ...rec, schedule: addPinnedSlot(buildSchedule(new Date(), 'custom', undefined, 0), local(2026, 3, 8, 10)) },
    ])
    renderBell()
    await settle()
    expect(stored()).toEqual([])
    await act(() => vi.advanceTimersByTimeAsync(2 * 3_600_000 + 60_000))
    expect(stored().map((n) => [n.sourceId, n.title, n.message])).toEqual([
      ['revision:dsa__heaps:due:2026-03-08', 'Revision due today', 'Time to revise “Heaps”.'],
    ])
    expect(screen.getByTestId('bell-badge')).toHaveTextContent('1')
  })
})
