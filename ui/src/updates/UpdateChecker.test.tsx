import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { act, render, screen } from '@testing-library/react'
import { bridge } from '@/test/bridge'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import { UpdateChecker } from './UpdateChecker'
import { notifyUpdateAvailable, UPDATES_KEY, type UpdateInfo } from './client'

const HOUR = 3_600_000
const START = Date.UTC(2026, 0, 10, 12)
const info: UpdateInfo = { version: '0.4.0', current_version: '0.3.82', notes: 'Fixes', pub_date: null }

function storePrefs(prefs: Record<string, unknown>) {
  localStorage.setItem(UPDATES_KEY, JSON.stringify(prefs))
}
function stored(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(UPDATES_KEY) ?? '{}')
}

async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms)
  })
}

/** The dialog chunk loads through a dynamic import, which needs real time to settle. */
async function findDialog() {
  vi.useRealTimers()
  return screen.findByRole('dialog', { name: 'Application update' })
}

// Loaded ahead so that a dialog which should have opened would show within a few real milliseconds.
beforeAll(async () => {
  await import('./UpdateDialog')
})

beforeEach(() => {
  localStorage.clear()
  bridge.reset()
  bridge.on('updater_check', () => null)
  vi.useFakeTimers({ now: START })
})
afterEach(() => {
  vi.useRealTimers()
})

describe('UpdateChecker schedule', () => {
  it('with nothing stored, checks the stable feed 8 s after start and offers what it finds', async () => {
    bridge.on('updater_check', () => info)
    render(<UpdateChecker />)
    await advance(7_999)
    expect(bridge.calls('updater_check')).toHaveLength(0)
    await advance(1)
    expect(bridge.calls('updater_check')).toEqual([{ channel: 'stable' }])
    expect(stored().lastCheckAt).toBe(START + 8_000)
    expect(await findDialog()).toBeInTheDocument()
  })

  it.each([
    ['start check off, checked 2 h ago', { checkOnStartup: false, lastCheckAt: START - 2 * HOUR }, 0],
    ['start check off, never checked', { checkOnStartup: false, lastCheckAt: null }, 1],
    ['automatic checks off', { autoCheck: false }, 0],
  ])('%s: %i check(s) at start', async (_case, prefs, checks) => {
    storePrefs(prefs)
    render(<UpdateChecker />)
    await advance(8_000)
    expect(bridge.calls('updater_check')).toHaveLength(checks)
  })

  it('the hourly test checks only once the chosen interval has passed', async () => {
    storePrefs({ checkOnStartup: false, lastCheckAt: START - 20 * HOUR, intervalHours: 24 })
    render(<UpdateChecker />)
    await advance(3 * HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(0)
    await advance(HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(1)
    await advance(HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(1)
  })

  it('with automatic checks off the hourly test never checks, even long overdue', async () => {
    storePrefs({ autoCheck: false, lastCheckAt: START - 100 * HOUR, intervalHours: 6 })
    render(<UpdateChecker />)
    await advance(5 * HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(0)
  })

  it('reads the settings at every tick, so a later change of the interval counts', async () => {
    storePrefs({ checkOnStartup: false, lastCheckAt: START, intervalHours: 168 })
    render(<UpdateChecker />)
    await advance(2 * HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(0)
    storePrefs({ checkOnStartup: false, lastCheckAt: START, intervalHours: 6 })
    await advance(4 * HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(1)
  })

  it('a failing background check stays silent and keeps lastCheckAt, so the next tick retries', async () => {
    storePrefs({ checkOnStartup: false, lastCheckAt: START - 30 * HOUR })
    bridge.on('updater_check', () => {
      throw 'offline'
    })
    const { container } = render(<UpdateChecker />)
    await advance(8_000)
    await advance(HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(2)
    expect(stored().lastCheckAt).toBe(START - 30 * HOUR)
    expect(container).toBeEmptyDOMElement()
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('a background check that finds the skipped version offers nothing', async () => {
    storePrefs({ skippedVersion: '0.4.0' })
    bridge.on('updater_check', () => info)
    render(<UpdateChecker />)
    await advance(8_000)
    expect(bridge.calls('updater_check')).toHaveLength(1)
    vi.useRealTimers()
    await new Promise((r) => setTimeout(r, 50))
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it('unmounting before the start check cancels it', async () => {
    const view = render(<UpdateChecker />)
    await advance(7_000)
    view.unmount()
    await advance(HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(0)
  })

  it('after unmount the hourly test stops', async () => {
    storePrefs({ intervalHours: 1 })
    let answer: (v: unknown) => void = () => undefined
    bridge.on('updater_check', () => new Promise((r) => (answer = r)))
    const view = render(<UpdateChecker />)
    await advance(8_000)
    view.unmount()
    await act(async () => answer(info))
    await advance(3 * HOUR)
    expect(bridge.calls('updater_check')).toHaveLength(1)
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})

describe('UpdateChecker window event', () => {
  it('opens the dialog on "quarn:update-available" and closes it on one without a detail', async () => {
    render(<UpdateChecker />)
    act(() => notifyUpdateAvailable(info))
    expect(await findDialog()).toBeInTheDocument()
    act(() => {
      window.dispatchEvent(new CustomEvent('quarn:update-available'))
    })
    expect(screen.queryByRole('dialog')).toBeNull()
  })

  it("the dialog's close drops the release", async () => {
    render(<UpdateChecker />)
    act(() => notifyUpdateAvailable(info))
    const dialog = await findDialog()
    act(() => (dialog.querySelector('button[aria-label="Close"]') as HTMLButtonElement).click())
    expect(screen.queryByRole('dialog')).toBeNull()
  })
})
