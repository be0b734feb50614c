import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react'
import userEvent from '@testing-library/user-event'
import { MemoryRouter } from 'react-router'
import { bridge } from '@/test/bridge'
import { fakeAuth, fakeUser } from '@/test/auth'
import { AppProviders } from '@/test/providers'
import { WithFrame } from '@/test/frame'
import type { AuthValue, UserProfile } from '../auth/context'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import SettingsPage from './SettingsPage'
import { UPDATES_KEY, type UpdateInfo } from '@/updates'
import { buildDateText, lastCheckedText } from './UpdatesCard'

const passwordUser = fakeUser({ providerData: [{ providerId: 'password' }] as never })
const googleUser = fakeUser({ providerData: [{ providerId: 'google.com' }] as never })
const baseProfile: UserProfile = { displayName: 'Ada', photoURL: null, headline: 'CP', codeforcesHandle: 'old_handle' }

function tree(auth: AuthValue) {
  return (
    <MemoryRouter initialEntries={['/settings']}>
      <AppProviders auth={auth}>
        <WithFrame>
          <SettingsPage />
        </WithFrame>
      </AppProviders>
    </MemoryRouter>
  )
}

/** Renders and lets the version query settle. */
async function renderPage(overrides: Partial<AuthValue> = {}) {
  const auth = fakeAuth({
    user: passwordUser,
    profile: baseProfile,
    updateUserProfile: vi.fn(async () => undefined),
    ...overrides,
  })
  const view = render(tree(auth))
  await act(async () => undefined)
  return { auth, ...view }
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } })
const stored = () => JSON.parse(localStorage.getItem(UPDATES_KEY) ?? '{}') as Record<string, unknown>

beforeEach(() => {
  localStorage.clear()
  bridge.reset()
  bridge.on('plugin:app|version', () => '0.3.82')
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
  )
})

describe('settings page layout', () => {
  it('shows the header, the profile in the fields and the cards of a password account', async () => {
    await renderPage()
    expect(screen.getByRole('heading', { level: 1, name: 'Settings' })).toBeInTheDocument()
    expect(screen.getByText('Account, profile and preferences.')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Switch to dark mode' })).toHaveClass('theme-toggle-btn')
    expect(field('Display name').value).toBe('Ada')
    expect(field('Headline').value).toBe('CP')
    expect(field('College / Organization').value).toBe('')
    expect(field('Email')).toBeDisabled()
    expect(field('Email').value).toBe('ada@example.com')
    expect(screen.getByRole('heading', { name: 'Change password' })).toBeInTheDocument()
    expect(screen.getByRole('heading', { name: 'Updates & About' })).toBeInTheDocument()
    expect(await screen.findByText('v0.3.82')).toBeInTheDocument()
  })

  it('a Google-only account sees no password card', async () => {
    await renderPage({ user: googleUser })
    expect(screen.queryByRole('heading', { name: 'Change password' })).toBeNull()
  })

  it.each([
    [{ displayName: 'Ada' }, 'A'],
    [{ displayName: '' }, 'A'],
    [{ displayName: 'émile' }, 'É'],
  ])('the avatar of profile %j shows %s', async (profile, initial) => {
    await renderPage({ profile: { photoURL: null, ...profile } })
    expect(screen.getByTestId('profile-avatar')).toHaveTextContent(initial)
  })

  it('a photo that does not load falls back to the initial in every avatar of the page', async () => {
    await renderPage({ profile: { ...baseProfile, photoURL: 'data:image/png;base64,bm90IGFuIGltYWdl' } })
    const avatars = [
      screen.getByTestId('profile-avatar'),
      screen.getByRole('button', { name: 'Account menu' }),
      ...document.querySelectorAll<HTMLElement>('.sb-profile__avatar'),
    ]
    expect(avatars.length).toBeGreaterThanOrEqual(3)
    for (const avatar of avatars) fireEvent.error(avatar.querySelector('img')!)
    for (const avatar of avatars) {
      expect(avatar.querySelector('img')).toBeNull()
      expect(avatar).toHaveTextContent('A')
    }
  })

  it('log out calls logout', async () => {
    const { auth } = await renderPage()
    const buttons = screen.getAllByRole('button', { name: /Log out/ })
    fireEvent.click(buttons[buttons.length - 1])
    expect(auth.logout).toHaveBeenCalled()
  })
})

describe('profile form', () => {
  it('shows a link for a handle read from the Codeforces field and the hints while empty', async () => {
    await renderPage({ profile: { photoURL: null } })
    expect(
      screen.getByText('Used by OA submission verification, accepts a bare handle or a profile URL.'),
    ).toBeInTheDocument()
    expect(
      screen.getByText('Used by OA LeetCode Verify — must match your public LeetCode username.'),
    ).toBeInTheDocument()
    type('Codeforces handle', 'https://codeforces.com/submissions/byte_w')
    type('LeetCode username', '  ada_l ')
    const cf = screen.getByRole('link', { name: 'codeforces.com/profile/byte_w' })
    expect(cf).toHaveAttribute('href', 'https://codeforces.com/profile/byte_w')
    expect(cf).toHaveAttribute('target', '_blank')
    expect(cf).toHaveAttribute('rel', 'noopener noreferrer')
    expect(screen.getByRole('link', { name: 'leetcode.com/u/ada_l' })).toHaveAttribute(
      'href',
      'https://leetcode.com/u/ada_l/',
    )
    expect(screen.queryByText(/accepts a bare handle/)).toBeNull()
  })

  it('a pasted profile address saves the bare handle, which the field then shows', async () => {
    bridge.on('cf_profile', () => ({ status: 'OK', info: { handle: 'byte_w' }, ratings: [] }))
    const { auth } = await renderPage()
    type('Codeforces handle', ' https://codeforces.com/profile/byte_w ')
    type('LeetCode username', ' ada_l ')
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }))
    expect(await screen.findByText('Profile saved.')).toBeInTheDocument()
    expect(auth.updateUserProfile).toHaveBeenCalledWith({
      displayName: 'Ada',
      headline: 'CP',
      college: '',
      branch: '',
      gradYear: '',
      codeforcesHandle: 'byte_w',
      leetcodeHandle: 'ada_l',
      targetCompanies: '',
    })
    expect(bridge.calls('cf_profile')).toEqual([{ handle: 'byte_w' }])
    expect(field('Codeforces handle').value).toBe('byte_w')
    expect(field('LeetCode username').value).toBe('ada_l')
  })

  it('Enter in a field saves', async () => {
    const { auth } = await renderPage()
    await userEvent.type(field('Headline'), '{Enter}')
    expect(await screen.findByText('Profile saved.')).toBeInTheDocument()
    expect(auth.updateUserProfile).toHaveBeenCalledTimes(1)
  })

  it.each([
    [
      'an unknown handle',
      'zz_no',
      () => ({ status: 'FAILED', comment: 'handles: User with handle zz_no not found' }),
      'Codeforces doesn\'t know "zz_no" — check the spelling.',
      false,
    ],
    // the judge's refusal quotes the handle, and "pirate" holds "rate": still unknown, not a busy judge
    [
      'an unknown handle that reads like a busy answer',
      'pirate',
      () => ({ status: 'FAILED', comment: 'handles: User with handle pirate not found' }),
      'Codeforces doesn\'t know "pirate" — check the spelling.',
      false,
    ],
    ['an offline machine', 'zz_no', null, 'Profile saved.', true],
  ])('%s', async (_case, handle, answer, message, saved) => {
    if (answer) bridge.on('cf_profile', answer)
    const { auth } = await renderPage()
    type('Codeforces handle', handle)
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }))
    expect(await screen.findByText(message)).toBeInTheDocument()
    expect((auth.updateUserProfile as ReturnType<typeof vi.fn>).mock.calls.length).toBe(saved ? 1 : 0)
  })

  it('a failing save says so and the button works again', async () => {
    const { auth } = await renderPage({
      updateUserProfile: vi.fn(async () => Promise.reject(new Error('meta store down'))),
    })
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }))
    expect(await screen.findByText("Couldn't save changes. Try again.")).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Save changes' })).toBeEnabled()
    expect(auth.updateUserProfile).toHaveBeenCalledTimes(1)
  })

  it('a new profile object refills the fields and drops unsaved edits', async () => {
    const auth = fakeAuth({ user: passwordUser, profile: baseProfile })
    const view = render(tree(auth))
    await act(async () => undefined)
    type('Headline', 'unsaved edit')
    type('College / Organization', 'Somewhere')
    view.rerender(tree({ ...auth, profile: { ...baseProfile, photoURL: 'data:image/jpeg;base64,AA==' } }))
    expect(field('Headline').value).toBe('CP')
    expect(field('College / Organization').value).toBe('')
  })
})

describe('profile photo', () => {
  function choose(file: File) {
    const input = screen.getByTestId('photo-input') as HTMLInputElement
    Object.defineProperty(input, 'files', { value: [file], configurable: true })
    fireEvent.change(input)
    return input
  }
  const sized = (size: number, fileType = 'image/png') => {
    const file = new File(['x'], 'me.png', { type: fileType })
    Object.defineProperty(file, 'size', { value: size })
    return file
  }

  it.each([
    ['an image one byte over 5 MB', 5_242_881, 'image/png', 'Image must be under 5MB.'],
    ['a PDF', 10, 'application/pdf', 'Please choose an image file.'],
  ])('refuses %s', async (_case, size, fileType, message) => {
    const { auth } = await renderPage({ updateAvatar: vi.fn(async () => 'data:') })
    const input = choose(sized(size, fileType))
    expect(input.value).toBe('')
    expect(await screen.findByText(message)).toBeInTheDocument()
    expect(auth.updateAvatar).not.toHaveBeenCalled()
  })

  it('saves an image of exactly 5 MB and reports it', async () => {
    const { auth } = await renderPage({ updateAvatar: vi.fn(async () => 'data:image/jpeg;base64,AA==') })
    const file = sized(5_242_880)
    choose(file)
    expect(await screen.findByText('Profile photo updated.')).toBeInTheDocument()
    expect(auth.updateAvatar).toHaveBeenCalledWith(file)
  })

  it('disables both photo buttons while saving and reports a failure', async () => {
    let fail: (e: unknown) => void = () => undefined
    await renderPage({ updateAvatar: vi.fn(() => new Promise<string>((_r, reject) => (fail = reject))) })
    choose(sized(100))
    await waitFor(() => expect(screen.getByRole('button', { name: 'Change profile photo' })).toBeDisabled())
    expect(screen.getByRole('button', { name: 'Change photo' })).toBeDisabled()
    await act(async () => fail(new Error("Couldn't read that image.")))
    expect(await screen.findByText("Couldn't save photo. Try again.")).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Change photo' })).toBeEnabled()
  })
})

describe('password card', () => {
  function fill(current: string, next: string, confirm: string) {
    type('Current password', current)
    type('New password', next)
    type('Confirm new password', confirm)
    fireEvent.click(screen.getByRole('button', { name: 'Update password' }))
  }

  it('a 5-character password is refused for its length even when the confirmation differs', async () => {
    const { auth } = await renderPage()
    fill('old-secret', '12345', 'other')
    expect(await screen.findByText('New password should be at least 6 characters.')).toBeInTheDocument()
    expect(auth.changePassword).not.toHaveBeenCalled()
  })

  it('a wrong current password reads as incorrect', async () => {
    await renderPage({ changePassword: vi.fn(async () => Promise.reject({ code: 'auth/invalid-credential' })) })
    fill('bad', 'new-secret', 'new-secret')
    expect(await screen.findByText('Current password is incorrect.')).toBeInTheDocument()
    expect(field('Current password').value).toBe('bad')
  })

  it('success reports and empties the three inputs', async () => {
    const { auth } = await renderPage({ changePassword: vi.fn(async () => undefined) })
    fill('old-secret', 'new-secret', 'new-secret')
    expect(await screen.findByText('Password updated.')).toBeInTheDocument()
    expect(auth.changePassword).toHaveBeenCalledWith('old-secret', 'new-secret')
    expect([field('Current password').value, field('New password').value, field('Confirm new password').value]).toEqual(
      ['', '', ''],
    )
  })
})

describe('updates card', () => {
  it.each([
    ['2026-09-04T14:29:13.863Z', 'Sep 4, 2026'],
    ['', '—'],
    ['not a date', '—'],
  ])('build time %j shows as %j', (iso, text) => {
    expect(buildDateText(iso, 'en-US')).toBe(text)
  })

  it('last checked reads "never" without a check, else month, day and time', () => {
    expect(lastCheckedText(null)).toBe('never')
    expect(lastCheckedText(Date.UTC(2026, 0, 5, 12, 0), 'en-US')).toMatch(/^Jan 5, \d\d:\d\d( [AP]M)?$/)
  })

  const release: UpdateInfo = { version: '0.4.0', current_version: '0.3.82', notes: null, pub_date: null }

  it('reads the stored preferences: beta channel, never checked', async () => {
    localStorage.setItem(UPDATES_KEY, JSON.stringify({ channel: 'beta', intervalHours: 72 }))
    await renderPage()
    expect(await screen.findByText('Beta')).toBeInTheDocument()
    expect(screen.getByText('Last checked: never')).toBeInTheDocument()
    expect((screen.getByLabelText('Check every') as HTMLSelectElement).value).toBe('72')
    expect(screen.getByRole('switch', { name: 'Automatically check for updates' })).toHaveAttribute(
      'aria-checked',
      'true',
    )
  })

  it('a failing version query leaves the tile on "…" and the latest-version message on "(v)"', async () => {
    bridge.on('plugin:app|version', () => {
      throw 'not allowed'
    })
    bridge.on('updater_check', () => null)
    await renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' }))
    expect(await screen.findByText("You're on the latest version (v).")).toBeInTheDocument()
    expect(screen.getByText('…')).toBeInTheDocument()
  })

  it('switches and lists store one field each and return the merged record', async () => {
    await renderPage()
    localStorage.setItem(UPDATES_KEY, JSON.stringify({ skippedVersion: '0.3.90' }))
    fireEvent.click(screen.getByText('Checks quietly in the background. You always choose when to install.'))
    expect(screen.getByRole('switch', { name: 'Automatically check for updates' })).toHaveAttribute(
      'aria-checked',
      'false',
    )
    expect(screen.getByLabelText('Check every')).toBeDisabled()
    fireEvent.click(screen.getByRole('switch', { name: 'Check on startup' }))
    fireEvent.change(screen.getByLabelText('Update channel'), { target: { value: 'beta' } })
    expect(stored()).toMatchObject({
      autoCheck: false,
      checkOnStartup: false,
      channel: 'beta',
      skippedVersion: '0.3.90',
    })
    expect(screen.getByText('Beta')).toBeInTheDocument()
    fireEvent.click(screen.getByRole('switch', { name: 'Automatically check for updates' }))
    fireEvent.change(screen.getByLabelText('Check every'), { target: { value: '168' } })
    expect(stored().intervalHours).toBe(168)
  })

  it('with automatic checks off, Check for Updates still offers a skipped version', async () => {
    localStorage.setItem(UPDATES_KEY, JSON.stringify({ autoCheck: false, skippedVersion: '0.4.0' }))
    bridge.on('updater_check', () => release)
    const seen = vi.fn()
    window.addEventListener('quarn:update-available', seen)
    await renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' }))
    await waitFor(() => expect(seen).toHaveBeenCalledTimes(1))
    window.removeEventListener('quarn:update-available', seen)
    expect((seen.mock.calls[0][0] as CustomEvent).detail).toEqual(release)
    expect(screen.queryByText('Last checked: never')).toBeNull()
  })

  it("a failed check says so in the app's words, the transport's text only under Details", async () => {
    const raw =
      "the update feed could not be fetched: Couldn't connect to server: Failed to connect to 127.0.0.1 port 9 after 0 ms"
    bridge.on('updater_check', () => {
      throw raw
    })
    await renderPage()
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' }))
    expect(
      await screen.findByText("Couldn't reach the update server. Check your connection and try again."),
    ).toBeInTheDocument()
    const details = screen.getByText('Details').closest('details')!
    expect(within(details).getByText(raw)).toBeInTheDocument()
    expect(screen.getAllByText(raw, { exact: false })).toHaveLength(1)
    expect(screen.getByText('Last checked: never')).toBeInTheDocument()
    expect(screen.getByRole('button', { name: 'Check for Updates' })).toBeEnabled()
  })
})

describe('changelog dialog', () => {
  async function openChangelog() {
    fireEvent.click(screen.getByRole('button', { name: 'View Changelog' }))
    return screen.findByRole('dialog', { name: 'Changelog' })
  }

  it('loads the notes of the chosen channel and renders them', async () => {
    localStorage.setItem(UPDATES_KEY, JSON.stringify({ channel: 'beta' }))
    let answer: (v: unknown) => void = () => undefined
    bridge.on('updater_latest_notes', () => new Promise((r) => (answer = r)))
    await renderPage()
    const dialog = await openChangelog()
    expect(within(dialog).getByText('Loading changelog…')).toBeInTheDocument()
    expect(within(dialog).getByText('Latest release')).toBeInTheDocument()
    expect(bridge.calls('updater_latest_notes')).toEqual([{ channel: 'beta' }])
    await act(async () =>
      answer({ version: '0.5.0-beta.1', notes: '- **Bold** item', pub_date: '2026-01-05T12:00:00Z' }),
    )
    expect(within(dialog).getByText(/^v0\.5\.0-beta\.1 · released /)).toBeInTheDocument()
    expect(within(dialog).getByText('Bold').tagName).toBe('STRONG')
    expect(
      within(dialog).getByText(
        'No download needed here — use "Check for Updates" above and the app installs it for you.',
      ),
    ).toBeInTheDocument()
  })

  it("tells a failure in the app's words, with the server's text under Details", async () => {
    bridge.on('updater_latest_notes', () => {
      throw 'HTTP status server error (500) for url (http://127.0.0.1/desktop-update/latest.json)'
    })
    await renderPage()
    const dialog = await openChangelog()
    expect(await within(dialog).findByText("Couldn't load the changelog.")).toBeInTheDocument()
    expect(
      within(dialog).getByText("The update server's answer couldn't be used. Try again later."),
    ).toBeInTheDocument()
    const details = within(dialog).getByText('Details').closest('details')!
    expect(within(details).getByText(/HTTP status server error \(500\) for url/)).toBeInTheDocument()
  })

  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['the backdrop', () => fireEvent.click(screen.getByTestId('modal-backdrop'))],
    ['the close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
  ])('%s closes it; a click inside the panel does not', async (_case, close) => {
    bridge.on('updater_latest_notes', () => ({ version: '0.4.0', notes: '', pub_date: null }))
    await renderPage()
    const dialog = await openChangelog()
    expect(await within(dialog).findByText('No release notes were provided for this version.')).toBeInTheDocument()
    fireEvent.click(within(dialog).getByText('Changelog'))
    expect(screen.getByRole('dialog', { name: 'Changelog' })).toBeInTheDocument()
    close()
    expect(screen.queryByRole('dialog', { name: 'Changelog' })).toBeNull()
  })

  it('an answer that arrives after closing and reopening does not replace the newer one', async () => {
    const answers: ((v: unknown) => void)[] = []
    bridge.on('updater_latest_notes', () => new Promise((r) => answers.push(r)))
    await renderPage()
    await openChangelog()
    fireEvent.keyDown(window, { key: 'Escape' })
    const dialog = await openChangelog()
    await act(async () => answers[1]({ version: '0.4.1', notes: 'new', pub_date: null }))
    await act(async () => answers[0]({ version: '0.4.0', notes: 'old', pub_date: null }))
    expect(within(dialog).getByText('v0.4.1')).toBeInTheDocument()
    expect(within(dialog).queryByText('old')).toBeNull()
  })
})
