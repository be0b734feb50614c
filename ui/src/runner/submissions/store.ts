// The signed-in user's submissions: one JSON list (newest first, at most 500) under the meta key
// "subs:<uid>". The list is module state shared by every mounted page; each write stores it whole.
// A delayed write belongs to the user and list it was scheduled for: switching users writes it
// first, so one user's list can never land under another user's key.

import { useEffect, useState, useSyncExternalStore } from 'react'
import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { useSessionUser, type SessionUser } from '@/core/session'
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

interface Scheduled {
  uid: string
  list: Submission[]
  timer: ReturnType<typeof setTimeout>
}

const state = {
  uid: null as string | null,
  list: [] as Submission[],
  loaded: false,
  loading: null as Promise<void> | null,
  scheduled: null as Scheduled | null,
  version: 0,
}
const listeners = new Set<() => void>()

export const submissionsKey = (uid: string) => `subs:${uid}`

function notify() {
  state.version++
  for (const l of [...listeners]) l()
}

function writeNow(uid: string, list: Submission[]): Promise<null> {
  return dbSetMeta(submissionsKey(uid), JSON.stringify(list))
}

// the delayed write goes out with the list it was scheduled for, under its own user's key
function flushScheduled() {
  const s = state.scheduled
  if (!s) return
  clearTimeout(s.timer)
  state.scheduled = null
  writeNow(s.uid, s.list).catch((error: unknown) => console.warn('[useSubmissions] persist failed:', error))
}

function switchTo(uid: string) {
  if (state.uid === uid) return
  flushScheduled()
  state.uid = uid
  state.list = []
  state.loaded = false
  state.loading = null
  notify()
}

function ensureLoaded(uid: string): Promise<void> {
  switchTo(uid)
  if (state.loaded) return Promise.resolve()
  if (state.loading) return state.loading
  const load = dbGetMeta(submissionsKey(uid)).then(
    (text) => {
      // another user took over meanwhile: this answer is not theirs
      if (state.uid !== uid || state.loading !== load) return
      let parsed: unknown = null
      try {
        parsed = text ? JSON.parse(text) : null
      } catch {
        // an unreadable list starts over empty
      }
      state.list = Array.isArray(parsed) ? (parsed as Submission[]).slice(0, MAX_SUBMISSIONS) : []
      state.loaded = true
      state.loading = null
      notify()
    },
    (error: unknown) => {
      if (state.uid !== uid || state.loading !== load) return
      console.warn('[useSubmissions] load failed:', error)
      state.loaded = true
      state.loading = null
      notify()
    },
  )
  state.loading = load
  return load
}

function replaceList(list: Submission[]) {
  state.list = list.slice(0, MAX_SUBMISSIONS)
  // a newer list supersedes the delayed one; it is written now or rescheduled by the caller
  if (state.scheduled) {
    clearTimeout(state.scheduled.timer)
    state.scheduled = null
  }
  notify()
}

export interface NewSubmission {
  section: string
  slug: string
  title: string
  language: string
  languageLabel?: string
  source?: string
  timeLimitMs?: number | null
  memoryLimitMb?: number | null
  total?: number
}

export async function addSubmission(uid: string | null | undefined, fields: NewSubmission): Promise<string | null> {
  if (!uid) return null
  await ensureLoaded(uid)
  if (state.uid !== uid) return null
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
  replaceList([record, ...state.list])
  await writeNow(uid, state.list)
  return record.id
}

export async function patchSubmission(
  uid: string | null | undefined,
  id: string,
  fields: Partial<Omit<Submission, 'id'>>,
): Promise<void> {
  if (!uid) return
  await ensureLoaded(uid)
  if (state.uid !== uid) return
  const scheduled = state.scheduled
  state.list = state.list.map((s) => (s.id === id ? { ...s, ...fields } : s))
  notify()
  const immediate =
    fields.phase === 'done' ||
    (fields.status !== undefined && fields.status !== 'Queued' && fields.status !== 'Running')
  if (immediate) {
    if (scheduled) {
      clearTimeout(scheduled.timer)
      state.scheduled = null
    }
    await writeNow(uid, state.list)
    return
  }
  if (scheduled) {
    // the pending write takes the newest list of the same user
    scheduled.list = state.list
    return
  }
  const entry: Scheduled = {
    uid,
    list: state.list,
    timer: setTimeout(() => {
      if (state.scheduled === entry) state.scheduled = null
      writeNow(entry.uid, entry.list).catch((error: unknown) => console.warn('[useSubmissions] persist failed:', error))
    }, PATCH_WRITE_DELAY_MS),
  }
  state.scheduled = entry
}

export async function deleteSubmission(uid: string | null | undefined, id: string): Promise<void> {
  if (!uid) return
  await ensureLoaded(uid)
  if (state.uid !== uid) return
  replaceList(state.list.filter((s) => s.id !== id))
  await writeNow(uid, state.list)
}

function subscribe(listener: () => void) {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

const getVersion = () => state.version

export function useAllSubmissions(): { all: Submission[]; loading: boolean; user: SessionUser | null } {
  const user = useSessionUser()
  useSyncExternalStore(subscribe, getVersion, getVersion)
  const uid = user?.uid ?? null
  const [, setFailed] = useState(0)
  useEffect(() => {
    if (uid) ensureLoaded(uid).catch(() => setFailed((n) => n + 1))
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
  if (state.scheduled) clearTimeout(state.scheduled.timer)
  Object.assign(state, { uid: null, list: [], loaded: false, loading: null, scheduled: null })
  notify()
}
