import { afterEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { MemoryRouter, Route, Routes } from 'react-router'
import LoginPage from './LoginPage'
import { fakeAuth, fakeUser, stubMatchMedia, WithAuth } from '@/test/auth'
import type { AuthValue } from './auth/context'

function renderLogin(overrides: Partial<AuthValue> = {}) {
  const auth = fakeAuth(overrides)
  render(
    <MemoryRouter initialEntries={['/login']}>
      <WithAuth value={auth}>
        <Routes>
          <Route path="/login" element={<LoginPage />} />
          <Route path="/" element={<div>home</div>} />
        </Routes>
      </WithAuth>
    </MemoryRouter>,
  )
  return auth
}

const email = () => screen.getByPlaceholderText('you@example.com')
const password = () => screen.getByPlaceholderText('••••••••')
const fill = (e: string, p?: string) => {
  fireEvent.change(email(), { target: { value: e } })
  if (p !== undefined) fireEvent.change(password(), { target: { value: p } })
}
const submit = (label: string) => fireEvent.click(screen.getByRole('button', { name: label }))

describe('LoginPage', () => {
  it('signs in with the trimmed e-mail and leaves for "/"', async () => {
    const auth = renderLogin({ login: vi.fn(async () => fakeUser()) })
    fill('  ada@example.com  ', 'secret1')
    submit('Sign in')
    await screen.findByText('home')
    expect(auth.login).toHaveBeenCalledWith('ada@example.com', 'secret1')
  })

  it.each([
    ['signin', 'ada@example', 'secret1', 'Please enter a valid email address.'],
    ['signin', 'ada@example.com', '12345', 'Password should be at least 6 characters.'],
    ['signup', 'ada@example.com', '12345', 'Password should be at least 6 characters.'],
    ['signup', 'not an email', '123456', 'Please enter a valid email address.'],
  ])('in %s, %j / %j is refused before any call', async (mode, e, p, sentence) => {
    const auth = renderLogin()
    if (mode === 'signup') fireEvent.click(screen.getByRole('tab', { name: 'Sign up' }))
    fill(e, p)
    submit(mode === 'signup' ? 'Create account' : 'Sign in')
    expect(await screen.findByRole('alert')).toHaveTextContent(sentence)
    expect(auth.login).not.toHaveBeenCalled()
    expect(auth.signup).not.toHaveBeenCalled()
  })

  it.each([
    ['  Ada Lovelace ', 'Ada Lovelace'],
    ['   ', undefined],
  ])('sign-up with the name %j sends %j', async (name, sent) => {
    const auth = renderLogin({ signup: vi.fn(async () => fakeUser()) })
    fireEvent.click(screen.getByRole('tab', { name: 'Sign up' }))
    fireEvent.change(screen.getByPlaceholderText('Your name'), { target: { value: name } })
    fill('ada@example.com', 'secret1')
    submit('Create account')
    await screen.findByText('home')
    expect(auth.signup).toHaveBeenCalledWith('ada@example.com', 'secret1', sent)
  })

  it('shows the sentence of the error code and keeps the typed values', async () => {
    renderLogin({ login: vi.fn(async () => Promise.reject({ code: 'auth/invalid-credential' })) })
    fill('ada@example.com', 'secret1')
    submit('Sign in')
    expect(await screen.findByRole('alert')).toHaveTextContent('Email or password is incorrect.')
    expect(email()).toHaveValue('ada@example.com')
    expect(screen.getByRole('heading', { name: 'Welcome back' })).toBeInTheDocument()
  })

  it.each([
    ['a sent reset', async () => undefined],
    ['an address without an account', async () => Promise.reject({ code: 'auth/user-not-found' })],
  ])('the reset notice is the same for %s', async (_name, impl) => {
    const auth = renderLogin({ resetPassword: vi.fn(impl) })
    fireEvent.click(screen.getByRole('button', { name: 'Forgot?' }))
    expect(screen.queryByPlaceholderText('••••••••')).toBeNull()
    fill(' ada@example.com ')
    submit('Email me a reset link')
    const notice = await screen.findByRole('status')
    expect(notice).toHaveTextContent(
      'If an account exists for ada@example.com, a password reset link is on its way. Check your inbox (and spam folder), then sign in with your new password.',
    )
    expect(auth.resetPassword).toHaveBeenCalledWith('ada@example.com')
  })

  it('switching from sign-up to sign-in keeps e-mail and password and clears the error', async () => {
    renderLogin()
    fireEvent.click(screen.getByRole('tab', { name: 'Sign up' }))
    fill('ada@example.com', '123')
    submit('Create account')
    await screen.findByRole('alert')
    fireEvent.click(screen.getByRole('tab', { name: 'Sign in' }))
    expect(screen.queryByRole('alert')).toBeNull()
    expect(email()).toHaveValue('ada@example.com')
    expect(password()).toHaveValue('123')
  })

  it('without a Google client neither the divider nor the button is shown', () => {
    renderLogin({ googleEnabled: false })
    expect(screen.queryByText('or')).toBeNull()
    expect(screen.queryByRole('button', { name: /Continue with Google/ })).toBeNull()
  })

  it('a failed Google sign-in (bare text from the command) shows the general sentence', async () => {
    renderLogin({ loginWithGoogle: vi.fn(async () => Promise.reject('sign-in timed out')) })
    fireEvent.click(screen.getByRole('button', { name: /Continue with Google/ }))
    expect(await screen.findByRole('alert')).toHaveTextContent('Something went wrong. Please try again.')
  })

  it('a signed-in user lands on "/" at once', async () => {
    renderLogin({ user: fakeUser() })
    await waitFor(() => expect(screen.getByText('home')).toBeInTheDocument())
  })

  it('the eye button shows and hides the password', () => {
    renderLogin()
    fireEvent.click(screen.getByRole('button', { name: 'Show password' }))
    expect(password()).toHaveAttribute('type', 'text')
    fireEvent.click(screen.getByRole('button', { name: 'Hide password' }))
    expect(password()).toHaveAttribute('type', 'password')
  })
})

describe('LoginPage at rest', () => {
  let visibility: DocumentVisibilityState = 'visible'
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility })
  const setVisibility = (next: DocumentVisibilityState) =>
    act(() => {
      visibility = next
      document.dispatchEvent(new Event('visibilitychange'))
    })
  afterEach(() => {
    visibility = 'visible'
    vi.unstubAllGlobals()
  })

  const hero = () => screen.getByText('Built for the grind.').parentElement!
  const floating = () =>
    ['Codeforces sync', 'OA simulator', 'Daily streaks'].map((chip) =>
      screen.getByText(chip).classList.contains('login-chip--float'),
    )

  it.each([
    ['shown', [], 'visible', [true, true, true], false],
    ['hidden', [], 'hidden', [true, true, true], true],
    ['shown with reduced motion', ['(prefers-reduced-motion: reduce)'], 'visible', [false, false, false], false],
  ] as const)('%s: chips floating %j, paused %s', (_case, media, shown, floats, paused) => {
    stubMatchMedia([...media])
    visibility = shown
    renderLogin()
    expect(floating()).toEqual(floats)
    expect(hero().hasAttribute('data-paused')).toBe(paused)
  })

  // Each step of the float is one frame the engine draws: the chips must move whole pixels, and the
  // three must step at the same moments, or a float at rest draws three times as many frames.
  it('the float moves one whole pixel a step, all three chips on the same steps', () => {
    renderLogin()
    const css = [...document.querySelectorAll('style')].map((s) => s.textContent).join('\n')
    const [, seconds, steps] = /\.login-chip--float \{ animation: login-float ([\d.]+)s steps\((\d+)\)/.exec(css) ?? []
    const rise = /@keyframes login-float \{[^}]*\} 50% \{ transform: translateY\(-(\d+)px\)/.exec(css)?.[1]
    expect([seconds, steps, rise]).toEqual(['4', '8', '8'])
    const step = Number(seconds) / 2 / Number(steps)
    const delays = ['Codeforces sync', 'OA simulator', 'Daily streaks'].map((chip) =>
      parseFloat(screen.getByText(chip).style.animationDelay),
    )
    expect(delays).toEqual([0, 1, 2])
    for (const delay of delays) expect((delay / step) % 1).toBe(0)
  })

  it('pauses while the window is hidden and goes on when it is shown again', () => {
    renderLogin()
    setVisibility('hidden')
    expect(hero()).toHaveAttribute('data-paused')
    setVisibility('visible')
    expect(hero()).not.toHaveAttribute('data-paused')
  })
})
