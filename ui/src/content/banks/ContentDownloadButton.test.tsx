import { act, fireEvent, render, screen, waitFor } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SessionProvider } from '@/core/session'
import { bridge } from '@/test/bridge'
import { ContentDownloadButton } from './ContentDownloadButton'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const user = { uid: 'u1', getIdToken: async () => 'tok' }

beforeEach(() => bridge.reset())
afterEach(() => vi.useRealTimers())

describe('ContentDownloadButton', () => {
  const mount = () =>
    render(
      <SessionProvider user={user}>
        <ContentDownloadButton />
      </SessionProvider>,
    )

  it.each([
    [
      'a failed notes sync',
      () => ({ build_id: 'b', downloaded: 1, skipped: 0, pruned: 0, already_current: false }),
      'Try again',
      'Some content couldn’t be downloaded. Please try again.',
    ],
    [
      'success',
      () => ({ build_id: 'b', downloaded: 0, skipped: 0, pruned: 0, already_current: true }),
      'Downloaded',
      'Content is up to date',
    ],
  ])('after %s says %s, then idles after 4 s', async (name, content, label, text) => {
    vi.useFakeTimers()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    bridge.on('sync_content', content)
    bridge.on('notes_sync', () =>
      name === 'success'
        ? { sha: 's', total: 0, downloaded: 0, skipped: 0, deleted: 0, already_current: true }
        : Promise.reject('Command notes_sync not found'),
    )
    mount()
    act(() => screen.getByRole('button').click())
    expect(screen.getByRole('button')).toHaveTextContent('Downloading…')
    expect(screen.getByRole('button')).toBeDisabled()
    await act(() => vi.advanceTimersByTimeAsync(0))
    expect(screen.getByRole('button')).toHaveTextContent(label)
    expect(screen.getByText(text)).toBeInTheDocument()
    await act(() => vi.advanceTimersByTimeAsync(4000))
    expect(screen.getByRole('button')).toHaveTextContent('Download content')
    expect(screen.queryByText(text)).toBeNull()
  })
})

describe('ContentDownloadButton against the online flag', () => {
  const REFUSED =
    "Couldn't connect to server: Failed to connect to 127.0.0.1 port 8787 after 0 ms: Couldn't connect to server"
  const current = { build_id: 'b', downloaded: 0, skipped: 0, pruned: 0, already_current: true }
  const notes = { sha: 's', total: 0, downloaded: 0, skipped: 0, deleted: 0, already_current: true }
  afterEach(() => vi.restoreAllMocks())

  const mount = () =>
    render(
      <SessionProvider user={user}>
        <ContentDownloadButton />
      </SessionProvider>,
    )
  const button = () => screen.getByRole('button', { name: /Download content|Downloading…|Downloaded|Try again/ })

  it.each([
    ['says offline but the services answer', 'Downloaded', false, () => current, 'Content is up to date', null],
    [
      'says online but the content service cannot be reached',
      'Try again',
      true,
      () => Promise.reject(REFUSED),
      'Couldn’t reach the content service. Check your connection and try again.',
      REFUSED,
    ],
  ])('when the engine %s, ends on "%s"', async (_name, label, isOnline, content, text, details) => {
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(isOnline)
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    bridge.on('sync_content', content)
    bridge.on('notes_sync', () => notes)
    mount()
    fireEvent.click(button())
    await waitFor(() => expect(button()).toHaveTextContent(label))
    expect(screen.getByText(text)).toBeInTheDocument()
    expect(bridge.calls('sync_content')).toHaveLength(1)
    // the transport's own words only under the closed "Details"
    expect(screen.queryByText(REFUSED, { exact: false })?.closest('details')?.open ?? null).toBe(
      details === null ? null : false,
    )
  })

  it('keeps a failure up while its details are open, and idles 4 s after they close', async () => {
    vi.useFakeTimers()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    bridge.on('sync_content', () => Promise.reject(REFUSED))
    bridge.on('notes_sync', () => notes)
    mount()
    act(() => button().click())
    await act(() => vi.advanceTimersByTimeAsync(0))
    const details = screen.getByText('Details').closest('details')!
    act(() => {
      details.open = true
      details.dispatchEvent(new Event('toggle'))
    })
    await act(() => vi.advanceTimersByTimeAsync(10_000))
    expect(button()).toHaveTextContent('Try again')
    act(() => {
      details.open = false
      details.dispatchEvent(new Event('toggle'))
    })
    await act(() => vi.advanceTimersByTimeAsync(4000))
    expect(button()).toHaveTextContent('Download content')
    expect(screen.queryByText('Details')).toBeNull()
  })
})
