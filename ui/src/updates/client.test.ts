// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { bridge } from '@/test/bridge'

vi.mock('@/core/ipc', async () => (await import('@/test/bridge')).bridge.module)

import {
  checkForUpdate,
  DEFAULT_UPDATER_SETTINGS,
  downloadAndInstall,
  loadUpdaterSettings,
  notifyUpdateAvailable,
  saveUpdaterSettings,
  shouldCheckOnStartup,
  skipUpdateVersion,
  UPDATES_KEY,
  type UpdateInfo,
  type UpdateProgress,
} from './client'
import { errorText, formatBytes, formatSeconds, releaseDateText } from './format'

const HOUR = 3_600_000
const info: UpdateInfo = { version: '0.4.0', current_version: '0.3.82', notes: 'Fixes', pub_date: null }

function stored(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(UPDATES_KEY) ?? 'null')
}

beforeEach(() => {
  localStorage.clear()
  bridge.reset()
})
afterEach(() => {
  vi.restoreAllMocks()
  vi.useRealTimers()
})

describe('update preferences', () => {
  it.each([
    ['nothing stored', null, { ...DEFAULT_UPDATER_SETTINGS }],
    [
      'a partial record',
      '{"channel":"beta","intervalHours":6}',
      { ...DEFAULT_UPDATER_SETTINGS, channel: 'beta', intervalHours: 6 },
    ],
    [
      'unknown keys',
      '{"autoCheck":false,"future":[1]}',
      { ...DEFAULT_UPDATER_SETTINGS, autoCheck: false, future: [1] },
    ],
    ['values nobody validated', '{"intervalHours":"soon"}', { ...DEFAULT_UPDATER_SETTINGS, intervalHours: 'soon' }],
    ['unparsable JSON', '{"channel":', { ...DEFAULT_UPDATER_SETTINGS }],
    ['a JSON array', '[1,2]', { ...DEFAULT_UPDATER_SETTINGS }],
  ])('reading %s merges it over the defaults', (_case, text, expected) => {
    if (text !== null) localStorage.setItem(UPDATES_KEY, text)
    expect(loadUpdaterSettings()).toEqual(expected)
  })

  it('hands out a fresh copy of the defaults each time', () => {
    const first = loadUpdaterSettings()
    first.channel = 'beta'
    expect(loadUpdaterSettings().channel).toBe('stable')
  })

  it('reads the defaults when storage throws', () => {
    localStorage.setItem(UPDATES_KEY, '{"channel":"beta"}')
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    expect(loadUpdaterSettings()).toEqual(DEFAULT_UPDATER_SETTINGS)
  })

  it('writes over a fresh read of storage, not over a copy a page holds', () => {
    const held = loadUpdaterSettings()
    localStorage.setItem(UPDATES_KEY, JSON.stringify({ ...held, channel: 'beta', extra: true }))
    const merged = saveUpdaterSettings({ autoCheck: false })
    expect(merged).toMatchObject({ autoCheck: false, channel: 'beta', extra: true })
    expect(stored()).toEqual(merged)
  })

  it('a failed write still answers the change, which the next read does not see', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota')
    })
    expect(saveUpdaterSettings({ intervalHours: 72 }).intervalHours).toBe(72)
    expect(loadUpdaterSettings().intervalHours).toBe(24)
  })

  it('skipping a version stores it', () => {
    expect(skipUpdateVersion('0.4.0').skippedVersion).toBe('0.4.0')
    expect(stored().skippedVersion).toBe('0.4.0')
  })
})

describe('shouldCheckOnStartup', () => {
  const now = Date.UTC(2026, 0, 10, 12)
  it.each([
    ['nothing stored', {}, true],
    ['automatic checks off', { autoCheck: false, checkOnStartup: true, lastCheckAt: null }, false],
    ['start check on, checked a minute ago', { checkOnStartup: true, lastCheckAt: now - 60_000 }, true],
    ['start check off, never checked', { checkOnStartup: false, lastCheckAt: null }, true],
    [
      'start check off, checked 2 h ago, every 24 h',
      { checkOnStartup: false, lastCheckAt: now - 2 * HOUR, intervalHours: 24 },
      false,
    ],
    [
      'start check off, checked exactly 24 h ago',
      { checkOnStartup: false, lastCheckAt: now - 24 * HOUR, intervalHours: 24 },
      true,
    ],
    [
      'start check off, checked 7 h ago, every 6 h',
      { checkOnStartup: false, lastCheckAt: now - 7 * HOUR, intervalHours: 6 },
      true,
    ],
  ])('%s: %s', (_case, prefs, expected) => {
    localStorage.setItem(UPDATES_KEY, JSON.stringify(prefs))
    expect(shouldCheckOnStartup(now)).toBe(expected)
  })
})

describe('checkForUpdate', () => {
  it('asks the stored channel and records the moment of the answer, also for no release', async () => {
    vi.useFakeTimers({ now: 1_000_000, toFake: ['Date'] })
    bridge.on('updater_check', () => null)
    await expect(checkForUpdate()).resolves.toBeNull()
    expect(bridge.calls('updater_check')).toEqual([{ channel: 'stable' }])
    expect(stored().lastCheckAt).toBe(1_000_000)

    saveUpdaterSettings({ channel: 'beta' })
    await checkForUpdate()
    expect(bridge.calls('updater_check')[1]).toEqual({ channel: 'beta' })
  })

  it.each([
    ['the skipped version, not forced', '0.4.0', '0.4.0', false, false],
    ['the skipped version, forced', '0.4.0', '0.4.0', true, true],
    ['another version than the skipped one', '0.3.99', '0.4.0', false, true],
    ['a version equal to the skipped one only without regard to case', '0.4.0-rc', '0.4.0-RC', false, true],
  ])('%s is offered: %s', async (_case, skipped, found, force, offered) => {
    skipUpdateVersion(skipped)
    bridge.on('updater_check', () => ({ ...info, version: found }))
    const answer = await checkForUpdate({ force })
    expect(answer).toEqual(offered ? { ...info, version: found } : null)
  })

  it('a failed check propagates and leaves lastCheckAt alone', async () => {
    saveUpdaterSettings({ lastCheckAt: 5 })
    bridge.on('updater_check', () => {
      throw 'feed unreachable'
    })
    await expect(checkForUpdate({ force: true })).rejects.toBe('feed unreachable')
    expect(stored().lastCheckAt).toBe(5)
  })
})

describe('downloadAndInstall', () => {
  function setup() {
    const reports: UpdateProgress[] = []
    let finish: (ok: boolean, value?: unknown) => void = () => undefined
    bridge.on(
      'updater_download_and_install',
      () => new Promise((resolve, reject) => (finish = (ok, value) => (ok ? resolve(value) : reject(value)))),
    )
    const done = downloadAndInstall((p) => reports.push(p))
    return { reports, done, finish: (ok: boolean, value?: unknown) => finish(ok, value) }
  }

  async function started() {
    await vi.waitFor(() => expect(bridge.calls('updater_download_and_install')).toHaveLength(1))
  }

  it('turns events into progress reports, then the installing phase', async () => {
    vi.useFakeTimers({ now: 0, toFake: ['Date'] })
    const run = setup()
    await started()
    vi.setSystemTime(2000)
    bridge.emit('updater://progress', { downloaded: 1000, total: 4000 })
    bridge.emit('updater://progress', null)
    bridge.emit('updater://progress', { downloaded: 5000, total: 4000 })
    bridge.emit('updater://progress', { downloaded: 300, total: null })
    bridge.emit('updater://downloaded')
    bridge.emit('updater://installed')
    expect(run.reports).toEqual([
      { phase: 'downloading', downloaded: 1000, total: 4000, percent: 25, bps: 500, etaS: 6 },
      { phase: 'downloading', downloaded: 0, total: null, percent: null, bps: 0, etaS: null },
      { phase: 'downloading', downloaded: 5000, total: 4000, percent: 100, bps: 2500, etaS: 0 },
      { phase: 'downloading', downloaded: 300, total: null, percent: null, bps: 150, etaS: null },
      { phase: 'installing' },
    ])
    run.finish(true)
    await run.done
  })

  it('a report in the same millisecond as the start counts at least 1 ms and a total of 0 gives no percent', async () => {
    vi.useFakeTimers({ now: 0, toFake: ['Date'] })
    const run = setup()
    await started()
    vi.setSystemTime(0)
    bridge.emit('updater://progress', { downloaded: 10, total: 0 })
    expect(run.reports[0]).toMatchObject({ bps: 10_000, percent: null, etaS: 0 })
    run.finish(true)
    await run.done
  })

  it.each([
    ['succeeds', true],
    ['fails', false],
  ])('removes both listeners when the call %s', async (_case, ok) => {
    const run = setup()
    await started()
    expect(bridge.listening('updater://progress') + bridge.listening('updater://downloaded')).toBe(2)
    run.finish(ok, 'No pending update — run a check first.')
    if (ok) await run.done
    else await expect(run.done).rejects.toBe('No pending update — run a check first.')
    expect(bridge.unlisten).toHaveBeenCalledTimes(2)
    expect(bridge.listening('updater://progress') + bridge.listening('updater://downloaded')).toBe(0)
  })

  it('never listens to the installed event and runs without a callback', async () => {
    bridge.on('updater_download_and_install', () => null)
    await downloadAndInstall()
    expect(bridge.listen.mock.calls.map((c) => c[0])).toEqual(['updater://progress', 'updater://downloaded'])
  })
})

describe('notifyUpdateAvailable', () => {
  it('dispatches the window event with the release as its detail', () => {
    const seen = vi.fn()
    window.addEventListener('quarn:update-available', seen)
    notifyUpdateAvailable(info)
    window.removeEventListener('quarn:update-available', seen)
    expect((seen.mock.calls[0][0] as CustomEvent).detail).toBe(info)
  })
})

describe('display texts', () => {
  it.each([
    [null, '—'],
    [Number.NaN, '—'],
    [Number.POSITIVE_INFINITY, '—'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [5 * 1048576 + 524288, '5.5 MB'],
    [1073741824, '1.00 GB'],
    [3.5 * 1073741824, '3.50 GB'],
  ])('formatBytes(%s) is %s', (n, text) => {
    expect(formatBytes(n)).toBe(text)
  })

  it.each([
    [null, '—'],
    [Number.NaN, '—'],
    [0, '0s'],
    [0.2, '1s'],
    [59.2, '60s'],
    [59.99, '60s'],
    [60, '1m 0s'],
    [75, '1m 15s'],
    [119.5, '2m 0s'],
    [125, '2m 5s'],
    [3599.5, '60m 0s'],
  ])('formatSeconds(%s) is %s', (s, text) => {
    expect(formatSeconds(s)).toBe(text)
  })

  it.each([
    [null, null],
    ['', null],
    ['2026-01-05T12:00:00Z', 'January 5, 2026'],
    ['2026-09-04 14:29:13.863 +00:00:00', '2026-09-04'],
    ['soon-ish later', 'soon-ish'],
    [' leading blank', null],
  ])('release date text of %j is %j', (text, shown) => {
    expect(releaseDateText(text, 'en-US')).toBe(shown)
  })

  it.each([
    ['a text', 'Download failed', 'Download failed'],
    ['an error', new Error('socket closed'), 'socket closed'],
    ['an object with a message', { message: 'bad key' }, 'bad key'],
    ['a number', 42, '42'],
    ['nothing', undefined, 'undefined'],
  ])('the failure text of %s', (_case, value, text) => {
    expect(errorText(value)).toBe(text)
  })
})
