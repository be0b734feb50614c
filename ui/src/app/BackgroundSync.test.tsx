import { act, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'
import { fakeAuth, fakeUser, WithAuth } from '@/test/auth'
import { BackgroundSync } from './BackgroundSync'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

const stats = { build_id: 'b', downloaded: 0, skipped: 0, pruned: 0, already_current: true }

function mount(user: ReturnType<typeof fakeUser> | null) {
  return render(
    <WithAuth value={fakeAuth({ user })}>
      <BackgroundSync />
    </WithAuth>,
  )
}

beforeEach(() => {
  vi.useFakeTimers()
  bridge.reset()
  localStorage.clear()
  bridge.on('sync_content', () => stats)
  bridge.on('notes_sync', () => {
    throw 'Command notes_sync not found'
  })
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const signedIn = () => fakeUser({ getIdToken: async () => 'tok' } as never)

describe('BackgroundSync', () => {
  it('starts both synchronisations together 3 s after sign-in, then every 6 hours and when online', async () => {
    mount(signedIn())
    await act(() => vi.advanceTimersByTimeAsync(2999))
    expect(bridge.invoke).not.toHaveBeenCalled()
    await act(() => vi.advanceTimersByTimeAsync(1))
    expect(bridge.invoke.mock.calls.map((c) => c[0])).toEqual(['notes_sync', 'sync_content'])
    await act(() => vi.advanceTimersByTimeAsync(6 * 3600 * 1000 - 3000))
    expect(bridge.calls('sync_content')).toHaveLength(2)
    await act(async () => {
      window.dispatchEvent(new Event('online'))
      await vi.advanceTimersByTimeAsync(0)
    })
    expect(bridge.calls('sync_content')).toHaveLength(3)
    expect(console.warn).toHaveBeenCalledWith('[notes] sync skipped:', 'Command notes_sync not found')
  })

  it('signing out before 3 s cancels the schedule', async () => {
    const view = mount(signedIn())
    await act(() => vi.advanceTimersByTimeAsync(1000))
    view.rerender(
      <WithAuth value={fakeAuth({ user: null })}>
        <BackgroundSync />
      </WithAuth>,
    )
    await act(async () => {
      window.dispatchEvent(new Event('online'))
      await vi.advanceTimersByTimeAsync(7 * 3600 * 1000)
    })
    expect(bridge.invoke).not.toHaveBeenCalled()
  })
})
