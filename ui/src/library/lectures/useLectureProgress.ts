// Which lectures of a subject the user completed and where they stopped: kept on this device, and
// summarised into the user's progress record, which also seeds a device that has nothing yet.

import { useCallback, useEffect, useMemo, useState } from 'react'
import { useSessionUser } from '@/core/session'
import { readLocal, writeLocal } from '@/core/storage'
import { useUserProgress, type Lecture } from '@/content'

interface LocalProgress {
  completed: string[]
  lastActiveId: string | null
}

const EMPTY: LocalProgress = { completed: [], lastActiveId: null }

export const lectureProgressKey = (subject: string, uid: string | null) =>
  `quarn:progress:${subject.toLowerCase()}:${uid ?? 'guest'}`

function readProgress(key: string): LocalProgress {
  try {
    const value = JSON.parse(readLocal(key) ?? 'null') as Partial<LocalProgress> | null
    if (!value || typeof value !== 'object') return EMPTY
    const completed = Array.isArray(value.completed) ? value.completed.filter((x) => typeof x === 'string') : []
    const lastActiveId = typeof value.lastActiveId === 'string' ? value.lastActiveId : null
    return { completed, lastActiveId }
  } catch {
    return EMPTY
  }
}

export interface LectureProgress {
  completed: ReadonlySet<string>
  /** Completed ids in the order they were completed. */
  completedOrder: readonly string[]
  lastActiveId: string | null
  toggleComplete: (id: string) => void
  setLastActive: (id: string) => void
  initialIndex: number
}

export function useLectureProgress(subject: string, playlist: readonly Lecture[]): LectureProgress {
  const uid = useSessionUser()?.uid ?? null
  const key = lectureProgressKey(subject, uid)
  const { progress, loading, updateSubjectDetails } = useUserProgress()
  const [state, setState] = useState<{ key: string; value: LocalProgress; seeded?: boolean }>(() => ({
    key,
    value: readProgress(key),
  }))
  if (state.key !== key) setState({ key, value: readProgress(key) })
  const value = state.key === key ? state.value : readProgress(key)
  const [seedChecked, setSeedChecked] = useState(false)

  // Seeding, once per mount: a device whose own record is empty (its storage cleared) takes the
  // stored summary.
  const stored = progress.subjectDetails[subject]
  const storedCompleted = stored && Array.isArray(stored.completed) ? stored.completed : []
  if (!seedChecked && !loading && stored && (storedCompleted.length > 0 || stored.lastActiveId)) {
    setSeedChecked(true)
    if (value.completed.length === 0 && !value.lastActiveId)
      setState({
        key,
        value: { completed: [...storedCompleted], lastActiveId: stored.lastActiveId ?? null },
        seeded: true,
      })
  }
  useEffect(() => {
    if (state.seeded) writeLocal(state.key, JSON.stringify(state.value))
  }, [state])

  const commit = useCallback(
    (change: (prev: LocalProgress) => LocalProgress) => {
      const next = change(readProgress(key))
      writeLocal(key, JSON.stringify(next))
      setState({ key, value: next })
      const ids = new Set(playlist.map((l) => l.id))
      updateSubjectDetails(subject, {
        completed: next.completed.filter((id) => ids.has(id)),
        lastActiveId: next.lastActiveId,
        total: playlist.length,
      })
    },
    [key, playlist, subject, updateSubjectDetails],
  )

  const toggleComplete = useCallback(
    (id: string) =>
      commit((prev) => ({
        ...prev,
        completed: prev.completed.includes(id) ? prev.completed.filter((x) => x !== id) : [...prev.completed, id],
      })),
    [commit],
  )
  const setLastActive = useCallback((id: string) => commit((prev) => ({ ...prev, lastActiveId: id })), [commit])

  const completed = useMemo(() => new Set(value.completed), [value.completed])
  const at = value.lastActiveId ? playlist.findIndex((l) => l.id === value.lastActiveId) : -1
  return {
    completed,
    completedOrder: value.completed,
    lastActiveId: value.lastActiveId,
    toggleComplete,
    setLastActive,
    initialIndex: Math.max(0, at),
  }
}
