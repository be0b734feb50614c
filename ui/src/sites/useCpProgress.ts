// The competitive-programming programme and the signed-in user's marks on it. The programme table
// is course data shipped as a data file (each problem as a path on the judge's site, so a test build
// whose judge is a local fake loads its pages from there); the progress record lives in the meta
// store under "cp:<uid>" and is merged over the empty defaults, so an older record missing a field
// still reads.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { now as clockNow } from '@/core/clock'
import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { useSessionUser } from '@/core/session'
import { settings } from '@/core/settings'
import programme from './cpProgramme.json'

export interface CpProblem {
  topic: string
  rating: number
  /** The problem's place in the sheet (1 to 106); carried, never shown. */
  sheetNo: number
  url: string
}

export interface CpContest {
  id: string
  name: string
  timeLimitMins: number
  problems: CpProblem[]
}

export interface CpTest {
  id: string
  name: string
  alias: string
  accent: string
  contests: CpContest[]
}

export interface CpProgressRecord {
  handle: string
  solved: Record<string, boolean>
  attempted: Record<string, boolean>
  timers: Record<string, number | null>
  done: Record<string, boolean | null>
  customLimits: Record<string, number>
}

/** The data file's shape: problems name a path on the judge's site. */
export interface CpProgrammeFile {
  id: string
  name: string
  alias: string
  accent: string
  contests: {
    id: string
    name: string
    timeLimitMins: number
    problems: (Omit<CpProblem, 'url'> & { path: string })[]
  }[]
}

const JUDGE_SITE = settings.codeforcesSite.replace(/\/+$/, '')

export function programmeFromFile(file: readonly CpProgrammeFile[], site = JUDGE_SITE): CpTest[] {
  return file.map((t) => ({
    ...t,
    contests: t.contests.map((c) => ({
      ...c,
      problems: c.problems.map(({ path, ...p }) => ({ ...p, url: site + path })),
    })),
  }))
}

export const CP_TESTS: readonly CpTest[] = programmeFromFile(programme as CpProgrammeFile[])

export function getCpTest(testId: string | undefined): CpTest | null {
  return CP_TESTS.find((t) => t.id === testId) ?? null
}

export function getCpContest(testId: string | undefined, contestId: string | undefined): CpContest | null {
  return getCpTest(testId)?.contests.find((c) => c.id === contestId) ?? null
}

export const cpProgressKey = (uid: string) => `cp:${uid}`
/** "test-2/c7" */
export const contestKey = (testId: string, contestId: string) => `${testId}/${contestId}`
/** "test-2/c7/q3": positions are 0-based in the arguments and 1-based in the key. */
export const problemKey = (testId: string, contestId: string, position: number) =>
  `${contestKey(testId, contestId)}/q${position + 1}`

export const MAX_LIMIT_MINS = 300

/**
 * The minutes a contest runs for: a stored custom limit that is a positive whole number (at most
 * 300), else the contest's own limit.
 */
export function effectiveLimitMins(custom: unknown, fallback: number): number {
  const n = typeof custom === 'string' && custom.trim() !== '' ? Number(custom) : custom
  if (typeof n !== 'number' || !Number.isInteger(n) || n <= 0) return fallback
  return Math.min(n, MAX_LIMIT_MINS)
}

export function emptyCpProgress(): CpProgressRecord {
  return { handle: '', solved: {}, attempted: {}, timers: {}, done: {}, customLimits: {} }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** A stored record over the defaults; a field of the wrong shape takes its default. */
export function mergeCpProgress(text: string | null): CpProgressRecord {
  const base = emptyCpProgress()
  if (text === null) return base
  let stored: unknown
  try {
    stored = JSON.parse(text)
  } catch (e) {
    console.warn('[useCpProgress] unreadable record:', e)
    return base
  }
  if (!isObject(stored)) return base
  const mapOr = <T>(value: unknown, fallback: T): T => (isObject(value) ? (value as T) : fallback)
  return {
    handle: typeof stored.handle === 'string' ? stored.handle : base.handle,
    solved: mapOr(stored.solved, base.solved),
    attempted: mapOr(stored.attempted, base.attempted),
    timers: mapOr(stored.timers, base.timers),
    done: mapOr(stored.done, base.done),
    customLimits: mapOr(stored.customLimits, base.customLimits),
  }
}

export function countCpProblems(tests: readonly CpTest[]): number {
  return tests.reduce((sum, t) => sum + t.contests.reduce((n, c) => n + c.problems.length, 0), 0)
}

export function countSolved(record: CpProgressRecord): number {
  return Object.values(record.solved).filter((v) => v === true).length
}

/** True entries of `marks` under `prefix` + "/" (so "test-1/c1" never counts "test-1/c10"). */
export function countUnder(marks: Record<string, boolean>, prefix: string): number {
  const lead = `${prefix}/`
  return Object.entries(marks).filter(([key, value]) => value === true && key.startsWith(lead)).length
}

export interface CpProgress {
  cp: CpProgressRecord
  loading: boolean
  handle: string
  setHandle: (handle: string) => void
  startTimer: (testId: string, contestId: string, minutes?: number) => void
  getStartedAt: (testId: string, contestId: string) => number | null
  getCustomLimitMins: (testId: string, contestId: string) => number | null
  setCustomLimitMins: (testId: string, contestId: string, minutes: number) => void
  resetTimer: (testId: string, contestId: string) => void
  isSolved: (testId: string, contestId: string, position: number) => boolean
  toggleSolved: (testId: string, contestId: string, position: number) => void
  setProblemSolved: (testId: string, contestId: string, position: number, solved: boolean) => void
  isAttempted: (testId: string, contestId: string, position: number) => boolean
  markAttempted: (testId: string, contestId: string, position: number) => void
  attemptedCountForContest: (testId: string, contestId: string) => number
  /** Marks every unsolved problem of the contest that `accepts`; answers how many were newly marked. */
  applyCfVerification: (testId: string, contest: CpContest, accepts: (problem: CpProblem) => boolean) => number
  isContestDone: (testId: string, contestId: string) => boolean
  submitContest: (testId: string, contestId: string) => void
  solvedCountForTest: (testId: string) => number
  solvedCountForContest: (testId: string, contestId: string) => number
  cpSolved: number
  cpTotal: number
}

type Loaded = { uid: string; record: CpProgressRecord }

/** The signed-in user's programme progress; without a user the empty record, never stored. */
export function useCpProgress(): CpProgress {
  const user = useSessionUser()
  const uid = user?.uid ?? null
  // tagged with the user it was read for, so a previous user's marks never show under the next one
  const [loaded, setLoaded] = useState<Loaded | null>(null)
  // Updates build on the latest record, not on the rendered one, so several in one event add up.
  const latest = useRef<Loaded | null>(null)

  useEffect(() => {
    if (uid === null) return
    let current = true
    const take = (record: CpProgressRecord) => {
      if (!current) return
      latest.current = { uid, record }
      setLoaded(latest.current)
    }
    dbGetMeta(cpProgressKey(uid)).then(
      (text) => take(mergeCpProgress(text)),
      (e: unknown) => {
        console.warn('[useCpProgress] load failed:', e)
        take(emptyCpProgress())
      },
    )
    return () => {
      current = false
    }
  }, [uid])

  const record = uid !== null && loaded?.uid === uid ? loaded.record : null
  const loading = uid !== null && record === null
  const cp = useMemo(() => record ?? emptyCpProgress(), [record])
  const cpTotal = useMemo(() => countCpProblems(CP_TESTS), [])

  /** Applies `change` to the latest record; a changed record is shown and written whole. */
  const update = useCallback(
    (change: (r: CpProgressRecord) => CpProgressRecord | null): CpProgressRecord | null => {
      if (uid === null) return null
      const base = latest.current?.uid === uid ? latest.current.record : null
      if (base === null) return null // not read yet: a write now would replace the stored record
      const next = change(base)
      if (next === null || next === base) return null
      latest.current = { uid, record: next }
      setLoaded(latest.current)
      dbSetMeta(cpProgressKey(uid), JSON.stringify(next)).catch((e: unknown) =>
        console.warn('[useCpProgress] persist failed:', e),
      )
      return next
    },
    [uid],
  )

  const setMark = useCallback(
    (field: 'solved' | 'attempted', key: string, value: (was: boolean) => boolean) =>
      update((r) => {
        const was = r[field][key] === true
        const now = value(was)
        return now === was ? null : { ...r, [field]: { ...r[field], [key]: now } }
      }),
    [update],
  )

  return {
    cp,
    loading,
    handle: cp.handle,
    setHandle: (handle) => update((r) => (r.handle === handle.trim() ? null : { ...r, handle: handle.trim() })),
    startTimer: (testId, contestId, minutes) =>
      update((r) => {
        const key = contestKey(testId, contestId)
        if (typeof r.timers[key] === 'number') return null
        const next = { ...r, timers: { ...r.timers, [key]: clockNow() } }
        if (minutes !== undefined) next.customLimits = { ...r.customLimits, [key]: minutes }
        return next
      }),
    getStartedAt: (testId, contestId) => {
      const at = cp.timers[contestKey(testId, contestId)]
      return typeof at === 'number' && Number.isFinite(at) ? at : null
    },
    getCustomLimitMins: (testId, contestId) => {
      const mins = cp.customLimits[contestKey(testId, contestId)]
      return typeof mins === 'number' ? mins : null
    },
    setCustomLimitMins: (testId, contestId, minutes) =>
      update((r) => {
        const key = contestKey(testId, contestId)
        return r.customLimits[key] === minutes ? null : { ...r, customLimits: { ...r.customLimits, [key]: minutes } }
      }),
    resetTimer: (testId, contestId) =>
      update((r) => {
        const key = contestKey(testId, contestId)
        if (r.timers[key] == null && r.done[key] == null) return null
        return { ...r, timers: { ...r.timers, [key]: null }, done: { ...r.done, [key]: null } }
      }),
    isSolved: (testId, contestId, position) => cp.solved[problemKey(testId, contestId, position)] === true,
    toggleSolved: (testId, contestId, position) =>
      void setMark('solved', problemKey(testId, contestId, position), (was) => !was),
    setProblemSolved: (testId, contestId, position, solved) =>
      void setMark('solved', problemKey(testId, contestId, position), () => solved),
    isAttempted: (testId, contestId, position) => cp.attempted[problemKey(testId, contestId, position)] === true,
    markAttempted: (testId, contestId, position) =>
      void setMark('attempted', problemKey(testId, contestId, position), () => true),
    attemptedCountForContest: (testId, contestId) => countUnder(cp.attempted, contestKey(testId, contestId)),
    applyCfVerification: (testId, contest, accepts) => {
      let marked = 0
      update((r) => {
        const solved = { ...r.solved }
        contest.problems.forEach((problem, position) => {
          const key = problemKey(testId, contest.id, position)
          if (solved[key] === true || !accepts(problem)) return
          solved[key] = true
          marked += 1
        })
        return marked === 0 ? null : { ...r, solved }
      })
      return marked
    },
    isContestDone: (testId, contestId) => cp.done[contestKey(testId, contestId)] === true,
    submitContest: (testId, contestId) =>
      update((r) => {
        const key = contestKey(testId, contestId)
        return r.done[key] === true ? null : { ...r, done: { ...r.done, [key]: true } }
      }),
    solvedCountForTest: (testId) => countUnder(cp.solved, testId),
    solvedCountForContest: (testId, contestId) => countUnder(cp.solved, contestKey(testId, contestId)),
    cpSolved: countSolved(cp),
    cpTotal,
  }
}
