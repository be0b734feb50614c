// The sign-in parts of the build settings as a release build may have them: no Google client id,
// or no identity-service settings at all. The real provider, login page and identity SDK run; only
// the settings and the bridge are replaced. Each case loads the modules afresh, as a page load would.

import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest'
import { fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter, Route, Routes } from 'react-router'
import { readSettings, type QuarnSettings } from '@/core/settings'

const h = vi.hoisted(() => ({
  settings: null as QuarnSettings | null,
  invoke: vi.fn(),
}))

vi.mock('@/core/settings', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/core/settings')>()),
  get settings() {
    return h.settings
  },
}))
vi.mock('@/core/ipc', () => ({ invoke: h.invoke, listen: vi.fn(async () => () => undefined) }))

const CLIENT_ID = '1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com'
const FIREBASE = { apiKey: 'test-api-key', authDomain: 'quarn-test.firebaseapp.com', projectId: 'quarn-test' }

let consoleError: MockInstance<typeof console.error>

async function openLoginPage(raw: Record<string, unknown>) {
  h.settings = readSettings(raw)
  vi.resetModules()
  const { AuthProvider } = await import('./auth/AuthProvider')
  const { useAuth } = await import('./auth/context')
  const { default: LoginPage } = await import('./LoginPage')
  function SignInState() {
    const { authLoading, user } = useAuth()
    return <p data-testid="sign-in-state">{authLoading ? 'unknown' : user ? 'signed in' : 'signed out'}</p>
  }
  render(
    <MemoryRouter initialEntries={['/login']}>
      <AuthProvider>
        <SignInState />
        <Routes>
          <Route path="/login" element={<LoginPage />} />
        </Routes>
      </AuthProvider>
    </MemoryRouter>,
  )
  await screen.findByRole('heading', { name: 'Welcome back' })
}

const firebaseErrors = () => consoleError.mock.calls.filter((c) => String(c[0]).startsWith('[firebase]'))
const googleButton = () => screen.queryByRole('button', { name: /Continue with Google/ })

beforeEach(() => {
  h.invoke.mockReset()
  h.invoke.mockRejectedValue('timed out waiting for Google sign-in')
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined)
})

afterEach(async () => {
  consoleError.mockRestore()
  const { deleteApp, getApps } = await import('firebase/app')
  await Promise.all(getApps().map((app) => deleteApp(app)))
})

describe('the Google sign-in follows the client id of the build', () => {
  it('an empty client id: neither the divider nor the Google button', async () => {
    await openLoginPage({ firebase: FIREBASE, oauthClientId: '' })
    expect(googleButton()).toBeNull()
    expect(screen.queryByText('or')).toBeNull()
    expect(firebaseErrors()).toEqual([])
  })

  it('a client id: the button, which signs in with that client id', async () => {
    await openLoginPage({ firebase: FIREBASE, oauthClientId: CLIENT_ID })
    fireEvent.click(googleButton()!)
    expect(await screen.findByRole('alert')).toHaveTextContent('Something went wrong. Please try again.')
    expect(h.invoke.mock.calls).toEqual([['oauth_google_signin', { clientId: CLIENT_ID }]])
  })
})

describe('a build without the identity service settings', () => {
  it('loads signed out with a [firebase] error naming the API key; signing in fails with the general sentence', async () => {
    await openLoginPage({ firebase: {}, oauthClientId: '' })
    expect(firebaseErrors()[0][0]).toMatch(/^\[firebase\] .*firebase\.apiKey is empty/)
    expect(screen.getByTestId('sign-in-state')).toHaveTextContent('signed out')
    fireEvent.change(screen.getByPlaceholderText('you@example.com'), { target: { value: 'ada@example.com' } })
    fireEvent.change(screen.getByPlaceholderText('••••••••'), { target: { value: 'secret1' } })
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }))
    expect(await screen.findByRole('alert')).toHaveTextContent('Something went wrong. Please try again.')
  })
})
