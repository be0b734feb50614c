import { afterEach, describe, expect, it, vi } from 'vitest'
import { fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter } from 'react-router'
import { Sidebar } from './Sidebar'
import { SidebarProvider, useSidebar } from '@/core/SidebarContext'
import { fakeAuth, fakeUser, stubMatchMedia, WithAuth } from '@/test/auth'

afterEach(() => {
  vi.unstubAllGlobals()
  localStorage.clear()
})

function OpenButton() {
  const { openMobile } = useSidebar()
  return <button onClick={openMobile}>open drawer</button>
}

function renderSidebar(matching: string[]) {
  stubMatchMedia(matching)
  render(
    <MemoryRouter initialEntries={['/calendar']}>
      <WithAuth value={fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL: null } })}>
        <SidebarProvider>
          <OpenButton />
          <Sidebar />
        </SidebarProvider>
      </WithAuth>
    </MemoryRouter>,
  )
}

const drawer = () => document.querySelector('.sb-drawer')!
const isOpen = () => drawer().classList.contains('sb-drawer--open')

describe('Sidebar', () => {
  it('below 768 px it is a drawer that always shows labels, whatever collapsed says', () => {
    localStorage.setItem('quarn:sidebar-collapsed', '1')
    renderSidebar([])
    expect(document.querySelector('.sb-rail')).toBeNull()
    expect(drawer()).toHaveAttribute('aria-hidden', 'true')
    expect(document.querySelector('.sb-item--collapsed')).toBeNull()
  })

  it.each([
    ['the backdrop', () => fireEvent.click(document.querySelector('.sb-backdrop')!)],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close menu' }))],
    ['a link', () => fireEvent.click(screen.getByRole('link', { name: 'Notes' }))],
  ])('%s closes the open drawer', (_name, close) => {
    renderSidebar([])
    fireEvent.click(screen.getByText('open drawer'))
    expect(isOpen()).toBe(true)
    expect(drawer()).not.toHaveAttribute('aria-hidden', 'true')
    close()
    expect(isOpen()).toBe(false)
  })

  it('from 768 px it is the rail, collapsed on first start, with the toggle texts', () => {
    renderSidebar(['(min-width: 768px)'])
    expect(document.querySelector('.sb-rail')).toHaveClass('sb-rail--collapsed')
    fireEvent.click(screen.getByRole('button', { name: 'Expand sidebar' }))
    expect(document.querySelector('.sb-rail')).not.toHaveClass('sb-rail--collapsed')
    expect(screen.getByRole('button', { name: 'Collapse sidebar' })).toBeInTheDocument()
    expect(localStorage.getItem('quarn:sidebar-collapsed')).toBe('0')
  })

  it('lists the items in order with the current one active', () => {
    renderSidebar(['(min-width: 768px)'])
    const labels = [...document.querySelectorAll('.sb-item__label')].map((e) => e.textContent)
    expect(labels).toEqual([
      'Dashboard',
      'Calendar',
      'CP Contests',
      'CP Sheet',
      'DSA Problems',
      'OA Simulator',
      'Submissions',
      'CS Fundamentals',
      'DSA Technical',
      'Aptitude',
      'Revision',
      'Notes',
      'Toolchains',
    ])
    expect(document.querySelector('.sb-item--active')).toHaveTextContent('Calendar')
  })
})
