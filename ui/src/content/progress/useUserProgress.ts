import { useCallback, useEffect, useRef, useState } from 'react'
import { dbGetMeta, dbSetMeta } from '@/core/lib/db'
import { useSessionUser } from '@/core/session'

export interface SubjectDetail {
  completed: string[]
  lastActiveId: string | null
  lastActiveAt: number
}

export interface UserProgressRecord {
  subjects: Record<string, number>
  subjectDetails: Record<string, SubjectDetail>
}

const EMPTY: UserProgressRecord = { subjects: {}, subjectDetails: {} }

export const userProgressKey = (uid: string | null) => `userprogress:${uid ?? 'guest'}`

function parseRecord(text: string | null): Partial<UserProgressRecord> | null {
  if (text === null) return null
  try {
    const value = JSON.parse(text) as unknown
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Partial<UserProgressRecord>)
      : null
  } catch (e) {
    console.warn('[useUserProgress] unreadable record:', e)
    return null
  }
}

function withDefaults(record: Partial<UserProgressRecord> | null): UserProgressRecord {
  return { ...EMPTY, ...record, subjects: record?.subjects ?? {}, subjectDetails: record?.subjectDetails ?? {} }
}

export interface UserProgress {
  progress: UserProgressRecord
  isUsingFallback: boolean
  loading: boolean
  updateSubjectProgress: (subject: string, percentage: number) => void
  updateSubjectDetails: (
    subject: string,
    details: { completed: string[]; lastActiveId: string | null; total: number },
  ) => void
}

/** The per-subject summary of watched lectures, one document per user ("guest" when signed out). */
export function useUserProgress(): UserProgress {
  const user = useSessionUser()
  const uid = user?.uid ?? null
  const key = userProgressKey(uid)
  // the loaded record, tagged with its key, so another user's record never shows under this one
  const [loaded, setLoaded] = useState<{ key: string | null; record: Partial<UserProgressRecord> | null }>({
    key: null,
    record: null,
  })
  const stored = loaded.key === key ? loaded.record : null
  const loading = loaded.key !== key
  const memory = useRef<Partial<UserProgressRecord> | null>(null)
  // The record is written whole, so not before the page has seen what is stored: "pending" until the
  // read answers, "ok" after it, "failed" when it could not be read (then nothing is written).
  const read = useRef<'pending' | 'ok' | 'failed'>('pending')
  // Changes made while the read is pending, applied on the stored record once it arrives.
  const held = useRef<((base: UserProgressRecord) => UserProgressRecord)[]>([])

  useEffect(() => {
    let current = true
    memory.current = null
    read.current = 'pending'
    held.current = []
    dbGetMeta(key).then(
      (text) => {
        if (!current) return
        read.current = 'ok'
        let record = parseRecord(text)
        const changes = held.current
        held.current = []
        if (changes.length > 0) {
          record = changes.reduce<UserProgressRecord>((base, change) => change(base), withDefaults(record))
          dbSetMeta(key, JSON.stringify(record)).catch((e: unknown) =>
            console.warn('[useUserProgress] write failed:', e),
          )
        }
        memory.current = record
        setLoaded({ key, record })
      },
      (e: unknown) => {
        if (!current) return
        console.warn('[useUserProgress] load failed:', e)
        read.current = 'failed'
        held.current = []
        setLoaded({ key, record: memory.current })
      },
    )
    return () => {
      current = false
    }
  }, [key])

  const update = useCallback(
    (change: (base: UserProgressRecord) => UserProgressRecord) => {
      const next = change(withDefaults(memory.current))
      memory.current = next
      setLoaded((prev) => (prev.key === key ? { key, record: next } : prev))
      if (read.current === 'pending') {
        held.current.push(change)
        return
      }
      if (read.current === 'failed') {
        console.warn('[useUserProgress] not written: the stored record could not be read')
        return
      }
      dbSetMeta(key, JSON.stringify(next)).catch((e: unknown) => console.warn('[useUserProgress] write failed:', e))
    },
    [key],
  )

  const updateSubjectProgress = useCallback(
    (subject: string, percentage: number) =>
      update((base) => ({
        ...base,
        subjects: { ...base.subjects, [subject]: Math.min(100, Math.max(0, Math.round(percentage))) },
      })),
    [update],
  )

  const updateSubjectDetails = useCallback(
    (
      subject: string,
      { completed, lastActiveId, total }: { completed: string[]; lastActiveId: string | null; total: number },
    ) =>
      update((base) => ({
        ...base,
        subjects: { ...base.subjects, [subject]: total > 0 ? Math.round((100 * completed.length) / total) : 0 },
        subjectDetails: {
          ...base.subjectDetails,
          [subject]: { ...base.subjectDetails[subject], completed, lastActiveId, lastActiveAt: Date.now() },
        },
      })),
    [update],
  )

  return {
    progress: withDefaults(stored),
    isUsingFallback: stored === null,
    loading,
    updateSubjectProgress,
    updateSubjectDetails,
  }
}
