import { afterEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { PageShell } from './PageShell'
import { SidebarProvider } from '@/core/SidebarContext'
import { FIRST_HIDE_MS, LEAVE_HIDE_MS } from './useAutoHide'
import { ThemeProvider } from '@/core/ThemeContext'
import { fakeAuth, fakeUser, stubMatchMedia, WithAuth } from '@/test/auth'

vi.mock('@/core/lib/db', () => ({ dbSearch: vi.fn(async () => []) }))

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

const HOVER = '(hover: hover) and (pointer: fine)'

function renderShell(matching: string[], props: Partial<Parameters<typeof PageShell>[0]> = {}) {
  stubMatchMedia(matching)
  render(
    <MemoryRouter>
      <ThemeProvider>
        <SidebarProvider>
          <WithAuth value={fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL: null } })}>
            <PageShell title="Notes" {...props}>
              <p>content</p>
            </PageShell>
          </WithAuth>
        </SidebarProvider>
      </ThemeProvider>
    </MemoryRouter>,
  )
}

const headerHidden = () => document.querySelector('.nav-collapse')!.classList.contains('is-hidden')

describe('PageShell', () => {
  it('immersive with a mouse: the header hides, and coming back within the delay keeps it shown', () => {
    vi.useFakeTimers()
    renderShell([HOVER, '(min-width: 768px)', '(min-width: 640px)'], { immersive: true })
    expect(headerHidden()).toBe(false)
    act(() => vi.advanceTimersByTime(FIRST_HIDE_MS))
    expect(headerHidden()).toBe(true)
    fireEvent.mouseEnter(document.querySelector('.nav-hover-zone')!)
    expect(headerHidden()).toBe(false)
    const wrapper = document.querySelector('.nav-collapse')!
    fireEvent.mouseLeave(wrapper)
    act(() => vi.advanceTimersByTime(LEAVE_HIDE_MS - 50))
    fireEvent.mouseEnter(wrapper)
    act(() => vi.advanceTimersByTime(LEAVE_HIDE_MS * 4))
    expect(headerHidden()).toBe(false)
    fireEvent.mouseLeave(wrapper)
    act(() => vi.advanceTimersByTime(LEAVE_HIDE_MS))
    expect(headerHidden()).toBe(true)
  })

  it('immersive on a touch screen: nothing hides and no hover strip exists', () => {
    vi.useFakeTimers()
    renderShell(['(min-width: 768px)'], { immersive: true })
    act(() => vi.advanceTimersByTime(FIRST_HIDE_MS * 3))
    expect(document.querySelector('.nav-hover-zone')).toBeNull()
    expect(document.querySelector('.side-hover-zone')).toBeNull()
    expect(document.querySelector('.sb-rail--autohidden')).toBeNull()
  })

  it.each([
    [['(min-width: 640px)'], true, true],
    [['(min-width: 768px)', '(min-width: 640px)'], false, true],
    [[], true, false],
  ])('with %j the menu button shows: %s, the search box: %s', (matching, menu, search) => {
    renderShell(matching)
    expect(screen.queryByRole('button', { name: 'Open menu' }) !== null).toBe(menu)
    expect(screen.queryByRole('button', { name: 'Open search' }) !== null).toBe(search)
  })

  it('the back link carries its label as title and name', () => {
    renderShell(['(min-width: 768px)'], { backTo: '/', backLabel: 'Home' })
    expect(screen.getByRole('link', { name: 'Home' })).toHaveAttribute('title', 'Home')
  })

  it('the header tools end with the theme toggle, the notification bell and the avatar menu', () => {
    renderShell(['(min-width: 768px)', '(min-width: 640px)'], { actions: <button type="button">Act</button> })
    const tools = [...document.querySelectorAll('.group-tools button')]
      .map((el) => el.getAttribute('aria-label') ?? el.textContent)
      .filter((name) => name !== 'Open search')
    expect(tools).toEqual(['Act', 'Switch to dark mode', 'Notifications', 'Account menu'])
  })
})
