// Page-side command layer: one thin wrapper per store, progress, content, annotation, assessment,
// integrity and lecture-notes command. The wrappers only build the argument object (camelCase keys),
// turn JSON-text payloads into text on the way out and back into objects on the way in, and apply a
// few defaults. They catch nothing: a refused command, a command error or a failed parse rejects the
// caller's promise, and the caller decides what to show.
//
// One deliberate piece of state: writes of one meta key are applied in the order the page issued
// them (see dbSetMeta).

import { invoke } from '../ipc'

export { invoke }

type Row = Record<string, unknown>

export function dbGetQuestion<T = unknown>(slug: string, section?: string | null): Promise<T> {
  const args: Record<string, unknown> = { slug }
  if (section) args.section = section
  return invoke<T>('db_get_question', args)
}

export function dbListSection<T = unknown>(section: string): Promise<T> {
  return invoke<T>('db_list_section', { section })
}

export function dbListSections<T = unknown>(): Promise<T> {
  return invoke<T>('db_list_sections', {})
}

/** `query` is already in the store's full-text query syntax. */
export function dbSearch<T = unknown>(query: string): Promise<T> {
  return invoke<T>('db_search', { query })
}

/** The stored text, or null when the key is absent; callers parse JSON themselves. */
export function dbGetMeta(key: string): Promise<string | null> {
  return invoke<string | null>('db_get_meta', { key })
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
  const send = () => invoke<null>('db_set_meta', { key, value })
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
  return invoke<number[] | null>('db_get_file', { path })
}

export function syncContent<T = unknown>(token: string): Promise<T> {
  return invoke<T>('sync_content', { token })
}

export function dbSetProgress<T = unknown>(uid: string, slug: string, status: string): Promise<T> {
  return invoke<T>('db_set_progress', { uid, slug, status })
}

export function dbListProgress<T = unknown>(uid: string, section: string): Promise<T> {
  return invoke<T>('db_list_progress', { uid, section })
}

export function dbActivity<T = unknown>(uid: string): Promise<T> {
  return invoke<T>('db_activity', { uid })
}

/** Number of progress rows handed over from the time before accounts. */
export function dbAdoptLegacyProgress(uid: string): Promise<number> {
  return invoke<number>('db_adopt_legacy_progress', { uid })
}

export function dbAnnotations<T = unknown>(docKey: string): Promise<T> {
  return invoke<T>('db_annotations', { docKey })
}

export function dbPutAnnotation<T = unknown>(id: string, docKey: string, annotation: unknown): Promise<T> {
  return invoke<T>('db_put_annotation', { id, docKey, payload: JSON.stringify(annotation) })
}

export function dbDeleteAnnotation<T = unknown>(id: string, docKey: string): Promise<T> {
  return invoke<T>('db_delete_annotation', { id, docKey })
}

export function dbSaveOaTemplate<T = unknown>(id: string, template: unknown): Promise<T> {
  return invoke<T>('db_save_oa_template', { id, payload: JSON.stringify(template) })
}

function withParsedPayload(rows: Row[]): Row[] {
  return rows.map((row) => ({ ...row, payload: JSON.parse(row.payload as string) }))
}

export async function dbListOaTemplates(): Promise<Row[]> {
  return withParsedPayload(await invoke<Row[]>('db_list_oa_templates', {}))
}

export function dbSaveOaAttempt<T = unknown>(id: string, attempt: unknown): Promise<T> {
  return invoke<T>('db_save_oa_attempt', { id, payload: JSON.stringify(attempt) })
}

/** The parsed attempt; null both for a missing attempt and for a stored empty text. */
export async function dbGetOaAttempt<T = unknown>(id: string): Promise<T | null> {
  const text = await invoke<string | null>('db_get_oa_attempt', { id })
  if (text === null || text === undefined || text === '') return null
  return JSON.parse(text) as T
}

export async function dbListOaAttempts(): Promise<Row[]> {
  return withParsedPayload(await invoke<Row[]>('db_list_oa_attempts', {}))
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
  return invoke<string>('integrity_start_session', {
    attemptId,
    policy: JSON.stringify({ key: policy.key, clipboard: policy.clipboard }),
    watchProcesses: policy.watchProcesses === true,
    watchDisplays: policy.watchDisplays === true,
  })
}

export function integrityStopSession<T = unknown>(sessionId: string): Promise<T> {
  return invoke<T>('integrity_stop_session', { sessionId })
}

export interface IntegrityPageEvent {
  t: number
  type: string
  severity?: string | null
  confidence?: number | null
  detail?: unknown
}

export function integrityLogEvent<T = unknown>(sessionId: string, event: IntegrityPageEvent): Promise<T> {
  return invoke<T>('integrity_log_event', {
    sessionId,
    ts: event.t,
    kind: event.type,
    severity: event.severity ? event.severity : 'info',
    // only an absent confidence takes the default: 0 is a real reading
    confidence: event.confidence ?? 1,
    detail: JSON.stringify(event.detail ?? {}),
  })
}

function parseDetail(text: unknown): unknown {
  try {
    return JSON.parse(text as string)
  } catch {
    return {}
  }
}

/** Every row with its `detail` parsed; one damaged detail becomes {} so the rest of the log shows. */
export async function integrityEvents(attemptId: string): Promise<Row[]> {
  const rows = await invoke<Row[]>('integrity_events', { attemptId })
  return rows.map((row) => ({ ...row, detail: parseDetail(row.detail) }))
}

export function integrityVerify<T = unknown>(attemptId: string): Promise<T> {
  return invoke<T>('integrity_verify', { attemptId })
}

export function integrityPoke<T = unknown>(sessionId: string): Promise<T> {
  return invoke<T>('integrity_poke', { sessionId })
}

export function appOwnsForeground(): Promise<boolean> {
  return invoke<boolean>('app_owns_foreground', {})
}

export function integrityHeads<T = unknown>(attemptId: string): Promise<T> {
  return invoke<T>('integrity_heads', { attemptId })
}

export function integritySnapshot<T = unknown>(): Promise<T> {
  return invoke<T>('integrity_snapshot', {})
}

export function integrityStoreEvidence<T = unknown>(
  sessionId: string,
  seq: number,
  image: ArrayLike<number> | ArrayBuffer,
): Promise<T> {
  const bytes = image instanceof ArrayBuffer ? new Uint8Array(image) : image
  return invoke<T>('integrity_store_evidence', { sessionId, seq, image: Array.from(bytes) })
}

export function integrityGetEvidence<T = unknown>(sessionId: string, seq: number): Promise<T> {
  return invoke<T>('integrity_get_evidence', { sessionId, seq })
}

export function integrityListEvidence<T = unknown>(attemptId: string): Promise<T> {
  return invoke<T>('integrity_list_evidence', { attemptId })
}

export function noteGet(path: string): Promise<string | null> {
  return invoke<string | null>('note_get', { path })
}

export function notesStatus<T = unknown>(): Promise<T> {
  return invoke<T>('notes_status', {})
}

export function notesSync<T = unknown>(): Promise<T> {
  return invoke<T>('notes_sync', {})
}
