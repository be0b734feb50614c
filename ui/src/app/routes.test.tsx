import { afterEach, describe, expect, it, vi } from 'vitest'
import { useLayoutEffect } from 'react'
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { MemoryRouter, useLocation } from 'react-router'
import { App } from './App'
import { fakeAuth, fakeUser } from '@/test/auth'
import { AppProviders } from '@/test/providers'
import type { AuthValue } from '@/account'
import { notifyUpdateAvailable } from '@/updates/client'
import { invoke } from '@/core/ipc'

vi.mock('@/core/ipc', () => ({ invoke: vi.fn(async () => null), listen: vi.fn(async () => () => undefined) }))

let currentPath = ''
function PathProbe() {
  const { pathname } = useLocation()
  useLayoutEffect(() => {
    currentPath = pathname
  })
  return null
}

function renderAt(path: string, auth: AuthValue) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders auth={auth}>
        <App />
        <PathProbe />
      </AppProviders>
    </MemoryRouter>,
  )
}

afterEach(() => {
  currentPath = ''
})

const signedIn = () => fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL: null } })

describe('sign-in guard and routes', () => {
  it.each(['/', '/notes', '/section/dsa', '/oa/new', '/subjects/dbms'])(
    'while sign-in loads, %s shows the workspace loader',
    async (path) => {
      renderAt(path, fakeAuth({ authLoading: true }))
      expect(await screen.findByText('Preparing your workspace…')).toBeInTheDocument()
      expect(currentPath).toBe(path)
    },
  )

  it('while sign-in loads, /login shows the login page', async () => {
    renderAt('/login', fakeAuth({ authLoading: true }))
    expect(await screen.findByText('Welcome back')).toBeInTheDocument()
  })

  it.each(['/notes', '/', '/cp-sheet/1520A'])('signed out on %s ends on /login', async (path) => {
    renderAt(path, fakeAuth())
    await waitFor(() => expect(currentPath).toBe('/login'))
    expect(await screen.findByText('Welcome back')).toBeInTheDocument()
  })

  it('an unknown route while signed out ends on /login', async () => {
    renderAt('/nowhere', fakeAuth())
    await waitFor(() => expect(currentPath).toBe('/login'))
  })

  it.each([
    ['/cp-solutions', '/cp-sheet'],
    ['/nowhere', '/'],
    ['/subjects/not-a-subject', '/'],
    ['/login', '/'],
  ])('signed in, %s lands on %s', async (from, to) => {
    renderAt(from, signedIn())
    await waitFor(() => expect(currentPath).toBe(to))
  })

  it('a subject route opens that subject in the lecture workspace', async () => {
    renderAt('/subjects/scikit-learn', signedIn())
    expect(await screen.findByRole('heading', { level: 1, name: 'Scikit-Learn' })).toBeInTheDocument()
    expect(await screen.findByText('Video 1 of 1')).toBeInTheDocument()
  })

  it("/calendar loads the calendar in the frame, reading the signed-in user's events", async () => {
    renderAt('/calendar', signedIn())
    expect(await screen.findByText('No events yet')).toBeInTheDocument()
    expect(screen.getByRole('heading', { level: 1, name: 'Calendar' })).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Notifications' })).toBeInTheDocument()
    expect(vi.mocked(invoke)).toHaveBeenCalledWith('db_get_meta', { key: 'col:events:u1' })
  })

  it('/revision shows its empty state', async () => {
    renderAt('/revision', signedIn())
    expect(await screen.findByText('Nothing under revision yet')).toBeInTheDocument()
    expect(screen.getByRole('heading', { level: 1, name: 'Revision' })).toBeInTheDocument()
  })

  it('/settings loads the settings page', async () => {
    renderAt('/settings', signedIn())
    expect(await screen.findByRole('heading', { level: 1, name: 'Settings' })).toBeInTheDocument()
    expect(screen.getByRole('heading', { name: 'Updates & About' })).toBeInTheDocument()
  })

  it('the update checker runs signed out too: a found release opens its dialog over the login page', async () => {
    renderAt('/login', fakeAuth())
    await screen.findByText('Welcome back')
    act(() => notifyUpdateAvailable({ version: '0.4.0', current_version: '0.3.82', notes: null, pub_date: null }))
    expect(await screen.findByRole('dialog', { name: 'Application update' })).toBeInTheDocument()
  })

  it('/ide shows the coming-soon page with its texts', async () => {
    renderAt('/ide', signedIn())
    expect(await screen.findByRole('heading', { name: 'IDE' })).toBeInTheDocument()
    expect(screen.getByText('Coming soon')).toBeInTheDocument()
    expect(
      screen.getByText("Not wired up in the desktop app yet — use a section's problem runner in the meantime."),
    ).toBeInTheDocument()
  })

  it.each([
    // the search and toolchains pages draw the frame; a bar above it would be a second one
    ['/search', false],
    ['/toolchains', false],
    ['/', false],
    ['/oa/new', false],
    ['/cp-sheet/1520A', false],
    ['/settings', false],
  ])('signed in on %s, the application bar shows: %s', async (path, shown) => {
    renderAt(path, signedIn())
    // a sheet problem the store lacks has no heading of its own, only its way back
    if (path.startsWith('/cp-sheet/'))
      await screen.findByText(/isn't in your local CP Sheet yet/, {}, { timeout: 5000 })
    else await screen.findByRole('heading', { level: 1 })
    expect(screen.queryByRole('link', { name: 'Quarn' }) !== null).toBe(shown)
  })
})

describe('the Codeforces handle a contest page saves', () => {
  it.each([
    // the judge's refusal quotes the handle; "pirate" holds "rate", which must not read as a busy judge
    ['an unknown handle', 'pirate', { status: 'FAILED', comment: 'handles: User with handle pirate not found' }, false],
    ['a known handle', 'Bob_2', { status: 'OK', info: { handle: 'Bob_2' }, ratings: [] }, true],
  ])('Verify with %s (%s, the judge answering %j) saves it to the profile: %s', async (_case, handle, judge, saved) => {
    vi.mocked(invoke).mockImplementation(async (command: string, args?: unknown) => {
      const key = (args as { key?: string } | undefined)?.key
      if (command === 'db_get_meta' && key === 'cp:u1') return JSON.stringify({ timers: { 'test-1/c1': Date.now() } })
      if (command === 'cf_profile') return judge
      if (command === 'cf_status') return { status: 'OK', result: [] }
      return null
    })
    const auth = signedIn()
    const update = vi.mocked(auth.updateUserProfile).mockResolvedValue(undefined)
    try {
      renderAt('/cp/test-1/c1', auth)
      const field = await screen.findByPlaceholderText('CF handle', {}, { timeout: 5000 })
      fireEvent.change(field, { target: { value: handle } })
      fireEvent.click(screen.getByRole('button', { name: 'Verify' }))
      await screen.findByText('No new in-contest solves')
      await waitFor(() => expect(vi.mocked(invoke).mock.calls.some(([c]) => c === 'cf_profile')).toBe(true))
      await act(async () => undefined)
      if (saved) await waitFor(() => expect(update).toHaveBeenCalledWith({ codeforcesHandle: handle }))
      else expect(update).not.toHaveBeenCalled()
    } finally {
      vi.mocked(invoke).mockImplementation(async () => null)
    }
  })
})
