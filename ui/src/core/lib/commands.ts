// The rows of the command table behind the command layer in db.ts: the store core's meta and file
// commands, and the library, notes, assessment and integrity commands that db.ts wraps. Payloads
// that are JSON documents travel as their text (`payload`, `policy`, `detail`); db.ts turns them into
// text on the way out and parses them on the way back. Bytes travel as arrays of numbers 0-255.

import type { NoArgs } from '../ipc'

/** A question document as stored: front matter and body are the document's texts. */
export interface StoredQuestion {
  slug: string
  section: string
  frontmatter: string
  body: string
  bodyHash: string
  buildId: string
}

/** One question of a section's list (no body). */
export interface SectionEntry {
  slug: string
  frontmatter: string
}

/** One full-text match; `snippet` marks the hits with <mark></mark>. */
export interface SearchHit {
  slug: string
  section: string
  title: string
  frontmatter: string
  snippet: string
}

/** What a content synchronisation did (snake-case keys, as the core writes them). */
export interface SyncStats {
  build_id: string
  downloaded: number
  skipped: number
  pruned: number
  already_current: boolean
}

/** slug → status of the user's progress rows in one section. */
export type SectionProgress = Record<string, string>

/** Local calendar day "YYYY-MM-DD" → the questions solved that day. */
export type Activity = Record<string, { solved: number }>

/** A document's annotations: the live ones (parsed) and the ids of the deleted ones. */
export interface StoredAnnotations {
  items: unknown[]
  deleted: string[]
}

/** A stored assessment template or attempt; `payload` is the document's JSON text. */
export interface OaTemplateRow {
  id: string
  payload: string
  createdAt: number
}
export interface OaAttemptRow {
  id: string
  payload: string
  updatedAt: number
}

/** One event of an integrity session's chain; `detail` is JSON text. `ts` is Unix milliseconds. */
export interface IntegrityEventRow {
  sessionId: string
  seq: number
  ts: number
  type: string
  severity: string
  confidence: number
  detail: string
}

export interface IntegrityLogged {
  seq: number
  hash: string
}

export interface IntegrityHead {
  sessionId: string
  headSeq: number
  headHash: string
}

/** One session's chain recomputed from its start; `brokenAt` is the first failing sequence number. */
export interface IntegrityVerification extends IntegrityHead {
  events: number
  ok: boolean
  brokenAt: number | null
  /** The policy text the session was started under, as its chain hashes it. */
  policy?: string
}

/** The one-off check before an exam: displays attached (null when unknown) and flagged programs. */
export interface IntegritySnapshot {
  monitors: number | null
  flagged: { category: string; name: string }[]
  scanMs: number
}

export interface EvidenceKey {
  sessionId: string
  seq: number
}

export interface NotesStatus {
  count: number
  treeSha: string | null
}

/** What a lecture-notes synchronisation did (snake-case keys, as the core writes them). */
export interface NotesSyncStats {
  sha: string
  total: number
  downloaded: number
  skipped: number
  deleted: number
  already_current: boolean
}

declare module '@/core/ipc' {
  interface Commands {
    // store core
    db_get_meta: { args: { key: string }; result: string | null }
    db_set_meta: { args: { key: string; value: string }; result: null }
    db_get_file: { args: { path: string }; result: number[] | null }

    // study library
    db_get_question: { args: { slug: string; section?: string }; result: StoredQuestion }
    db_list_section: { args: { section: string }; result: SectionEntry[] }
    db_list_sections: { args: NoArgs; result: string[] }
    db_search: { args: { query: string }; result: SearchHit[] }
    sync_content: { args: { token: string }; result: SyncStats }
    db_set_progress: { args: { uid: string; slug: string; status: string }; result: null }
    db_list_progress: { args: { uid: string; section: string }; result: SectionProgress }
    db_activity: { args: { uid: string }; result: Activity }
    db_adopt_legacy_progress: { args: { uid: string }; result: number }

    // notes
    db_annotations: { args: { docKey: string }; result: StoredAnnotations }
    db_put_annotation: { args: { id: string; docKey: string; payload: string }; result: null }
    db_delete_annotation: { args: { id: string; docKey: string }; result: null }
    note_get: { args: { path: string }; result: string | null }
    notes_status: { args: NoArgs; result: NotesStatus }
    notes_sync: { args: NoArgs; result: NotesSyncStats }

    // assessments and integrity
    db_save_oa_template: { args: { id: string; payload: string }; result: null }
    db_list_oa_templates: { args: NoArgs; result: OaTemplateRow[] }
    db_save_oa_attempt: { args: { id: string; payload: string }; result: null }
    db_get_oa_attempt: { args: { id: string }; result: string | null }
    db_list_oa_attempts: { args: NoArgs; result: OaAttemptRow[] }
    integrity_start_session: {
      args: { attemptId: string; policy: string; watchProcesses: boolean; watchDisplays: boolean }
      /** The new session's id. */
      result: string
    }
    integrity_stop_session: { args: { sessionId: string }; result: null }
    integrity_log_event: {
      args: { sessionId: string; ts: number; kind: string; severity: string; confidence: number; detail: string }
      result: IntegrityLogged
    }
    integrity_events: { args: { attemptId: string }; result: IntegrityEventRow[] }
    integrity_verify: { args: { attemptId: string }; result: IntegrityVerification[] }
    integrity_poke: { args: { sessionId: string }; result: null }
    app_owns_foreground: { args: NoArgs; result: boolean }
    integrity_heads: { args: { attemptId: string }; result: IntegrityHead[] }
    integrity_snapshot: { args: NoArgs; result: IntegritySnapshot }
    integrity_store_evidence: { args: { sessionId: string; seq: number; image: number[] }; result: null }
    integrity_get_evidence: { args: { sessionId: string; seq: number }; result: number[] | null }
    integrity_list_evidence: { args: { attemptId: string }; result: EvidenceKey[] }
  }
}
