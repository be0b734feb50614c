import { afterEach, describe, expect, it, vi } from 'vitest'
import { fireEvent, render, screen } from '@testing-library/react'
import { MemoryRouter, useLocation } from 'react-router'
import { SidebarProfile } from './Sidebar'
import { isNavActive } from './navItems'
import { menuLeft, UserMenu } from './UserMenu'
import { fakeAuth, fakeUser, WithAuth } from '@/test/auth'

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('sidebar items and profile', () => {
  it.each([
    ['/', '/', true],
    ['/', '/calendar', false],
    ['/cp', '/cp', true],
    ['/cp', '/cp/t1/c2', true],
    ['/cp', '/cp-sheet', false],
    ['/section/dsa', '/section/dsa/two-sum', true],
    ['/section/dsa', '/section/dsa-technical', false],
  ])('item %s is active on %s: %s', (route, path, active) => {
    expect(isNavActive(route, path)).toBe(active)
  })

  it("the profile link's log-out button logs out without navigating", () => {
    const auth = fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL: null } })
    let path = ''
    function Probe() {
      path = useLocation().pathname
      return null
    }
    render(
      <MemoryRouter initialEntries={['/calendar']}>
        <WithAuth value={auth}>
          <SidebarProfile collapsed={false} />
          <Probe />
        </WithAuth>
      </MemoryRouter>,
    )
    fireEvent.click(screen.getByRole('button', { name: 'Log out' }))
    expect(auth.logout).toHaveBeenCalledTimes(1)
    expect(path).toBe('/calendar')
  })

  it.each([
    [{ displayName: '' }, { displayName: null, email: null }, 'S'],
    [{ displayName: 'zed' }, {}, 'Z'],
    [{}, { displayName: null, email: 'mo@example.com' }, 'M'],
  ])('the rail avatar initial for profile %j and account %j is %s', (profile, account, initial) => {
    render(
      <MemoryRouter>
        <WithAuth value={fakeAuth({ user: fakeUser(account), profile: { photoURL: null, ...profile } })}>
          <SidebarProfile collapsed />
        </WithAuth>
      </MemoryRouter>,
    )
    expect(document.querySelector('.sb-profile__avatar')).toHaveTextContent(initial)
  })
})

describe('avatar photo', () => {
  it('after a photo failed to load, a new photo gets its own chance', () => {
    const withPhoto = (photoURL: string) => (
      <MemoryRouter>
        <WithAuth value={fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL } })}>
          <SidebarProfile collapsed />
        </WithAuth>
      </MemoryRouter>
    )
    const { rerender } = render(withPhoto('data:image/png;base64,YnJva2Vu'))
    const avatar = document.querySelector('.sb-profile__avatar')!
    fireEvent.error(avatar.querySelector('img')!)
    expect(avatar).toHaveTextContent('A')
    rerender(withPhoto('data:image/png;base64,bmV3'))
    expect(avatar.querySelector('img')).toHaveAttribute('src', 'data:image/png;base64,bmV3')
  })
})

describe('avatar menu placement', () => {
  it.each([
    [600, 1280, 408],
    [1275, 1280, 1280 - 192 - 12],
    [100, 1280, 12],
  ])('button right edge %i in a %i px window → left %i', (right, width, left) => {
    expect(menuLeft(right, width)).toBe(left)
  })
})

describe('avatar menu', () => {
  it('Escape from inside closes it', () => {
    render(
      <MemoryRouter>
        <WithAuth value={fakeAuth({ user: fakeUser(), profile: { displayName: 'Ada', photoURL: null } })}>
          <UserMenu />
        </WithAuth>
      </MemoryRouter>,
    )
    fireEvent.click(screen.getByRole('button', { name: 'Account menu' }))
    fireEvent.keyDown(screen.getAllByRole('menuitem')[0], { key: 'Escape' })
    expect(screen.queryByRole('menu')).toBeNull()
    expect(screen.getByRole('button', { name: 'Account menu' })).toHaveAttribute('aria-expanded', 'false')
  })
})
