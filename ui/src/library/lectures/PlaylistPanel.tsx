import { useEffect, useRef, useState } from 'react'
import { Check, PanelLeftClose, Play, Search, X } from 'lucide-react'
import type { Lecture } from '@/content'
import { filterPlaylist, type PlaylistFilter } from './playlistSearch'

const FILTERS: [PlaylistFilter, string][] = [
  ['all', 'All'],
  ['recent', 'Recently completed'],
  ['todo', 'Not completed'],
  ['done', 'Completed'],
]

export interface PlaylistPanelProps {
  playlist: readonly Lecture[]
  activeIndex: number
  completed: ReadonlySet<string>
  completedOrder: readonly string[]
  onSelect: (index: number) => void
  onCollapse?: () => void
}

export function PlaylistPanel({
  playlist,
  activeIndex,
  completed,
  completedOrder,
  onSelect,
  onCollapse,
}: PlaylistPanelProps) {
  const [query, setQuery] = useState('')
  const [filter, setFilter] = useState<PlaylistFilter>('all')
  const activeRow = useRef<HTMLButtonElement>(null)
  const list = useRef<HTMLDivElement>(null)
  const done = playlist.filter((l) => completed.has(l.id)).length
  const total = playlist.length
  const rows = filterPlaylist(playlist, filter, completed, completedOrder, query)

  // scrolls the list only: scrollIntoView would also move the page frame around it
  useEffect(() => {
    const row = activeRow.current
    const box = list.current
    if (!row || !box) return
    const r = row.getBoundingClientRect()
    const b = box.getBoundingClientRect()
    if (r.top < b.top) box.scrollTop -= b.top - r.top
    else if (r.bottom > b.bottom) box.scrollTop += r.bottom - b.bottom
  }, [activeIndex])

  let empty: string | null = null
  if (total === 0) empty = "Add videos to this subject's playlist."
  else if (rows.length === 0 && query.trim()) empty = `No lectures match "${query.trim()}".`
  else if (rows.length === 0) empty = filter === 'todo' ? 'Everything here is complete.' : 'Nothing completed yet.'

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="border-b border-[var(--line)] p-3">
        <div className="flex items-center gap-2">
          <h2 className="text-sm font-semibold">Playlist</h2>
          <span className="text-xs text-[var(--text-soft)]">
            {done}/{total}
          </span>
          <span className="flex-1" />
          {onCollapse && (
            <button type="button" title="Hide playlist" aria-label="Hide playlist" onClick={onCollapse}>
              <PanelLeftClose size={16} />
            </button>
          )}
        </div>
        <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-[var(--line)]">
          <div
            className="h-full bg-[var(--green)]"
            style={{ width: `${total ? Math.round((100 * done) / total) : 0}%` }}
          />
        </div>
        <div className="mt-3 flex items-center gap-2 rounded-lg border border-[var(--line)] px-2">
          <Search size={14} className="text-[var(--text-soft)]" />
          <input
            className="w-full bg-transparent py-1.5 text-sm outline-none"
            placeholder="Search lectures..."
            value={query}
            onChange={(e) => setQuery(e.target.value)}
          />
          {query && (
            <button type="button" title="Clear search" aria-label="Clear search" onClick={() => setQuery('')}>
              <X size={14} />
            </button>
          )}
        </div>
        <div className="mt-2 flex flex-wrap gap-1">
          {FILTERS.map(([id, label]) => (
            <button
              key={id}
              type="button"
              aria-pressed={filter === id}
              className={`rounded-full border border-[var(--line)] px-2 py-0.5 text-xs ${
                filter === id ? 'bg-[var(--blue-fill)] text-white' : ''
              }`}
              onClick={() => setFilter(id)}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
      <div ref={list} className="min-h-0 flex-1 overflow-y-auto p-2">
        {empty && <p className="p-3 text-sm text-[var(--text-soft)]">{empty}</p>}
        {rows.map(({ lecture, index }) => {
          const isActive = index === activeIndex
          const isDone = completed.has(lecture.id)
          return (
            <button
              key={lecture.id}
              ref={isActive ? activeRow : undefined}
              type="button"
              aria-current={isActive ? 'true' : undefined}
              className={`flex w-full items-start gap-2 rounded-lg px-2 py-2 text-left text-sm ${
                isActive ? 'bg-[color-mix(in_srgb,var(--blue)_14%,transparent)]' : 'hover:bg-[var(--line)]'
              }`}
              onClick={() => onSelect(index)}
            >
              <span className="mt-0.5 flex h-5 w-7 shrink-0 items-center justify-center rounded text-xs font-semibold">
                {isDone ? <Check size={14} /> : isActive ? <Play size={12} /> : index + 1}
              </span>
              <span className="line-clamp-2">{lecture.title}</span>
            </button>
          )
        })}
      </div>
    </div>
  )
}
