// Content synchronisation as the pages start it: at most one run at a time from this page, started
// by the background schedule or by the download-everything action, which also reports the outcome.

import { syncContent, type NotesSyncStats, type SyncStats } from '../lib/db'
import { syncNotesStrict } from './notesSync'

export const CONTENT_SYNCED_EVENT = 'quarn:content-synced'

/** What synchronisation needs of the signed-in account. */
export interface SyncUser {
  getIdToken(): Promise<string>
}

export type DownloadErrorCode = 'offline' | 'signed-out' | 'partial'

export class ContentDownloadError extends Error {
  readonly code: DownloadErrorCode
  readonly cause: unknown
  constructor(message: string, code: DownloadErrorCode, cause?: unknown) {
    super(message)
    this.name = 'ContentDownloadError'
    this.code = code
    this.cause = cause
  }
}

// The running synchronisation itself, not just a flag: a download requested meanwhile waits for it
// and reports how it ended instead of claiming success for work it never saw.
let running: Promise<SyncStats> | null = null

function online(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false
}

function announce(detail: SyncStats | null) {
  window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT, { detail }))
}

/** Null when nothing was started: no user, offline, or a synchronisation already running. */
export async function runContentSync(user: SyncUser | null | undefined): Promise<SyncStats | null> {
  if (!user || running || !online()) return null
  const run = (async () => {
    const stats = await syncContent(await user.getIdToken())
    if (stats && !stats.already_current) announce(stats)
    return stats
  })()
  running = run
  try {
    return await run
  } finally {
    running = null
  }
}

/**
 * Synchronises the content and, forced, the notes side by side. Rejects with a coded
 * `ContentDownloadError`; "partial" carries the first failure (content before notes) as `cause`.
 */
export async function downloadAllContent(user: SyncUser | null | undefined): Promise<SyncStats | null> {
  if (!online())
    throw new ContentDownloadError('You’re offline — connect to the internet to download content.', 'offline')
  if (!user) throw new ContentDownloadError('Sign in to download content.', 'signed-out')
  const content: Promise<SyncStats | null> = running ?? runContentSync(user)
  const notes: Promise<NotesSyncStats | null> = syncNotesStrict()
  const [c, n] = await Promise.allSettled([content, notes])
  const failure = c.status === 'rejected' ? c : n.status === 'rejected' ? n : null
  if (failure)
    throw new ContentDownloadError('Some content couldn’t be downloaded. Please try again.', 'partial', failure.reason)
  const stats = c.status === 'fulfilled' ? c.value : null
  announce(stats)
  return stats
}
