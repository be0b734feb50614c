import { Check, Search, Star, X } from 'lucide-react'
import { useEffect, useMemo, useRef, useState } from 'react'
import { useNavigate } from 'react-router'
import { useShortcuts } from '@/core/shortcuts'
import { difficultyColor } from '../banks/sections'
import { type QuestionListItem } from '../content'

interface DrawerSection {
  title: string
  basePath: string
}

type Listed = Pick<QuestionListItem, 'slug' | 'title' | 'difficulty' | 'topic'>

export const ALL_TOPICS = 'All'

export function drawerTopics(questions: Listed[]): string[] {
  return [ALL_TOPICS, ...[...new Set(questions.map((q) => q.topic).filter((t) => t !== ''))].sort()]
}

export function filterJumpList<T extends Listed>(
  questions: T[],
  {
    search,
    topic,
    favoritesOnly,
    isFavorite,
  }: { search: string; topic: string; favoritesOnly: boolean; isFavorite: (slug: string) => boolean },
): T[] {
  const needle = search.trim().toLowerCase()
  return questions.filter(
    (q) =>
      (!favoritesOnly || isFavorite(q.slug)) &&
      (topic === ALL_TOPICS || q.topic === topic) &&
      (needle === '' || `${q.title} ${q.topic}`.toLowerCase().includes(needle)),
  )
}

export interface JumpDrawerProps {
  open: boolean
  onClose: () => void
  section: DrawerSection
  questions: Listed[]
  currentSlug?: string
  isSolved: (slug: string) => boolean
  isFavorite: (slug: string) => boolean
  onToggleFavorite: (slug: string) => void
}

/** Each opening mounts the drawer afresh, so its search, switch and topic start over. */
export function JumpDrawer({ open, ...rest }: JumpDrawerProps) {
  return open ? <OpenDrawer {...rest} /> : null
}

function OpenDrawer({
  onClose,
  section,
  questions,
  currentSlug,
  isSolved,
  isFavorite,
  onToggleFavorite,
}: Omit<JumpDrawerProps, 'open'>) {
  const navigate = useNavigate()
  const [search, setSearch] = useState('')
  const [favoritesOnly, setFavoritesOnly] = useState(false)
  const [topic, setTopic] = useState(ALL_TOPICS)
  const field = useRef<HTMLInputElement>(null)

  useEffect(() => {
    field.current?.focus()
    // the page behind stays put while the drawer is open
    const overflow = document.body.style.overflow
    document.body.style.overflow = 'hidden'
    return () => {
      document.body.style.overflow = overflow
    }
  }, [onClose])
  useShortcuts([{ keys: 'Escape', anyModifiers: true, run: () => onClose(), typing: true, preventDefault: false }])

  const topics = useMemo(() => drawerTopics(questions), [questions])
  const shown = filterJumpList(questions, { search, topic, favoritesOnly, isFavorite })
  const position = useMemo(() => new Map(questions.map((q, i) => [q.slug, i + 1])), [questions])

  return (
    <div className="fixed inset-0 z-50 flex justify-end" role="presentation">
      <button type="button" aria-label="Close" className="absolute inset-0 bg-black/30" onClick={onClose} />
      <aside
        role="dialog"
        aria-label="Jump to any question"
        className="relative flex h-full w-[440px] max-w-full flex-col border-l border-[var(--line)] bg-[var(--surface)] shadow-[var(--shadow-pop)]"
      >
        <header className="flex flex-col gap-3 border-b border-[var(--line)] p-4">
          <div className="flex items-start justify-between gap-2">
            <div>
              <h2 className="font-semibold text-[var(--text-h)]">{section.title}</h2>
              <p className="text-xs text-[var(--text-soft)]">
                {shown.length} of {questions.length} questions
              </p>
            </div>
            <button type="button" aria-label="Close drawer" onClick={onClose} className="rounded p-1">
              <X size={16} />
            </button>
          </div>
          <label className="flex items-center gap-2 rounded-lg border border-[var(--line)] px-2">
            <Search size={14} aria-hidden className="text-[var(--text-soft)]" />
            <input
              ref={field}
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder="Jump to a question..."
              aria-label="Jump to a question"
              className="min-w-0 flex-1 bg-transparent py-1.5 text-sm outline-none"
            />
          </label>
          <div className="flex flex-wrap items-center gap-3 text-xs">
            <label className="flex items-center gap-1.5">
              <input type="checkbox" checked={favoritesOnly} onChange={(e) => setFavoritesOnly(e.target.checked)} />
              Show only favourites
            </label>
            {topics.length > 2 && (
              <select
                aria-label="Topic"
                value={topic}
                onChange={(e) => setTopic(e.target.value)}
                className="rounded border border-[var(--line)] bg-[var(--surface)] px-1 py-0.5"
              >
                {topics.map((t) => (
                  <option key={t} value={t}>
                    {t === ALL_TOPICS ? 'All topics' : t}
                  </option>
                ))}
              </select>
            )}
          </div>
        </header>
        <ul className="min-h-0 flex-1 overflow-auto p-2">
          {shown.length === 0 && (
            <li className="p-4 text-center text-sm text-[var(--text-soft)]">No questions found.</li>
          )}
          {shown.map((q) => (
            <li key={q.slug}>
              <div
                role="button"
                tabIndex={0}
                aria-current={q.slug === currentSlug ? 'true' : undefined}
                onClick={() => {
                  onClose()
                  navigate(`${section.basePath}/${q.slug}`)
                }}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    onClose()
                    navigate(`${section.basePath}/${q.slug}`)
                  }
                }}
                className={`flex cursor-pointer items-center gap-2 rounded-lg px-2 py-2 text-sm hover:bg-[var(--surface-2)] ${q.slug === currentSlug ? 'bg-[color-mix(in_srgb,var(--blue)_10%,transparent)]' : ''}`}
              >
                <span className="w-4" aria-label={isSolved(q.slug) ? 'Solved' : undefined}>
                  {isSolved(q.slug) && <Check size={14} className="text-[var(--green)]" />}
                </span>
                <span className="w-8 text-xs text-[var(--text-soft)]">{position.get(q.slug)}</span>
                <span className="min-w-0 flex-1 truncate text-[var(--text-h)]">{q.title}</span>
                {topic === ALL_TOPICS && q.topic && (
                  <span className="truncate text-xs text-[var(--text-soft)]">{q.topic}</span>
                )}
                <span className="text-xs" style={{ color: difficultyColor(q.difficulty) }}>
                  {q.difficulty}
                </span>
                <button
                  type="button"
                  aria-label={isFavorite(q.slug) ? 'Unfavourite' : 'Favourite'}
                  title={isFavorite(q.slug) ? 'Unfavourite' : 'Favourite'}
                  onClick={(e) => {
                    e.stopPropagation()
                    onToggleFavorite(q.slug)
                  }}
                  className="rounded p-1"
                >
                  <Star
                    size={14}
                    className={
                      isFavorite(q.slug) ? 'fill-[var(--orange)] text-[var(--orange)]' : 'text-[var(--text-soft)]'
                    }
                  />
                </button>
              </div>
            </li>
          ))}
        </ul>
      </aside>
    </div>
  )
}
