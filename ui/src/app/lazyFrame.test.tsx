import { describe, expect, it, vi } from 'vitest'
import { render, screen } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { App } from './App'
import { fakeAuth, fakeUser } from '@/test/auth'
import { AppProviders } from '@/test/providers'
import type { AuthValue } from '@/account'

// The login page is the first page of a signed-out start: the frame and the planner must not be
// part of what it loads. Each factory runs the first time anything imports its module.
const loaded = vi.hoisted(() => new Set<string>())
vi.mock('@/core/ipc', () => ({ invoke: vi.fn(async () => null), listen: vi.fn(async () => () => undefined) }))
vi.mock('./frame/parts', async (original) => {
  loaded.add('frame')
  return original()
})
vi.mock('@/planner', async (original) => {
  loaded.add('planner')
  return original()
})

function renderAt(path: string, auth: AuthValue) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders auth={auth}>
        <App />
      </AppProviders>
    </MemoryRouter>,
  )
}

describe('what a signed-out start loads', () => {
  it('the login page comes without the frame and the planner; the first signed-in page brings both', async () => {
    const { unmount } = renderAt('/login', fakeAuth())
    expect(await screen.findByText('Welcome back')).toBeInTheDocument()
    expect([...loaded]).toEqual([])
    unmount()

    renderAt('/revision', fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL: null } }))
    expect(await screen.findByText('Nothing under revision yet')).toBeInTheDocument()
    expect([...loaded].sort()).toEqual(['frame', 'planner'])
  })
})
