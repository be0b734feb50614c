import { CheckCircle2, ChevronDown, ChevronRight, Circle, Search, Star, X } from 'lucide-react'
import { useEffect, useMemo, useState } from 'react'
import { Link } from 'react-router'
import { RevisionLoader } from '@/core/components/RevisionLoader'
import { useFrameParts } from '@/core/frameParts'
import { CONTENT_SYNCED_EVENT } from '@/core/sync'
import { ContentDownloadButton, difficultyColor, StatsPanel, useBankProgress } from '@/content'
import { listCpSheet, type CpSheetItem } from '@/sites'
import {
  ALL,
  filtersActive,
  groupByTopic,
  groupOpen,
  LEVELS,
  NO_FILTERS,
  passes,
  ROW_CAP,
  searchText,
  topicCounts,
  type SheetFilters,
} from './sheetList'

/** The sheet, loaded on mount and again after each content download; a failed load keeps the list. */
export function useCpSheet(): CpSheetItem[] | null {
  const [items, setItems] = useState<CpSheetItem[] | null>(null)
  useEffect(() => {
    let current = true
    const load = () =>
      listCpSheet().then(
        (list) => current && setItems(list),
        (e: unknown) => {
          console.warn('[CpSheet] load failed:', e)
          if (current) setItems((was) => was ?? [])
        },
      )
    void load()
    window.addEventListener(CONTENT_SYNCED_EVENT, load)
    return () => {
      current = false
      window.removeEventListener(CONTENT_SYNCED_EVENT, load)
    }
  }, [])
  return items
}

export default function CpSheetPage() {
  const { PageShell } = useFrameParts()
  const items = useCpSheet()
  return (
    <PageShell title="CP Sheet">
      {items === null ? (
        <RevisionLoader label="Loading problems…" size={64} minHeight="280px" />
      ) : items.length === 0 ? (
        <div className="flex flex-col items-start gap-3 rounded-2xl border border-dashed border-[var(--line-strong)] p-6">
          <p className="text-sm text-[var(--text)]">
            No CP Sheet problems yet — content downloads automatically in the background when you're online.
          </p>
          <ContentDownloadButton />
        </div>
      ) : (
        <SheetList items={items} />
      )}
    </PageShell>
  )
}

function SheetList({ items }: { items: CpSheetItem[] }) {
  const progress = useBankProgress('cp')
  const [filters, setFilters] = useState<SheetFilters>(NO_FILTERS)
  const [toggled, setToggled] = useState<Record<string, boolean>>({})
  const [uncapped, setUncapped] = useState<Record<string, boolean>>({})
  const set = (patch: Partial<SheetFilters>) => setFilters((f) => ({ ...f, ...patch }))

  const texts = useMemo(() => new Map(items.map((item) => [item.slug, searchText(item)])), [items])
  const topics = topicCounts(items, progress.isSolved)
  const shown = items.filter((item) => passes(item, filters, progress.isFavorite, texts.get(item.slug)))
  const groups = groupByTopic(shown, topics)
  const filtering = filtersActive(filters)
  const byLevel = Object.fromEntries(
    LEVELS.map((level) => {
      const of = items.filter((i) => i.difficulty === level)
      return [level, { total: of.length, solved: of.filter((i) => progress.isSolved(i.slug)).length }]
    }),
  ) as Record<(typeof LEVELS)[number], { solved: number; total: number }>

  return (
    <div className="flex flex-col gap-5">
      <StatsPanel solved={progress.solvedCount} total={items.length} byLevel={byLevel} />
      <div className="grid gap-5 lg:grid-cols-[220px_minmax(0,1fr)]">
        <aside className="flex flex-col gap-1" aria-label="Topics">
          <h2 className="px-2 pb-1 text-xs font-semibold tracking-wide text-[var(--text-soft)] uppercase">Topics</h2>
          <TopicButton active={filters.topic === ALL} onClick={() => set({ topic: ALL })} label="All Topics">
            {items.length}
          </TopicButton>
          {topics.map((t) => {
            const percent = t.total > 0 ? Math.round((100 * t.solved) / t.total) : 0
            return (
              <TopicButton
                key={t.topic}
                active={filters.topic === t.topic}
                onClick={() => set({ topic: t.topic })}
                label={t.topic}
                title={`${t.solved}/${t.total} solved`}
              >
                {percent > 0 ? `${percent}%` : t.total}
              </TopicButton>
            )
          })}
        </aside>
        <section className="flex min-w-0 flex-col gap-3">
          <div className="flex flex-wrap items-center gap-2">
            <label className="relative flex min-w-[240px] flex-1 items-center">
              <Search size={15} className="absolute left-3 text-[var(--text-soft)]" aria-hidden />
              <input
                className="w-full rounded-lg border border-[var(--line)] bg-[var(--surface)] py-2 pr-8 pl-9 text-sm"
                placeholder="Search by problem code, topic, rating or tag…"
                aria-label="Search the sheet"
                value={filters.search}
                onChange={(e) => set({ search: e.target.value })}
              />
              {filters.search !== '' && (
                <button
                  type="button"
                  className="absolute right-2 text-[var(--text-soft)]"
                  aria-label="Clear search"
                  onClick={() => set({ search: '' })}
                >
                  <X size={14} />
                </button>
              )}
            </label>
            <div className="flex items-center gap-1" role="group" aria-label="Difficulty">
              {[ALL, ...LEVELS].map((level) => (
                <button
                  key={level}
                  type="button"
                  aria-pressed={filters.level === level}
                  onClick={() => set({ level })}
                  className={`rounded-full border px-3 py-1 text-xs font-medium ${filters.level === level ? 'border-[var(--blue)] text-[var(--blue)]' : 'border-[var(--line)] text-[var(--text-soft)]'}`}
                >
                  {level}
                </button>
              ))}
            </div>
            <button
              type="button"
              aria-pressed={filters.favoritesOnly}
              onClick={() => set({ favoritesOnly: !filters.favoritesOnly })}
              className={`inline-flex items-center gap-1 rounded-full border px-3 py-1 text-xs font-medium ${filters.favoritesOnly ? 'border-[var(--orange)] text-[var(--orange)]' : 'border-[var(--line)] text-[var(--text-soft)]'}`}
            >
              <Star size={12} aria-hidden /> Favourites
              {progress.favoritesCount > 0 ? ` (${progress.favoritesCount})` : ''}
            </button>
            {filtering && (
              <button
                type="button"
                onClick={() => setFilters(NO_FILTERS)}
                className="inline-flex items-center gap-1 rounded-full px-2 py-1 text-xs text-[var(--text-soft)] hover:text-[var(--text-h)]"
              >
                <X size={12} aria-hidden /> Clear
              </button>
            )}
            <span className="ml-auto text-xs text-[var(--text-soft)]">
              {shown.length} of {items.length}
            </span>
          </div>
          {groups.length === 0 ? (
            <p className="rounded-xl border border-dashed border-[var(--line-strong)] p-5 text-sm text-[var(--text)]">
              No problems match these filters.{' '}
              <button type="button" className="text-[var(--blue)] underline" onClick={() => setFilters(NO_FILTERS)}>
                Clear filters
              </button>
            </p>
          ) : (
            groups.map((group) => {
              const open = groupOpen(toggled[group.topic], filtering, items.length)
              const count = topics.find((t) => t.topic === group.topic)
              const rows = uncapped[group.topic] ? group.items : group.items.slice(0, ROW_CAP)
              return (
                <div
                  key={group.topic}
                  className="overflow-hidden rounded-2xl border border-[var(--line)] bg-[var(--surface)]"
                >
                  <button
                    type="button"
                    aria-expanded={open}
                    onClick={() => setToggled((t) => ({ ...t, [group.topic]: !open }))}
                    className="flex w-full items-center gap-2 px-4 py-3 text-left"
                  >
                    {open ? <ChevronDown size={16} aria-hidden /> : <ChevronRight size={16} aria-hidden />}
                    <span className="font-semibold text-[var(--text-h)]">{group.topic}</span>
                    <span className="text-xs text-[var(--text-soft)]">
                      {count?.solved ?? 0}/{count?.total ?? group.items.length} solved
                    </span>
                    <span className="ml-auto text-xs text-[var(--text-soft)]">{group.items.length} shown</span>
                  </button>
                  {open && (
                    <ul className="border-t border-[var(--line)]">
                      {rows.map((item, i) => (
                        <SheetRow
                          key={item.slug}
                          item={item}
                          position={i + 1}
                          solved={progress.isSolved(item.slug)}
                          favourite={progress.isFavorite(item.slug)}
                          onToggleFavourite={() => progress.toggleFavorite(item.slug)}
                        />
                      ))}
                      {rows.length < group.items.length && (
                        <li className="px-4 py-2">
                          <button
                            type="button"
                            className="text-sm text-[var(--blue)]"
                            onClick={() => setUncapped((u) => ({ ...u, [group.topic]: true }))}
                          >
                            Show all {group.items.length} problems
                          </button>
                        </li>
                      )}
                    </ul>
                  )}
                </div>
              )
            })
          )}
        </section>
      </div>
    </div>
  )
}

function TopicButton({
  active,
  onClick,
  label,
  title,
  children,
}: {
  active: boolean
  onClick: () => void
  label: string
  title?: string
  children: React.ReactNode
}) {
  return (
    <button
      type="button"
      aria-pressed={active}
      title={title}
      onClick={onClick}
      className={`flex items-center justify-between gap-2 rounded-lg px-2 py-1.5 text-left text-sm ${active ? 'bg-[color-mix(in_srgb,var(--blue)_12%,transparent)] font-medium text-[var(--text-h)]' : 'text-[var(--text)] hover:bg-[var(--line)]'}`}
    >
      <span className="truncate">{label}</span>
      <span className="text-xs text-[var(--text-soft)]">{children}</span>
    </button>
  )
}

function SheetRow({
  item,
  position,
  solved,
  favourite,
  onToggleFavourite,
}: {
  item: CpSheetItem
  position: number
  solved: boolean
  favourite: boolean
  onToggleFavourite: () => void
}) {
  const color = difficultyColor(item.difficulty)
  return (
    <li className="border-b border-[var(--line)] last:border-b-0">
      <Link
        to={`/cp-sheet/${item.slug}`}
        className="grid grid-cols-[24px_36px_minmax(0,1fr)_56px_72px_32px] items-center gap-2 px-4 py-2 text-sm hover:bg-[color-mix(in_srgb,var(--blue)_6%,transparent)]"
      >
        {solved ? (
          <CheckCircle2 size={16} className="text-[var(--green)]" aria-label="Solved" />
        ) : (
          <Circle size={16} className="text-[var(--line-strong)]" aria-label="Not solved" />
        )}
        <span className="text-xs text-[var(--text-soft)]">{position}</span>
        <span className="truncate text-[var(--text-h)]">{item.title}</span>
        <span className="text-xs text-[var(--text-soft)]">{item.rating ?? ''}</span>
        <span className="text-xs font-medium" style={{ color }}>
          {item.difficulty}
        </span>
        <button
          type="button"
          title={favourite ? 'Unfavourite' : 'Favourite'}
          aria-label={favourite ? 'Unfavourite' : 'Favourite'}
          aria-pressed={favourite}
          onClick={(e) => {
            e.preventDefault()
            e.stopPropagation()
            onToggleFavourite()
          }}
          className="justify-self-end text-[var(--text-soft)]"
        >
          <Star size={15} className={favourite ? 'fill-[var(--orange)] text-[var(--orange)]' : ''} />
        </button>
      </Link>
    </li>
  )
}
