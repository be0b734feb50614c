// The signed-in user's submissions: one JSON list (newest first, at most 500) under the meta key
// "subs:<uid>". The list is module state shared by every mounted page; each write stores it whole.
// A delayed write belongs to the user and list it was scheduled for: switching users writes it
// first, so one user's list can never land under another user's key.

import { useEffect } from 'react'
import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { useSessionUser, type SessionUser } from '@/core/session'
import { STALE, createStore, debounced, latestOnly, useStore } from '@/core/store'
import type { Verdict } from '../commands'
import { newRunId } from '../run'

export const MAX_SUBMISSIONS = 500
export const PATCH_WRITE_DELAY_MS = 400

export type SubmissionStatus = 'Queued' | 'Running' | 'Finished' | 'Failed'
export type SubmissionPhase = 'compiling' | 'judging' | 'done'
export type SubmissionVerdict =
  | 'Accepted'
  | 'Wrong Answer'
  | 'Runtime Error'
  | 'Time Limit Exceeded'
  | 'Memory Limit Exceeded'
  | 'Compilation Error'
  | 'Pending'

export const SUBMISSION_VERDICTS: SubmissionVerdict[] = [
  'Accepted',
  'Wrong Answer',
  'Runtime Error',
  'Time Limit Exceeded',
  'Memory Limit Exceeded',
  'Compilation Error',
  'Pending',
]

export const VERDICT_COLORS: Record<SubmissionVerdict, string> = {
  Accepted: 'var(--green, #16a34a)',
  'Wrong Answer': 'var(--red)',
  'Runtime Error': 'var(--red)',
  'Time Limit Exceeded': 'var(--orange, #f97316)',
  'Memory Limit Exceeded': 'var(--orange, #f97316)',
  'Compilation Error': 'var(--purple, #a855f7)',
  Pending: 'var(--text-soft)',
}

export interface SubmissionCase {
  index: number
  pass: boolean
  hidden: boolean
  verdict: Verdict | string
  stdin?: string
  expected?: string
  got?: string
  timeMs?: number | null
  memoryMb?: number | null
}

export interface Submission {
  id: string
  section: string
  slug: string
  title: string
  language: string
  languageLabel?: string
  source?: string
  timeLimitMs?: number | null
  memoryLimitMb?: number | null
  status: SubmissionStatus
  phase?: SubmissionPhase
  verdict: SubmissionVerdict
  passed: number
  total: number
  cases: SubmissionCase[]
  runtimeMs?: number | null
  memoryMb?: number | null
  compileOutput?: string
  createdAt: number
  finishedAt?: number
  error?: string
}

export function verdictLabel(verdict: string | null | undefined): string {
  switch (verdict) {
    case 'ok':
      return 'Accepted'
    case 'wrong_answer':
      return 'Wrong Answer'
    case 'tle':
      return 'Time Limit Exceeded'
    case 'mle':
      return 'Memory Limit Exceeded'
    case 'compile_error':
      return 'Compilation Error'
    case 'runtime_error':
    case 'internal_error':
      return 'Runtime Error'
    default:
      return 'Failed'
  }
}

export function overallVerdict(
  summary: {
    cases?: { index: number; pass: boolean; verdict: string }[]
    passed: number
    total: number
    error?: unknown
  } | null,
): SubmissionVerdict {
  if (!summary || summary.error) return 'Runtime Error'
  if (summary.passed === summary.total && summary.total > 0) return 'Accepted'
  const failing = [...(summary.cases ?? [])].filter((c) => !c.pass).sort((a, b) => a.index - b.index)[0]
  switch (failing?.verdict) {
    case 'compile_error':
      return 'Compilation Error'
    case 'tle':
      return 'Time Limit Exceeded'
    case 'mle':
      return 'Memory Limit Exceeded'
    case 'runtime_error':
    case 'internal_error':
      return 'Runtime Error'
    default:
      return 'Wrong Answer'
  }
}

// ---- the shared store ---------------------------------------------------------------------------

interface SubmissionsState {
  /** The user whose list is held. */
  readonly uid: string | null
  readonly list: Submission[]
  /** That user's stored list has been read (or its read failed). */
  readonly loaded: boolean
}

const EMPTY: SubmissionsState = { uid: null, list: [], loaded: false }
const store = createStore<SubmissionsState>(EMPTY, { label: 'useSubmissions' })

/** The read of the current user's list under way; a user switch supersedes it. */
let loading: Promise<void> | null = null
const loads = latestOnly()

export const submissionsKey = (uid: string) => `subs:${uid}`

function writeNow(uid: string, list: Submission[]): Promise<null> {
  return dbSetMeta(submissionsKey(uid), JSON.stringify(list))
}

// The delayed write goes out 400 ms after the first progress patch of a burst, with the newest list
// of the user it was scheduled for, under that user's key.
const delayed = debounced<{ uid: string; list: Submission[] }>(
  PATCH_WRITE_DELAY_MS,
  ({ uid, list }) =>
    void writeNow(uid, list).catch((error: unknown) => console.warn('[useSubmissions] persist failed:', error)),
  { restart: false },
)

function switchTo(uid: string) {
  if (store.get().uid === uid) return
  delayed.flush()
  loads.drop()
  loading = null
  store.update(() => ({ uid, list: [], loaded: false }))
}

function ensureLoaded(uid: string): Promise<void> {
  switchTo(uid)
  if (store.get().loaded) return Promise.resolve()
  if (loading) return loading
  const load = loads
    .run(() => dbGetMeta(submissionsKey(uid)))
    .then(
      (text) => {
        // another user took over meanwhile: this answer is not theirs
        if (text === STALE) return
        loading = null
        let parsed: unknown = null
        try {
          parsed = text ? JSON.parse(text) : null
        } catch {
          // an unreadable list starts over empty
        }
        const list = Array.isArray(parsed) ? (parsed as Submission[]).slice(0, MAX_SUBMISSIONS) : []
        store.update((s) => ({ ...s, list, loaded: true }))
      },
      (error: unknown) => {
        loading = null
        console.warn('[useSubmissions] load failed:', error)
        store.update((s) => ({ ...s, loaded: true }))
      },
    )
  loading = load
  return load
}

function replaceList(list: Submission[]) {
  // a newer list supersedes the delayed one; it is written now or rescheduled by the caller
  delayed.cancel()
  store.update((s) => ({ ...s, list: list.slice(0, MAX_SUBMISSIONS) }))
}

/** What a new submission is given; the rest starts as a queued, pending run. */
export type NewSubmission = Pick<
  Submission,
  'section' | 'slug' | 'title' | 'language' | 'languageLabel' | 'source' | 'timeLimitMs' | 'memoryLimitMb'
> & { total?: number }

export async function addSubmission(uid: string | null | undefined, fields: NewSubmission): Promise<string | null> {
  if (!uid) return null
  await ensureLoaded(uid)
  if (store.get().uid !== uid) return null
  const record: Submission = {
    ...fields,
    id: newRunId(),
    status: 'Queued',
    verdict: 'Pending',
    passed: 0,
    total: fields.total ?? 0,
    cases: [],
    createdAt: Date.now(),
  }
  replaceList([record, ...store.get().list])
  await writeNow(uid, store.get().list)
  return record.id
}

export async function patchSubmission(
  uid: string | null | undefined,
  id: string,
  fields: Partial<Omit<Submission, 'id'>>,
): Promise<void> {
  if (!uid) return
  await ensureLoaded(uid)
  if (store.get().uid !== uid) return
  store.update((s) => ({ ...s, list: s.list.map((sub) => (sub.id === id ? { ...sub, ...fields } : sub)) }))
  const { list } = store.get()
  const immediate =
    fields.phase === 'done' ||
    (fields.status !== undefined && fields.status !== 'Queued' && fields.status !== 'Running')
  if (immediate) {
    delayed.cancel()
    await writeNow(uid, list)
    return
  }
  delayed.schedule({ uid, list })
}

export async function deleteSubmission(uid: string | null | undefined, id: string): Promise<void> {
  if (!uid) return
  await ensureLoaded(uid)
  if (store.get().uid !== uid) return
  replaceList(store.get().list.filter((s) => s.id !== id))
  await writeNow(uid, store.get().list)
}

export function useAllSubmissions(): { all: Submission[]; loading: boolean; user: SessionUser | null } {
  const user = useSessionUser()
  const state = useStore(store)
  const uid = user?.uid ?? null
  useEffect(() => {
    if (uid) void ensureLoaded(uid)
  }, [uid])
  if (!uid) return { all: [], loading: false, user }
  const mine = state.uid === uid
  return { all: mine ? state.list : [], loading: !mine || !state.loaded, user }
}

export function useSubmissions(slug?: string, section?: string) {
  const { all, loading, user } = useAllSubmissions()
  const submissions = all.filter(
    (s) => (slug === undefined || s.slug === slug) && (section === undefined || s.section === section),
  )
  const removeSubmission = (id: string) =>
    deleteSubmission(user?.uid, id).catch((error: unknown) => console.warn('[useSubmissions] delete failed:', error))
  return { submissions, loading, removeSubmission, user }
}

/** Forgets everything in memory; for tests. */
export function resetSubmissionStore(): void {
  delayed.cancel()
  loads.drop()
  loading = null
  store.update(() => ({ ...EMPTY }))
}
