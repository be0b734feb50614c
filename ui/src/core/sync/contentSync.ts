// Content synchronisation as the pages start it: at most one run at a time from this page, started
// by the background schedule or by the download-everything action, which also reports the outcome.
//
// The engine's online flag does not decide whether to try: with loopback only it reports offline
// while the local services answer, so a run is always attempted and its failure tells what happened.

import { errorText } from '../errorText'
import { syncContent, type NotesSyncStats, type SyncStats } from '../lib/db'
import { isUnreachable } from '../unreachable'
import { syncNotesStrict } from './notesSync'

export const CONTENT_SYNCED_EVENT = 'quarn:content-synced'

/** What synchronisation needs of the signed-in account. */
export interface SyncUser {
  getIdToken(): Promise<string>
}

/**
 * "offline": the content service (or the sign-in service that vouches for the user) could not be
 * reached; "signed-out": nobody to download for; "partial": something was reached but did not come.
 */
export type DownloadErrorCode = 'offline' | 'signed-out' | 'partial'

export const UNREACHABLE_CONTENT = 'Couldn’t reach the content service. Check your connection and try again.'
export const UNREACHABLE_SIGN_IN = 'Couldn’t reach the sign-in service. Check your connection and try again.'
export const PARTIAL_DOWNLOAD = 'Some content couldn’t be downloaded. Please try again.'

export class ContentDownloadError extends Error {
  readonly code: DownloadErrorCode
  readonly cause: unknown
  /** The underlying failure's own text, for a "Details" disclosure; null when there is none. */
  get details(): string | null {
    if (this.cause === undefined || this.cause === null) return null
    const text = errorText(this.cause).trim()
    return text === '' ? null : text
  }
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

function announce(detail: SyncStats | null) {
  window.dispatchEvent(new CustomEvent(CONTENT_SYNCED_EVENT, { detail }))
}

/** Null when nothing was started: no user, or a synchronisation already running. */
export async function runContentSync(user: SyncUser | null | undefined): Promise<SyncStats | null> {
  if (!user || running) return null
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

// A failure of the token comes from the identity SDK, which carries its own code.
function fromSignIn(e: unknown): boolean {
  const code = e && typeof e === 'object' && 'code' in e ? (e as { code: unknown }).code : null
  return typeof code === 'string' && code.startsWith('auth/')
}

/**
 * Synchronises the content and, forced, the notes side by side. Rejects with a coded
 * `ContentDownloadError` that carries the first failure (content before notes) as `cause`.
 */
export async function downloadAllContent(user: SyncUser | null | undefined): Promise<SyncStats | null> {
  if (!user) throw new ContentDownloadError('Sign in to download content.', 'signed-out')
  const content: Promise<SyncStats | null> = running ?? runContentSync(user)
  const notes: Promise<NotesSyncStats | null> = syncNotesStrict()
  const [c, n] = await Promise.allSettled([content, notes])
  if (c.status === 'rejected' && isUnreachable(c.reason))
    throw new ContentDownloadError(
      fromSignIn(c.reason) ? UNREACHABLE_SIGN_IN : UNREACHABLE_CONTENT,
      'offline',
      c.reason,
    )
  const failure = c.status === 'rejected' ? c : n.status === 'rejected' ? n : null
  if (failure) throw new ContentDownloadError(PARTIAL_DOWNLOAD, 'partial', failure.reason)
  const stats = c.status === 'fulfilled' ? c.value : null
  announce(stats)
  return stats
}
