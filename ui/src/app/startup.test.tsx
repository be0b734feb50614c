// The first screen of a start, from the identity service's set-up to the first page: a signed-out
// start draws the login form as soon as the saved session is known to be absent, before the
// service's SDK is even loaded; a signed-in start never draws it, even for a moment.
import { describe, expect, it, vi } from 'vitest'
import { act, render, screen, waitFor } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { App } from './App'
import { AppProviders } from './AppProviders'

const h = vi.hoisted(() => {
  let releaseSdk = () => undefined as void
  // The SDK's set-up module loads once this is released.
  const sdkGate = new Promise<void>((resolve) => (releaseSdk = resolve))
  return {
    auth: { currentUser: null as unknown },
    listener: null as ((user: unknown) => void) | null,
    savedSession: null as Promise<boolean | null> | null,
    signedOutAtStart: false,
    sdkGate,
    releaseSdk,
  }
})

vi.mock('@/account/auth/firebase', async () => {
  await h.sdkGate
  return {
    firebaseAuth: h.auth,
    requireAuth: () => h.auth,
    persistenceReady: Promise.resolve(),
    loadFirestore: () => new Promise(() => undefined),
  }
})
vi.mock('@/account/auth/identity', async (original) => ({
  ...(await original<object>()),
  identityConfigured: true,
  get storedSession() {
    return h.savedSession
  },
  get signedOutAtStart() {
    return h.signedOutAtStart
  },
}))
vi.mock('firebase/auth', async (original) => ({
  ...(await original<object>()),
  onAuthStateChanged: (_auth: unknown, cb: (user: unknown) => void) => {
    h.listener = cb
    return () => undefined
  },
}))
vi.mock('@/core/ipc', () => ({ invoke: vi.fn(async () => null), listen: vi.fn(async () => () => undefined) }))

/**
 * Starts the app at "/" with the saved session read as `saved` (never answered: undefined) and local
 * storage telling a signed-out start or not; answers whether a password field was ever drawn.
 */
function start(saved: boolean | null | undefined, signedOutAtStart = false) {
  h.listener = null
  h.signedOutAtStart = signedOutAtStart
  h.savedSession = saved === undefined ? new Promise(() => undefined) : Promise.resolve(saved)
  const drawn = { form: false }
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (
          node instanceof Element &&
          (node.matches('input[type=password]') || node.querySelector('input[type=password]'))
        )
          drawn.form = true
      }
    }
  })
  observer.observe(document.body, { childList: true, subtree: true })
  render(
    <MemoryRouter initialEntries={['/']}>
      <AppProviders>
        <App />
      </AppProviders>
    </MemoryRouter>,
  )
  return drawn
}

describe('the first screen of a start', () => {
  // First in the file: the SDK is not loaded yet, as at a real start.
  it('signed out: the form shows while the identity SDK is still loading, and its report keeps it', async () => {
    start(false)
    expect(await screen.findByPlaceholderText('••••••••')).toBeInTheDocument()
    expect(h.listener).toBeNull()
    h.releaseSdk()
    await waitFor(() => expect(h.listener).not.toBeNull())
    act(() => h.listener!(null))
    expect(screen.getByPlaceholderText('••••••••')).toBeInTheDocument()
  })

  it.each([
    ['a saved session', true],
    ['storage that could not be read', null],
  ])('with %s the workspace loader waits for the service', async (_case, saved) => {
    const drawn = start(saved)
    expect(await screen.findByText('Preparing your workspace…')).toBeInTheDocument()
    await act(async () => undefined)
    expect(screen.getByText('Preparing your workspace…')).toBeInTheDocument()
    const user = { uid: 'u1', email: 'ada@example.com', displayName: 'Ada', getIdToken: async () => 't' }
    h.auth.currentUser = user
    act(() => h.listener!(user))
    await waitFor(() => expect(screen.queryByText('Preparing your workspace…')).toBeNull())
    await waitFor(() => expect(document.querySelector('main, [role=main]')).not.toBeNull(), { timeout: 20_000 })
    expect(drawn.form).toBe(false)
  })

  it('known signed out from local storage: the form shows before the saved session is read', async () => {
    start(undefined, true)
    expect(await screen.findByPlaceholderText('••••••••')).toBeInTheDocument()
    expect(screen.queryByText('Preparing your workspace…')).toBeNull()
  })

  it('a saved session that local storage did not know of opens the workspace once the service reports', async () => {
    start(true, true)
    expect(await screen.findByPlaceholderText('••••••••')).toBeInTheDocument()
    await act(async () => undefined)
    await waitFor(() => expect(h.listener).not.toBeNull())
    const user = { uid: 'u2', email: 'bo@example.com', displayName: 'Bo', getIdToken: async () => 't' }
    h.auth.currentUser = user
    act(() => h.listener!(user))
    await waitFor(() => expect(document.querySelector('main, [role=main]')).not.toBeNull(), { timeout: 20_000 })
    expect(screen.queryByPlaceholderText('••••••••')).toBeNull()
  })
})
