// Lecture-notes synchronisation as the pages start it: one native call at a time, and unforced
// calls at most every 6 hours after the last success.

import { notesSync, type NotesSyncStats } from '../lib/db'
import { readLocal, writeLocal } from '../storage'

export const NOTES_LAST_SYNC_KEY = 'quarn:notes:lastSyncAt'
export const NOTES_THROTTLE_MS = 6 * 60 * 60 * 1000

interface InFlight {
  /** Rejects with the command's error, for callers that must report a failure. */
  strict: Promise<NotesSyncStats>
  /** The same outcome, with a failure turned into null. */
  lenient: Promise<NotesSyncStats | null>
}

let inFlight: InFlight | null = null

function lastSyncAt(): number {
  const value = Number(readLocal(NOTES_LAST_SYNC_KEY))
  return Number.isFinite(value) ? value : 0
}

function start(): InFlight {
  const strict = notesSync().then(
    (stats) => {
      writeLocal(NOTES_LAST_SYNC_KEY, String(Date.now()))
      if (!stats.already_current)
        console.info(
          `[notes] synced: ${stats.downloaded} downloaded, ${stats.deleted} deleted, ${stats.skipped} unchanged (${stats.total} total)`,
        )
      return stats
    },
    (error: unknown) => {
      console.warn('[notes] sync skipped:', error)
      throw error
    },
  )
  const lenient = strict.catch(() => null)
  const entry = { strict, lenient }
  inFlight = entry
  void lenient.then(() => {
    if (inFlight === entry) inFlight = null
  })
  return entry
}

function current(force: boolean): InFlight | null {
  if (inFlight) return inFlight
  if (!force && Date.now() - lastSyncAt() < NOTES_THROTTLE_MS) return null
  return start()
}

/**
 * Resolves with the notes result, or null when throttled or failed (the failure is logged); never
 * rejects. A call while one is in flight gets that call's promise, forced or not.
 */
export function syncNotes({ force = false }: { force?: boolean } = {}): Promise<NotesSyncStats | null> {
  return current(force)?.lenient ?? Promise.resolve(null)
}

/** The forced synchronisation with its failure kept, for the download-everything action. */
export function syncNotesStrict(): Promise<NotesSyncStats | null> {
  return current(true)?.strict ?? Promise.resolve(null)
}
