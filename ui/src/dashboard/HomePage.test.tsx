import '@/test/timeZone'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { bridge } from '@/test/bridge'
import { fakeAuth, fakeUser, stubMatchMedia, WithAuth } from '@/test/auth'
import { FramePartsProvider } from '@/core/frameParts'
import { SessionProvider } from '@/core/session'
import { SidebarProvider } from '@/core/SidebarContext'
import { ThemeProvider } from '@/core/ThemeContext'
import { CONTENT_SYNCED_EVENT } from '@/core/sync'
import HomePage from './HomePage'
import { TypingTitle } from './parts'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)
vi.mock('@/planner', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/planner')>()),
  GlobalSearch: () => <input placeholder="Search topics…" />,
  NotificationBell: () => null,
  useEvents: () => ({ events: [] }),
  useTasks: () => ({ tasks: [] }),
  useRevisions: () => ({ buckets: { dueToday: 1, overdue: 2, pendingTotal: 5 } }),
}))

const NOW = new Date(2026, 2, 11, 12)
const parts = { Sidebar: () => <nav />, UserMenu: () => null, PageShell: () => null }
let meta: Record<string, string> = {}

function renderHome() {
  const user = fakeUser({ uid: 'u1', displayName: 'Ada Lovelace' })
  return render(
    <MemoryRouter>
      <ThemeProvider>
        <WithAuth value={fakeAuth({ user, profile: { displayName: 'Ada Lovelace', photoURL: null } })}>
          <SessionProvider user={{ uid: 'u1', getIdToken: async () => 't' }}>
            <SidebarProvider>
              <FramePartsProvider parts={parts}>
                <HomePage />
              </FramePartsProvider>
            </SidebarProvider>
          </SessionProvider>
        </WithAuth>
      </ThemeProvider>
    </MemoryRouter>,
  )
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0))
const card = (label: string) => screen.getByText(label).closest('button')!.textContent

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(NOW)
  stubMatchMedia(['(min-width: 768px)', '(min-width: 1024px)', '(prefers-reduced-motion: reduce)'])
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  meta = {}
  bridge.reset()
  bridge.on('db_get_meta', ({ key }) => meta[key as string] ?? null)
  bridge.on('db_set_meta', ({ key, value }) => {
    meta[key as string] = value as string
    return null
  })
  bridge.on('db_list_sections', () => ['dsa'])
  bridge.on('db_list_section', () => [{ slug: 'a' }, { slug: 'b' }, { slug: 'c' }])
  bridge.on('db_list_progress', () => ({ a: 'solved' }))
  bridge.on('db_activity', () => ({ '2026-03-10': { solved: 1 } }))
  bridge.on('detect_toolchains', () => ({ c: { available: true, command: 'cc', version: '' } }))
})
afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('HomePage', () => {
  it('greets by the first name and fills the cards once loaded', async () => {
    renderHome()
    expect(card('Problems Solved')).toContain('—')
    await settle()
    expect(screen.getByRole('heading', { level: 1 }).textContent).toContain('Welcome back, Ada')
    expect(card('Problems Solved')).toContain('1/3')
    expect(card('CP Progress')).toContain('0/5')
    expect(card('Revision Due')).toMatch(/^3.*2 overdue$/)
    expect(card('Upcoming Events')).toContain('nothing scheduled')
    // yesterday's solve keeps the streak going
    expect(screen.getByText(/1-day streak/)).toBeTruthy()
    expect(screen.getByText('C').closest('.toolchain-row')).not.toBeNull()
    expect(bridge.calls('detect_toolchains')).toHaveLength(1)
  })

  it('loads again on a synchronisation without leaving the page', async () => {
    renderHome()
    await settle()
    bridge.on('db_list_section', () => [{ slug: 'a' }, { slug: 'b' }, { slug: 'c' }, { slug: 'd' }])
    act(() => void window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT)))
    expect(card('Problems Solved')).toContain('—')
    await settle()
    expect(card('Problems Solved')).toContain('1/4')
    expect(bridge.calls('detect_toolchains')).toHaveLength(1)
  })

  it('scores finished attempts in the side rail from their stored records', async () => {
    const stored = (id: string, attempt: object) => ({ id, payload: JSON.stringify(attempt), updatedAt: 1 })
    bridge.on('db_list_oa_attempts', () => [
      stored('s1', {
        title: 'Amazon OA',
        status: 'submitted',
        questions: [
          { slug: 'a', section: 'dsa', difficulty: 'Easy' },
          { slug: 'b', section: 'cs', difficulty: 'Hard' },
        ],
        // half the cases of a 15-mark question, and an ungraded concept answer that costs 0.5
        perProblem: { a: { bestPassed: 2, bestTotal: 4 }, b: { answered: true } },
      }),
      stored('e1', {
        title: 'Ran out of time',
        status: 'expired',
        questions: [{ slug: 'c', section: 'dsa', difficulty: 'Hard' }],
        perProblem: { c: { solved: true } },
        marking: { codingMarks: { Hard: 40 } },
      }),
      stored('p1', { title: 'Still going', status: 'in-progress', questions: [{ slug: 'd' }] }),
    ])
    renderHome()
    await settle()
    const row = (title: string) => screen.getByText(title).closest('a')!
    expect([row('Amazon OA').textContent, row('Amazon OA').getAttribute('href')]).toEqual([
      'Amazon OA7/18',
      '/oa/s1/result',
    ])
    expect([row('Ran out of time').textContent, row('Ran out of time').getAttribute('href')]).toEqual([
      'Ran out of time40/40',
      '/oa/e1/result',
    ])
    expect([row('Still going').textContent, row('Still going').getAttribute('href')]).toEqual([
      'Still goingin progress',
      '/oa/p1',
    ])
  })

  it.each([
    ['150', 100],
    ['', 0],
    ['42.6', 43],
  ])('typing %j into a subject’s percentage stores %i', async (text, stored) => {
    renderHome()
    await settle()
    fireEvent.click(screen.getAllByTitle('Click to update your progress')[0])
    const input = screen.getByLabelText('DBMS progress')
    fireEvent.change(input, { target: { value: text } })
    fireEvent.blur(input)
    await settle()
    expect(JSON.parse(meta['userprogress:u1']).subjects).toEqual({ DBMS: stored })
    expect(screen.queryByLabelText('DBMS progress')).toBeNull()
    expect(screen.getAllByTitle('Click to update your progress')[0].textContent).toBe(`${stored}%`)
  })
})

describe('TypingTitle', () => {
  it('types one character every 55 ms and restarts on a new text', () => {
    stubMatchMedia([])
    const { rerender } = render(<TypingTitle text="Welcome" />)
    const heading = () => screen.getByRole('heading').textContent
    expect(heading()).toBe('\u00a0')
    act(() => void vi.advanceTimersByTime(55 * 3))
    expect(heading()).toBe('Wel')
    expect(screen.getByTestId('typing-caret').style.visibility).toBe('visible')
    act(() => void vi.advanceTimersByTime(55 * 10))
    expect(heading()).toBe('Welcome')
    expect(screen.getByTestId('typing-caret').style.visibility).toBe('hidden')
    rerender(<TypingTitle text="Hi" />)
    expect(heading()).toBe('\u00a0')
  })

  it('shows the whole text at once with reduced motion', () => {
    render(<TypingTitle text="Welcome back" />)
    expect(screen.getByRole('heading').textContent).toBe('Welcome back')
    expect(screen.getByTestId('typing-caret').style.visibility).toBe('hidden')
  })
})
