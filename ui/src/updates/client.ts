// The page side of self-updating: the user's update preferences (browser-local storage), checks
// against the native updater, the download-and-install call with its progress events, and the window
// event through which any page hands a found release to the one dialog that `UpdateChecker` hosts.
//
// Nothing here reports a storage failure: preferences that cannot be read are the defaults, and a
// write that fails still answers the merged record (the next read simply will not see it).

import { invoke, listen, type UnlistenFn } from '@/core/ipc'
import { readLocal, writeLocal } from '@/core/storage'

export const UPDATES_KEY = 'quarn:updates'
export const UPDATE_AVAILABLE_EVENT = 'quarn:update-available'

export interface UpdaterSettings {
  autoCheck: boolean
  checkOnStartup: boolean
  intervalHours: number
  channel: string
  skippedVersion: string | null
  /** Epoch milliseconds of the last check the native core answered. */
  lastCheckAt: number | null
  [unknown: string]: unknown
}

export const DEFAULT_UPDATER_SETTINGS: Readonly<UpdaterSettings> = Object.freeze({
  autoCheck: true,
  checkOnStartup: true,
  intervalHours: 24,
  channel: 'stable',
  skippedVersion: null,
  lastCheckAt: null,
})

/** What `updater_check` answers when the feed offers a newer release. */
export interface UpdateInfo {
  version: string
  current_version: string
  notes: string | null
  /** Display text of the publication date, e.g. "2026-09-04 14:29:13.863 +00:00:00". */
  pub_date: string | null
}

/** What `updater_latest_notes` answers; `pub_date` is the feed's own text. */
export interface LatestNotes {
  version: string
  notes: string | null
  pub_date: string | null
}

export type UpdateProgress =
  | {
      phase: 'downloading'
      downloaded: number
      total: number | null
      percent: number | null
      bps: number
      etaS: number | null
    }
  | { phase: 'installing' }

const HOUR_MS = 3_600_000

function storedObject(): Record<string, unknown> {
  const text = readLocal(UPDATES_KEY)
  if (text === null) return {}
  try {
    const value: unknown = JSON.parse(text)
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {}
  } catch {
    return {}
  }
}

export function loadUpdaterSettings(): UpdaterSettings {
  return { ...DEFAULT_UPDATER_SETTINGS, ...storedObject() } as UpdaterSettings
}

/** Merges over a fresh read of storage, never over a copy some page holds. */
export function saveUpdaterSettings(patch: Partial<UpdaterSettings>): UpdaterSettings {
  const merged = { ...loadUpdaterSettings(), ...patch } as UpdaterSettings
  writeLocal(UPDATES_KEY, JSON.stringify(merged))
  return merged
}

export function skipUpdateVersion(version: string): UpdaterSettings {
  return saveUpdaterSettings({ skippedVersion: version })
}

export function getAppVersion(): Promise<string> {
  return invoke('plugin:app|version', {})
}

/** Whether the chosen interval has passed since the last answered check. */
export function intervalElapsed(s: UpdaterSettings, now: number = Date.now()): boolean {
  return s.lastCheckAt == null || now - s.lastCheckAt >= s.intervalHours * HOUR_MS
}

export function shouldCheckOnStartup(now: number = Date.now()): boolean {
  const s = loadUpdaterSettings()
  if (s.autoCheck === false) return false
  if (s.checkOnStartup === true) return true
  return intervalElapsed(s, now)
}

/**
 * Asks the native updater about the stored channel. A skipped version counts as nothing unless
 * `force` is set. `lastCheckAt` moves only when the native core answered.
 */
export async function checkForUpdate({ force = false }: { force?: boolean } = {}): Promise<UpdateInfo | null> {
  const s = loadUpdaterSettings()
  const info = await invoke('updater_check', { channel: s.channel })
  saveUpdaterSettings({ lastCheckAt: Date.now() })
  if (!info) return null
  if (!force && info.version === s.skippedVersion) return null
  return info
}

export function downloadingProgress(downloaded: number, total: number | null, elapsedMs: number): UpdateProgress {
  const seconds = Math.max(elapsedMs / 1000, 0.001)
  const bps = downloaded / seconds
  const percent = total == null || total === 0 ? null : Math.min(100, (downloaded / total) * 100)
  const etaS = total == null || !(bps > 0) ? null : Math.max(total - downloaded, 0) / bps
  return { phase: 'downloading', downloaded, total, percent, bps, etaS }
}

interface ProgressPayload {
  downloaded?: number
  total?: number | null
}

/**
 * Downloads, verifies and installs the release of the latest check. On success the application
 * restarts and the promise never settles; a failure rejects with the native error text.
 */
export async function downloadAndInstall(onProgress?: (p: UpdateProgress) => void): Promise<void> {
  const started = Date.now()
  const unlisteners: UnlistenFn[] = []
  try {
    unlisteners.push(
      await listen<ProgressPayload | null>('updater://progress', (e) => {
        const payload = e.payload ?? {}
        const downloaded = typeof payload.downloaded === 'number' ? payload.downloaded : 0
        const total = typeof payload.total === 'number' ? payload.total : null
        onProgress?.(downloadingProgress(downloaded, total, Date.now() - started))
      }),
    )
    unlisteners.push(await listen('updater://downloaded', () => onProgress?.({ phase: 'installing' })))
    await invoke('updater_download_and_install', {})
  } finally {
    for (const unlisten of unlisteners) unlisten()
  }
}

export function notifyUpdateAvailable(info: UpdateInfo): void {
  window.dispatchEvent(new CustomEvent(UPDATE_AVAILABLE_EVENT, { detail: info }))
}

export function updaterLatestNotes(channel: string): Promise<LatestNotes> {
  return invoke('updater_latest_notes', { channel })
}
