// The playlist panel's filters and search.

import type { Lecture } from '@/content'

export type PlaylistFilter = 'all' | 'recent' | 'todo' | 'done'

export interface Row {
  lecture: Lecture
  /** 0-based position in the playlist. */
  index: number
}

const haystack = (l: Lecture) => `${l.title} ${l.id} ${l.notes}`.toLowerCase()

export function filterPlaylist(
  playlist: readonly Lecture[],
  filter: PlaylistFilter,
  completed: ReadonlySet<string>,
  completedOrder: readonly string[],
  query: string,
): Row[] {
  const q = query.trim().toLowerCase()
  const all = playlist.map((lecture, index) => ({ lecture, index }))
  if (filter === 'recent') {
    const byId = new Map(all.map((r) => [r.lecture.id, r]))
    const recent = [...completedOrder]
      .reverse()
      .map((id) => byId.get(id))
      .filter((r): r is Row => r !== undefined)
    return q ? recent.filter((r) => haystack(r.lecture).includes(q)) : recent
  }
  const rows = all.filter(({ lecture }) =>
    filter === 'todo' ? !completed.has(lecture.id) : filter === 'done' ? completed.has(lecture.id) : true,
  )
  if (!q) return rows
  const text = rows.filter((r) => haystack(r.lecture).includes(q))
  if (!/^\d+$/.test(q)) return text
  const exact = rows.filter((r) => String(r.index + 1) === q)
  const partial = rows.filter((r) => String(r.index + 1) !== q && String(r.index + 1).includes(q))
  const seen = new Set<number>()
  return [...exact, ...partial, ...text].filter((r) => (seen.has(r.index) ? false : (seen.add(r.index), true)))
}
