// The competitive-programming programme and the signed-in user's marks on it. The programme table
// is course data shipped as a data file; the progress record lives in the meta store under
// "cp:<uid>" and is merged over the empty defaults, so an older record missing a field still reads.

import { useEffect, useMemo, useState } from 'react'
import { dbGetMeta } from '@/core/lib/db'
import { useSessionUser } from '@/core/session'
import programme from './cpProgramme.json'

export interface CpProblem {
  topic: string
  rating: number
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

export const CP_TESTS: readonly CpTest[] = programme as CpTest[]

export const cpProgressKey = (uid: string) => `cp:${uid}`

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

export interface CpProgress {
  cp: CpProgressRecord
  loading: boolean
  handle: string
  cpSolved: number
  cpTotal: number
}

/** The signed-in user's programme progress; without a user the empty record, never stored. */
export function useCpProgress(): CpProgress {
  const user = useSessionUser()
  const uid = user?.uid ?? null
  // tagged with the user it was read for, so a previous user's marks never show under the next one
  const [loaded, setLoaded] = useState<{ uid: string | null; record: CpProgressRecord } | null>(null)

  useEffect(() => {
    if (uid === null) return
    let current = true
    dbGetMeta(cpProgressKey(uid)).then(
      (text) => {
        if (current) setLoaded({ uid, record: mergeCpProgress(text) })
      },
      (e: unknown) => {
        console.warn('[useCpProgress] load failed:', e)
        if (current) setLoaded({ uid, record: emptyCpProgress() })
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
  return { cp, loading, handle: cp.handle, cpSolved: countSolved(cp), cpTotal }
}
