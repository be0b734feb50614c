import { beforeEach, describe, expect, it, vi } from 'vitest'
import { act, fireEvent, render, screen, within } from '@testing-library/react'
import { bridge } from '@/test/bridge'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import UpdateDialog from './UpdateDialog'
import { UPDATES_KEY, type UpdateInfo } from './client'

const info: UpdateInfo = {
  version: '0.4.0',
  current_version: '0.3.82',
  notes:
    '## Highlights\n\n- [x] Faster search\n\n| Area | Change |\n|---|---|\n| Notes | Sync |\n\n<img src=x onerror="window.__pwned=1">\n\n[site](javascript:alert(1))',
  pub_date: '2026-09-04 14:29:13.863 +00:00:00',
}

function stored(): Record<string, unknown> | null {
  return JSON.parse(localStorage.getItem(UPDATES_KEY) ?? 'null')
}

function open(overrides: Partial<UpdateInfo> = {}) {
  const onClose = vi.fn()
  render(<UpdateDialog info={{ ...info, ...overrides }} onClose={onClose} />)
  return { onClose, dialog: screen.getByRole('dialog', { name: 'Application update' }) }
}

/** Answers the re-check and holds the install call open until `finish`. */
function installHeldOpen(check: unknown = info) {
  let finish: (ok: boolean, value?: unknown) => void = () => undefined
  bridge.on('updater_check', () => check)
  bridge.on(
    'updater_download_and_install',
    () => new Promise((res, rej) => (finish = (ok, v) => (ok ? res(v) : rej(v)))),
  )
  return (ok: boolean, value?: unknown) => finish(ok, value)
}

beforeEach(() => {
  localStorage.clear()
  bridge.reset()
})

describe('UpdateDialog, prompt', () => {
  it('shows both versions, the release line and the notes as GitHub-flavoured Markdown', () => {
    const { dialog } = open()
    expect(dialog).toHaveAttribute('aria-modal', 'true')
    expect(dialog).toHaveClass('ai-chat-panel')
    expect(within(dialog).getByRole('heading', { name: 'Update available' })).toBeInTheDocument()
    expect(within(dialog).getByText('Quarn 0.4.0 · released 2026-09-04')).toBeInTheDocument()
    expect(within(dialog).getByText('v0.3.82')).toBeInTheDocument()
    expect(within(dialog).getByText('v0.4.0')).toBeInTheDocument()
    const notes = dialog.querySelector('.ai-md')!
    expect(within(notes as HTMLElement).getByRole('heading', { name: 'Highlights' })).toBeInTheDocument()
    expect(within(notes as HTMLElement).getByRole('table')).toBeInTheDocument()
    expect(within(notes as HTMLElement).getByRole('checkbox')).toBeChecked()
  })

  it('keeps raw HTML and script links from the network inert', () => {
    const { dialog } = open()
    const notes = dialog.querySelector('.ai-md') as HTMLElement
    expect(notes.querySelector('img')).toBeNull()
    expect(notes.textContent).toContain('<img src=x')
    const link = within(notes).getByText('site')
    expect(link.getAttribute('href') ?? '').not.toMatch(/javascript/i)
  })

  it.each([null, '', '  \n '])('notes %j read as the no-notes line', (notes) => {
    const { dialog } = open({ notes, pub_date: null })
    expect(within(dialog).getByText('No release notes were provided for this version.').tagName).toBe('EM')
    expect(within(dialog).getByText('Quarn 0.4.0')).toBeInTheDocument()
  })

  it.each([
    ['Remind Me Later', false],
    ['Close', false],
    ['Skip This Version', true],
  ])('%s closes; only skipping stores the version', (name, skips) => {
    const { onClose } = open()
    fireEvent.click(screen.getByRole('button', { name }))
    expect(onClose).toHaveBeenCalledTimes(1)
    expect(stored()?.skippedVersion ?? null).toBe(skips ? '0.4.0' : null)
    expect(bridge.invoke).not.toHaveBeenCalled()
  })

  it('names the version in the skip button title and the close button title', () => {
    open()
    expect(screen.getByRole('button', { name: 'Skip This Version' })).toHaveAttribute(
      'title',
      "Don't notify me about 0.4.0 again",
    )
    expect(screen.getByRole('button', { name: 'Close' })).toHaveAttribute('title', 'Close (remind me later)')
  })

  it('a click on the backdrop does not close it', () => {
    const { onClose } = open()
    fireEvent.click(screen.getByTestId('modal-backdrop'))
    expect(onClose).not.toHaveBeenCalled()
  })
})

describe('UpdateDialog, download and install', () => {
  it('re-checks with force, follows progress, then installs without a way to close', async () => {
    const finish = installHeldOpen()
    skipUpdateSkippedFirst()
    const { dialog } = open()
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }))
    expect(await within(dialog).findByRole('heading', { name: 'Downloading update…' })).toBeInTheDocument()
    await vi.waitFor(() => expect(bridge.calls('updater_download_and_install')).toHaveLength(1))
    expect(within(dialog).queryByRole('button', { name: 'Close' })).toBeNull()
    expect(within(dialog).queryByRole('button')).toBeNull()

    const bar = within(dialog).getByRole('progressbar')
    expect(bar).not.toHaveAttribute('aria-valuenow')
    expect(dialog.querySelector('.update-progress__fill--sliding')).not.toBeNull()
    expect(screen.getByTestId('update-amount')).toHaveTextContent('…')

    act(() => bridge.emit('updater://progress', { downloaded: 1536, total: 3072 }))
    expect(await within(dialog).findByText(/^50% · 1\.5 KB \/ 3\.0 KB$/)).toBeInTheDocument()
    expect(bar).toHaveAttribute('aria-valuenow', '50')
    expect(screen.getByTestId('update-rate').textContent).toMatch(/\/s · (\d+m )?\d+s left$/)
    expect(
      within(dialog).getByText("The download is verified against Quarn's signing key before anything is installed."),
    ).toBeInTheDocument()

    act(() => bridge.emit('updater://progress', { downloaded: 4096, total: null }))
    expect(await within(dialog).findByText(/^… · 4\.0 KB$/)).toBeInTheDocument()
    expect(screen.getByTestId('update-rate').textContent).not.toContain('left')

    act(() => bridge.emit('updater://downloaded'))
    expect(await within(dialog).findByRole('heading', { name: 'Installing update…' })).toBeInTheDocument()
    expect(within(dialog).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '100')
    expect(within(dialog).getByText('Verifying and launching the installer…')).toBeInTheDocument()
    expect(
      within(dialog).getByText(
        'Quarn will close and reopen on the new version automatically. All your local data stays intact.',
      ),
    ).toBeInTheDocument()
    await act(async () => finish(true))
    expect(bridge.calls('updater_check')).toEqual([{ channel: 'stable' }])
  })

  it('a release that vanished since the check ends in the error state and installs nothing', async () => {
    installHeldOpen(null)
    const { dialog } = open()
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }))
    expect(await within(dialog).findByText('This update is no longer available.')).toBeInTheDocument()
    expect(bridge.calls('updater_download_and_install')).toHaveLength(0)
  })

  it.each([
    [
      'a text',
      '`Download request failed with status: 404 Not Found`',
      "The update server's answer couldn't be used. Try again later.",
    ],
    [
      'an error',
      new Error('signature mismatch'),
      "The download didn't match Quarn's signing key, so nothing was installed. Try again later.",
    ],
  ])(
    'a failure thrown as %s says what happened; Try Again starts over and Later closes',
    async (_case, thrown, text) => {
      const finish = installHeldOpen()
      const { dialog, onClose } = open()
      fireEvent.click(screen.getByRole('button', { name: 'Update Now' }))
      await vi.waitFor(() => expect(bridge.calls('updater_download_and_install')).toHaveLength(1))
      await act(async () => finish(false, thrown))
      expect(await within(dialog).findByText("The update couldn't be completed.")).toBeInTheDocument()
      expect(within(dialog).getByText(text)).toBeInTheDocument()
      expect(within(dialog).getByRole('heading', { name: 'Update available' })).toBeInTheDocument()
      expect(within(dialog).getByText('Your current version is untouched — nothing was changed.')).toBeInTheDocument()
      expect(bridge.listening('updater://progress')).toBe(0)

      fireEvent.click(within(dialog).getByRole('button', { name: 'Try Again' }))
      expect(await within(dialog).findByRole('heading', { name: 'Downloading update…' })).toBeInTheDocument()
      await vi.waitFor(() => expect(bridge.calls('updater_download_and_install')).toHaveLength(2))
      expect(bridge.calls('updater_check')).toHaveLength(2)
      await act(async () => finish(false, 'No pending update — run a check first.'))
      fireEvent.click(await within(dialog).findByRole('button', { name: 'Later' }))
      expect(onClose).toHaveBeenCalledTimes(1)
    },
  )
})

describe("UpdateDialog, failures in the app's words", () => {
  // What the native side answers when a download fails: the transport's, the server's and the
  // verifier's own texts.
  it.each([
    [
      "Couldn't resolve host name: Could not resolve host: updates.quarn.invalid",
      "Couldn't reach the update server. Check your connection and try again.",
    ],
    [
      'the transfer stalled: no data arrived within the time limit',
      "Couldn't reach the update server. Check your connection and try again.",
    ],
    [
      'HTTP status server error (502) for url (https://updates.quarn.invalid/pkg.tar.gz)',
      "The update server's answer couldn't be used. Try again later.",
    ],
    [
      'signature verification failed: the update does not match its signature',
      "The download didn't match Quarn's signing key, so nothing was installed. Try again later.",
    ],
  ])('%s is told as "%s", the raw text only under Details', async (raw, message) => {
    const finish = installHeldOpen()
    const { dialog } = open()
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }))
    await vi.waitFor(() => expect(bridge.calls('updater_download_and_install')).toHaveLength(1))
    await act(async () => finish(false, raw))
    expect(await within(dialog).findByText(message)).toBeInTheDocument()
    const details = within(dialog).getByText('Details').closest('details')!
    expect(details).not.toHaveAttribute('open')
    expect(within(details).getByText(raw)).toBeInTheDocument()
    expect(within(dialog).getAllByText(raw, { exact: false })).toHaveLength(1)
  })

  it("the app's own texts stand as the message, with nothing to disclose", async () => {
    const finish = installHeldOpen()
    const { dialog } = open()
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }))
    await vi.waitFor(() => expect(bridge.calls('updater_download_and_install')).toHaveLength(1))
    await act(async () => finish(false, 'No pending update — run a check first.'))
    expect(await within(dialog).findByText('No pending update — run a check first.')).toBeInTheDocument()
    expect(within(dialog).queryByText('Details')).toBeNull()
  })
})

// A forced re-check must offer the skipped version too, or "Update Now" on it could never work.
function skipUpdateSkippedFirst() {
  localStorage.setItem(UPDATES_KEY, JSON.stringify({ skippedVersion: '0.4.0' }))
}
