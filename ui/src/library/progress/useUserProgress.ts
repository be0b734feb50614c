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
  // the record is written whole: not before the page has seen what is stored
  const readOk = useRef(false)

  useEffect(() => {
    let current = true
    memory.current = null
    readOk.current = false
    dbGetMeta(key).then(
      (text) => {
        if (!current) return
        readOk.current = true
        memory.current = parseRecord(text)
        setLoaded({ key, record: memory.current })
      },
      (e: unknown) => {
        if (!current) return
        console.warn('[useUserProgress] load failed:', e)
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
      if (!readOk.current) {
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
