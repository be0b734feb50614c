// A subject's page: its catalogue entry and playlist, shown in the lecture workspace.

import { useEffect, useState } from 'react'
import { NotesSkeleton } from '@/core/components/Skeleton'
import { ALL_SUBJECTS, loadPlaylist, type Lecture } from '@/content'
import { SubjectLayout } from './SubjectLayout'

export function SubjectPage({ id }: { id: string }) {
  const entry = ALL_SUBJECTS.find((s) => s.id === id)
  const [playlist, setPlaylist] = useState<{ id: string; lectures: Lecture[] } | null>(null)
  useEffect(() => {
    let current = true
    loadPlaylist(id).then(
      (lectures) => current && setPlaylist({ id, lectures }),
      (e: unknown) => {
        console.error('[SubjectPage] playlist failed to load:', e)
        if (current) setPlaylist({ id, lectures: [] })
      },
    )
    return () => {
      current = false
    }
  }, [id])
  if (!entry) return null
  if (!playlist || playlist.id !== id) return <NotesSkeleton minHeight={400} />
  return (
    <SubjectLayout
      key={id}
      subject={entry.progressKey}
      subtitle=""
      notesPath={entry.notesPath}
      playlist={playlist.lectures}
    />
  )
}
