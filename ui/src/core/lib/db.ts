// Page-side command layer: one thin wrapper per store, progress, content, annotation, assessment,
// integrity and lecture-notes command. The wrappers only build the argument object (camelCase keys),
// turn JSON-text payloads into text on the way out and back into objects on the way in, and apply a
// few defaults. They catch nothing: a refused command, a command error or a failed parse rejects the
// caller's promise, and the caller decides what to show.
//
// One deliberate piece of state: writes of one meta key are applied in the order the page issued
// them (see dbSetMeta).

import { invoke } from '../ipc'
import type {
  Activity,
  EvidenceKey,
  IntegrityEventRow,
  IntegrityHead,
  IntegrityLogged,
  IntegritySnapshot,
  IntegrityVerification,
  NotesStatus,
  NotesSyncStats,
  OaAttemptRow,
  OaTemplateRow,
  SearchHit,
  SectionEntry,
  SectionProgress,
  StoredAnnotations,
  StoredQuestion,
  SyncStats,
} from './commands'

export { invoke }
export type * from './commands'

/** A stored row whose JSON text `payload` has been parsed. */
export type Parsed<R extends { payload: string }> = Omit<R, 'payload'> & { payload: unknown }

/** An integrity event whose JSON text `detail` has been parsed ({} when it was unreadable). */
export type IntegrityEvent = Omit<IntegrityEventRow, 'detail'> & { detail: unknown }

export function dbGetQuestion(slug: string, section?: string | null): Promise<StoredQuestion> {
  return invoke('db_get_question', section ? { slug, section } : { slug })
}

export function dbListSection(section: string): Promise<SectionEntry[]> {
  return invoke('db_list_section', { section })
}

export function dbListSections(): Promise<string[]> {
  return invoke('db_list_sections', {})
}

/** `query` is already in the store's full-text query syntax. */
export function dbSearch(query: string): Promise<SearchHit[]> {
  return invoke('db_search', { query })
}

/** The stored text, or null when the key is absent; callers parse JSON themselves. */
export function dbGetMeta(key: string): Promise<string | null> {
  return invoke('db_get_meta', { key })
}

// Tail of the write chain of each meta key. Two writes of one key issued back to back would otherwise
// race on the native side, and an older document could land after a newer one.
const metaWrites = new Map<string, Promise<unknown>>()

/**
 * Stores `value` (text; callers stringify JSON themselves) under `key`. Writes of one key are sent one
 * after another in call order; each caller gets its own result, and a failed write does not hold back
 * the ones queued behind it. Writes of different keys run concurrently.
 */
export function dbSetMeta(key: string, value: string): Promise<null> {
  const previous = metaWrites.get(key) ?? Promise.resolve()
  const send = () => invoke('db_set_meta', { key, value })
  const write = previous.then(send, send)
  const tail = write.catch(() => undefined)
  metaWrites.set(key, tail)
  void tail.then(() => {
    if (metaWrites.get(key) === tail) metaWrites.delete(key)
  })
  return write
}

/** Bytes as an array of numbers 0-255, or null. */
export function dbGetFile(path: string): Promise<number[] | null> {
  return invoke('db_get_file', { path })
}

export function syncContent(token: string): Promise<SyncStats> {
  return invoke('sync_content', { token })
}

export function dbSetProgress(uid: string, slug: string, status: string): Promise<null> {
  return invoke('db_set_progress', { uid, slug, status })
}

export function dbListProgress(uid: string, section: string): Promise<SectionProgress> {
  return invoke('db_list_progress', { uid, section })
}

export function dbActivity(uid: string): Promise<Activity> {
  return invoke('db_activity', { uid })
}

/** Number of progress rows handed over from the time before accounts. */
export function dbAdoptLegacyProgress(uid: string): Promise<number> {
  return invoke('db_adopt_legacy_progress', { uid })
}

export function dbAnnotations(docKey: string): Promise<StoredAnnotations> {
  return invoke('db_annotations', { docKey })
}

export function dbPutAnnotation(id: string, docKey: string, annotation: unknown): Promise<null> {
  return invoke('db_put_annotation', { id, docKey, payload: JSON.stringify(annotation) })
}

export function dbDeleteAnnotation(id: string, docKey: string): Promise<null> {
  return invoke('db_delete_annotation', { id, docKey })
}

export function dbSaveOaTemplate(id: string, template: unknown): Promise<null> {
  return invoke('db_save_oa_template', { id, payload: JSON.stringify(template) })
}

function withParsedPayload<R extends { payload: string }>(rows: R[]): Parsed<R>[] {
  return rows.map((row) => ({ ...row, payload: JSON.parse(row.payload) as unknown }))
}

export async function dbListOaTemplates(): Promise<Parsed<OaTemplateRow>[]> {
  return withParsedPayload(await invoke('db_list_oa_templates', {}))
}

export function dbSaveOaAttempt(id: string, attempt: unknown): Promise<null> {
  return invoke('db_save_oa_attempt', { id, payload: JSON.stringify(attempt) })
}

/** The parsed attempt; null both for a missing attempt and for a stored empty text. */
export async function dbGetOaAttempt(id: string): Promise<unknown> {
  const text = await invoke('db_get_oa_attempt', { id })
  if (text === null || text === undefined || text === '') return null
  return JSON.parse(text) as unknown
}

export async function dbListOaAttempts(): Promise<Parsed<OaAttemptRow>[]> {
  return withParsedPayload(await invoke('db_list_oa_attempts', {}))
}

export interface IntegrityPolicyInput {
  key?: unknown
  clipboard?: unknown
  watchProcesses?: unknown
  watchDisplays?: unknown
  [other: string]: unknown
}

/** Only `key` and `clipboard` of the policy travel as its JSON text; the watch flags go as booleans. */
export function integrityStartSession(attemptId: string, policy: IntegrityPolicyInput): Promise<string> {
  return invoke('integrity_start_session', {
    attemptId,
    policy: JSON.stringify({ key: policy.key, clipboard: policy.clipboard }),
    watchProcesses: policy.watchProcesses === true,
    watchDisplays: policy.watchDisplays === true,
  })
}

export function integrityStopSession(sessionId: string): Promise<null> {
  return invoke('integrity_stop_session', { sessionId })
}

export interface IntegrityPageEvent {
  t: number
  type: string
  severity?: string | null
  confidence?: number | null
  detail?: unknown
}

export function integrityLogEvent(sessionId: string, event: IntegrityPageEvent): Promise<IntegrityLogged> {
  return invoke('integrity_log_event', {
    sessionId,
    ts: event.t,
    kind: event.type,
    severity: event.severity ? event.severity : 'info',
    // only an absent confidence takes the default: 0 is a real reading
    confidence: event.confidence ?? 1,
    detail: JSON.stringify(event.detail ?? {}),
  })
}

function parseDetail(text: string): unknown {
  try {
    return JSON.parse(text) as unknown
  } catch {
    return {}
  }
}

/** Every row with its `detail` parsed; one damaged detail becomes {} so the rest of the log shows. */
export async function integrityEvents(attemptId: string): Promise<IntegrityEvent[]> {
  const rows = await invoke('integrity_events', { attemptId })
  return rows.map((row) => ({ ...row, detail: parseDetail(row.detail) }))
}

export function integrityVerify(attemptId: string): Promise<IntegrityVerification[]> {
  return invoke('integrity_verify', { attemptId })
}

export function integrityPoke(sessionId: string): Promise<null> {
  return invoke('integrity_poke', { sessionId })
}

export function appOwnsForeground(): Promise<boolean> {
  return invoke('app_owns_foreground', {})
}

export function integrityHeads(attemptId: string): Promise<IntegrityHead[]> {
  return invoke('integrity_heads', { attemptId })
}

export function integritySnapshot(): Promise<IntegritySnapshot> {
  return invoke('integrity_snapshot', {})
}

export function integrityStoreEvidence(
  sessionId: string,
  seq: number,
  image: ArrayLike<number> | ArrayBuffer,
): Promise<null> {
  const bytes = image instanceof ArrayBuffer ? new Uint8Array(image) : image
  return invoke('integrity_store_evidence', { sessionId, seq, image: Array.from(bytes) })
}

/** Bytes as an array of numbers 0-255, or null. */
export function integrityGetEvidence(sessionId: string, seq: number): Promise<number[] | null> {
  return invoke('integrity_get_evidence', { sessionId, seq })
}

export function integrityListEvidence(attemptId: string): Promise<EvidenceKey[]> {
  return invoke('integrity_list_evidence', { attemptId })
}

export function noteGet(path: string): Promise<string | null> {
  return invoke('note_get', { path })
}

export function notesStatus(): Promise<NotesStatus> {
  return invoke('notes_status', {})
}

export function notesSync(): Promise<NotesSyncStats> {
  return invoke('notes_sync', {})
}
