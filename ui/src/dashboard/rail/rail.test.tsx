import '@/test/timeZone'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import type { ReactNode } from 'react'
import { fakeAuth, fakeUser, WithAuth } from '@/test/auth'
import type { CalendarEvent, CalendarTask } from '@/planner'
import type { CodeforcesProfile } from '@/sites'
import type { ToolchainStatus } from '@/runner'
import { DashboardRail } from './DashboardRail'
import { HighPriorityList } from './HighPriorityList'
import { UpcomingEvents } from './UpcomingEvents'
import { CodeforcesCard } from './CodeforcesCard'
import { attemptRows, avatarUrl, dayDotColor, sparklinePaths, TODAY_DOT } from './railFigures'

const calendar = vi.hoisted(() => ({ events: [] as CalendarEvent[], tasks: [] as CalendarTask[] }))
vi.mock('@/planner', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/planner')>()),
  useEvents: () => ({ events: calendar.events }),
  useTasks: () => ({ tasks: calendar.tasks }),
}))
const cf = vi.hoisted(() => ({ getCodeforcesProfile: vi.fn<(handle: string) => Promise<CodeforcesProfile>>() }))
vi.mock('@/sites', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/sites')>()),
  getCodeforcesProfile: cf.getCodeforcesProfile,
}))
vi.mock('@/content', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/content')>()),
  ContentDownloadButton: () => <button type="button">Download content</button>,
}))

const local = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min)
const NOW = local(2026, 3, 10, 9)

let nextId = 0
function event(at: Date, fields: Partial<CalendarEvent> = {}): CalendarEvent {
  nextId += 1
  return {
    id: `e${nextId}`,
    title: `Event ${nextId}`,
    companyName: '',
    eventType: 'Interview',
    description: '',
    dateTime: at.toISOString(),
    priority: 'medium',
    reminders: { d7: true, d3: true, d1: true, h1: true },
    remindersSent: { d7: false, d3: false, d1: false, h1: false },
    createdAt: '',
    updatedAt: '',
    ...fields,
  }
}
function task(fields: Partial<CalendarTask>): CalendarTask {
  nextId += 1
  return {
    id: `t${nextId}`,
    title: `Task ${nextId}`,
    description: '',
    dueDate: null,
    priority: 'high',
    completed: false,
    createdAt: '',
    updatedAt: '',
    ...fields,
  }
}

function profile(fields: Partial<CodeforcesProfile> = {}): CodeforcesProfile {
  return {
    handle: 'Byte_Wrangler',
    rating: 1684,
    maxRating: 1700,
    rank: 'expert',
    maxRank: 'expert',
    avatar: null,
    profileUrl: 'https://codeforces.com/profile/Byte_Wrangler',
    contestCount: 1,
    lastChange: { delta: 184, newRating: 1684, rank: 1, contestName: 'Round 1' },
    history: [{ i: 0, rating: 1684 }],
    ...fields,
  }
}

function withHandle(handle: string | undefined, children: ReactNode) {
  const auth = fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL: null, codeforcesHandle: handle } })
  return (
    <MemoryRouter>
      <WithAuth value={auth}>{children}</WithAuth>
    </MemoryRouter>
  )
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0))

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(NOW)
  calendar.events = []
  calendar.tasks = []
  cf.getCodeforcesProfile.mockReset()
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('dayDotColor', () => {
  const day = local(2026, 3, 12, 0)
  it.each([
    ['no events', [], null],
    [
      'one high and one low',
      [event(local(2026, 3, 12, 9), { priority: 'low' }), event(local(2026, 3, 12, 15), { priority: 'high' })],
      '#f59e0b',
    ],
    ['medium only', [event(local(2026, 3, 12, 9))], '#4f6bff'],
    ['an unknown priority reads as low', [event(local(2026, 3, 12, 9), { priority: 'urgent' as never })], '#16a34a'],
    ['another day’s event', [event(local(2026, 3, 13, 9), { priority: 'high' })], null],
  ])('%s', (_name, events, color) => {
    expect(dayDotColor(events, day, NOW)).toBe(color)
  })

  it('is blue on today whatever the priorities', () => {
    expect(dayDotColor([event(local(2026, 3, 10, 18), { priority: 'high' })], local(2026, 3, 10, 0), NOW)).toBe(
      TODAY_DOT,
    )
  })
})

describe('UpcomingEvents', () => {
  it.each([
    [1, 'Next 1 event', 1],
    [6, 'Next 4 events', 4],
  ])('with %i upcoming shows "%s" and %i rows', (count, line, rows) => {
    calendar.events = [
      event(local(2026, 3, 9), { title: 'Past' }),
      ...Array.from({ length: count }, (_, i) => event(local(2026, 3, 11 + i), { companyName: i === 0 ? 'Acme' : '' })),
    ]
    render(withHandle(undefined, <UpcomingEvents />))
    expect(screen.getByText(line)).toBeTruthy()
    const list = screen.getByRole('list')
    expect(within(list).getAllByRole('listitem')).toHaveLength(rows)
    expect(within(list).getAllByRole('link')[0].textContent).toContain('Acme — Event')
    expect(screen.queryByText('Past')).toBeNull()
    expect(screen.getByText('View all events')).toBeTruthy()
  })

  it('without events offers to add the first one', () => {
    render(withHandle(undefined, <UpcomingEvents />))
    expect(screen.getByText('Nothing scheduled')).toBeTruthy()
    expect(screen.getByText('Add your first event').closest('a')?.getAttribute('href')).toBe('/calendar')
  })
})

describe('HighPriorityList', () => {
  it('sorts an undated task after every dated item and gives it a chevron', () => {
    calendar.tasks = [
      task({ title: 'Undated' }),
      task({ title: 'Due Friday', dueDate: local(2026, 3, 13).toISOString() }),
    ]
    calendar.events = [event(local(2026, 3, 12, 14, 30), { title: 'Onsite', companyName: 'Acme', priority: 'high' })]
    const { container } = render(withHandle(undefined, <HighPriorityList />))
    const rows = [...container.querySelectorAll('.hp-row')]
    expect(rows.map((r) => r.querySelector('.truncate')?.textContent)).toEqual([
      'Acme — Onsite',
      'Due Friday',
      'Undated',
    ])
    expect(rows[0].textContent).toContain('Interview · Mar 12 · 2:30 PM')
    expect(rows[0].querySelector('.hp-when')?.textContent).toBe('in 2 days')
    expect(rows[1].textContent).toContain('Task · Mar 13')
    expect(rows[2].querySelector('[data-testid="hp-chevron"]')).not.toBeNull()
    expect(rows[2].querySelector('.hp-when')).toBeNull()
  })

  it('without high items explains how to pin one', () => {
    calendar.events = [event(local(2026, 3, 12))]
    render(withHandle(undefined, <HighPriorityList />))
    expect(screen.getByText(/to pin it here\./).textContent).toBe('Mark an event or task as High to pin it here.')
  })
})

describe('sparkline', () => {
  it('draws only the last 20 of 25 points', () => {
    const history = Array.from({ length: 25 }, (_, i) => ({ rating: 1000 + i * 10 }))
    const paths = sparklinePaths(history)!
    const points = paths.line.split(' ')
    expect(points).toHaveLength(20)
    // the oldest kept point (1050) is the minimum: bottom-left, 5 px above the edge
    expect(points[0]).toBe('M0.0,39.0')
    expect(points[19]).toBe('L240.0,5.0')
    expect(paths.area).toBe(`${paths.line} L240,44 L0,44 Z`)
  })

  it('draws equal ratings as a flat line at y = 39', () => {
    expect(sparklinePaths([{ rating: 1500 }, { rating: 1500 }, { rating: 1500 }])!.line).toBe(
      'M0.0,39.0 L120.0,39.0 L240.0,39.0',
    )
  })

  it('needs two points', () => {
    expect(sparklinePaths([{ rating: 1500 }])).toBeNull()
    expect(sparklinePaths([])).toBeNull()
  })
})

describe('avatarUrl', () => {
  it.each([
    ['//userpic.codeforces.org/a.jpg', 'https://userpic.codeforces.org/a.jpg'],
    ['https://x/a.png', 'https://x/a.png'],
    [null, null],
    ['', null],
  ])('%j → %j', (address, url) => {
    expect(avatarUrl(address)).toBe(url)
  })
})

describe('attemptRows', () => {
  const attempts = [
    { id: 'a1', payload: { title: 'Mock OA', status: 'submitted' } },
    { id: 'a2', payload: { title: '', status: 'in_progress' } },
    { id: 'a3', payload: null },
    { id: 'a4', payload: { title: 'Timed', status: 'expired' } },
    ...Array.from({ length: 4 }, (_, i) => ({ id: `x${i}`, payload: {} })),
  ]
  it('links a finished attempt to its result and any other to its exam, five at most', () => {
    const rows = attemptRows(attempts, () => ({ score: 7, maxScore: 10 }))
    expect(rows.map((r) => [r.title, r.to, r.right])).toEqual([
      ['Mock OA', '/oa/a1/result', '7/10'],
      ['Untitled OA', '/oa/a2', 'in progress'],
      ['Untitled OA', '/oa/a3', 'in progress'],
      ['Timed', '/oa/a4/result', '7/10'],
      ['Untitled OA', '/oa/x0', 'in progress'],
    ])
  })
})

describe('CodeforcesCard', () => {
  it('shows the maker’s answer: rank colour, rating, "+0" in green and the one-contest caption', async () => {
    cf.getCodeforcesProfile.mockResolvedValue(
      profile({ lastChange: { delta: 0, newRating: 1684, rank: 1, contestName: 'Round 9' }, avatar: '//cdn/a.png' }),
    )
    const { container } = render(withHandle('byte_wrangler', <CodeforcesCard />))
    expect(screen.getByLabelText('Loading Codeforces stats').getAttribute('aria-busy')).toBe('true')
    await settle()
    expect(cf.getCodeforcesProfile).toHaveBeenCalledWith('byte_wrangler')
    expect(container.querySelector('.cf-rank')?.textContent).toBe('Expert')
    const rating = container.querySelector<HTMLElement>('.cf-rating')!
    expect(rating.textContent).toBe('1684')
    expect(rating.style.color).toBe('rgb(0, 0, 255)')
    const delta = container.querySelector<HTMLElement>('.cf-delta')!
    expect(delta.textContent).toBe('+0')
    expect(delta.style.color).toBe('var(--green)')
    expect(delta.title).toBe('Round 9')
    expect(container.querySelector('img')?.getAttribute('src')).toBe('https://cdn/a.png')
    expect(screen.getByText('1 contest tracked — trend appears after your next contest.')).toBeTruthy()
    const link = screen.getByText('View profile').closest('a')!
    expect([link.target, link.rel]).toEqual(['_blank', 'noopener noreferrer'])
  })

  it('shows a falling rating in red', async () => {
    cf.getCodeforcesProfile.mockResolvedValue(
      profile({ lastChange: { delta: -31, newRating: 1, rank: 1, contestName: '' } }),
    )
    const { container } = render(withHandle('h', <CodeforcesCard />))
    await settle()
    const delta = container.querySelector<HTMLElement>('.cf-delta')!
    expect([delta.textContent, delta.style.color]).toEqual(['-31', 'var(--red)'])
  })

  it('without a handle offers to connect one and asks nothing', async () => {
    render(withHandle(undefined, <CodeforcesCard />))
    await settle()
    expect(screen.getByText('Connect Codeforces').closest('a')?.getAttribute('href')).toBe('/settings')
    expect(cf.getCodeforcesProfile).not.toHaveBeenCalled()
  })

  it.each([
    [
      'busy',
      Object.assign(new Error('Call limit exceeded'), { code: 'busy' }),
      "Codeforces is busy right now — we'll show h's stats as soon as it's free.",
    ],
    [
      'not found',
      Object.assign(new Error('handle: User with handle h not found'), { code: 'not_found' }),
      "Couldn't load h. handle: User with handle h not found",
    ],
    ['no message', {}, "Couldn't load h. Couldn't load Codeforces data."],
  ])('a %s failure shows its state and "Try again" asks again', async (_name, failure, text) => {
    cf.getCodeforcesProfile.mockRejectedValueOnce(failure).mockResolvedValueOnce(profile())
    const { container } = render(withHandle('h', <CodeforcesCard />))
    await settle()
    expect(container.querySelector('p')?.textContent).toBe(text)
    fireEvent.click(screen.getByText('Try again'))
    await settle()
    expect(cf.getCodeforcesProfile).toHaveBeenCalledTimes(2)
    expect(container.querySelector('.cf-rating')?.textContent).toBe('1684')
  })

  it('drops an answer for a handle that has since changed', async () => {
    let answerOld!: (p: CodeforcesProfile) => void
    cf.getCodeforcesProfile
      .mockReturnValueOnce(new Promise((resolve) => (answerOld = resolve)))
      .mockResolvedValueOnce(profile({ handle: 'New_One', rating: 2000 }))
    const { container, rerender } = render(withHandle('old_one', <CodeforcesCard />))
    await settle()
    rerender(withHandle('new_one', <CodeforcesCard />))
    await settle()
    await act(async () => answerOld(profile({ handle: 'Old_One', rating: 900 })))
    expect(container.querySelector('.cf-handle')?.textContent).toBe('New_One')
    expect(container.querySelector('.cf-rating')?.textContent).toBe('2000')
  })
})

describe('DashboardRail', () => {
  const status = (keys: string[]) =>
    Object.fromEntries(
      keys.map((k, i) => [k, { available: i % 2 === 0, command: k, version: '' }]),
    ) as unknown as ToolchainStatus

  it('lists the toolchains in the status’s own key order, "Checking…" until then', () => {
    const keys = ['c', 'cpp', 'python', 'javascript', 'typescript', 'java', 'pypy3', 'go', 'rust', 'kotlin']
    const { container, rerender } = render(withHandle(undefined, <DashboardRail toolchains={null} attempts={[]} />))
    expect(screen.getByText('Checking…')).toBeTruthy()
    expect(screen.getByText('No attempts yet.')).toBeTruthy()
    rerender(withHandle(undefined, <DashboardRail toolchains={status(keys)} attempts={[]} />))
    const rows = [...container.querySelectorAll('.toolchain-row')]
    expect(rows.map((r) => r.textContent)).toEqual([
      'C',
      'Cpp',
      'Python',
      'Javascript',
      'Typescript',
      'Java',
      'Pypy3',
      'Go',
      'Rust',
      'Kotlin',
    ])
    expect(rows.map((r) => r.querySelector('svg')?.getAttribute('aria-label'))).toEqual(
      keys.map((_, i) => (i % 2 === 0 ? 'available' : 'missing')),
    )
  })
})
