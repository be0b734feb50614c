import { Building2, CheckCircle2, Circle, Search, Star, X } from 'lucide-react'
import { memo, useCallback, useDeferredValue, useEffect, useMemo, useState } from 'react'
import { Link } from 'react-router'
import { RevisionLoader } from '@/core/components/RevisionLoader'
import { dbListSection } from '@/core/lib/db'
import { useWindowedRows } from '@/core/useWindowedRows'
import { CONTENT_SYNCED_EVENT } from '@/core/sync'
import {
  toListItem,
  type BankProgress,
  type QuestionListItem,
  useBankProgress,
  ContentDownloadButton,
  DIFFICULTIES,
  difficultyColor,
  StatsPanel,
} from '@/content'
import { companyColor } from './companyColor'

const ALL = 'All'
const SHOWN_COMPANIES = 2
/** A row's height until one has been drawn and measured. */
const ROW_PX = 53

type Load = { status: 'loading' } | { status: 'ready'; items: QuestionListItem[] } | { status: 'failed'; error: string }

function useSectionItems(section: string): Load {
  const [load, setLoad] = useState<{ section: string; value: Load }>({ section, value: { status: 'loading' } })
  const fetch = useCallback(
    (isCurrent: () => boolean) =>
      dbListSection(section).then(
        (rows) =>
          isCurrent() &&
          setLoad({ section, value: { status: 'ready', items: rows.map((r) => toListItem(section, r)) } }),
        (e: unknown) => isCurrent() && setLoad({ section, value: { status: 'failed', error: String(e) } }),
      ),
    [section],
  )
  useEffect(() => {
    let current = true
    const isCurrent = () => current
    void fetch(isCurrent)
    // new content replaces the list in place, without the loader
    const reload = () => void fetch(isCurrent)
    window.addEventListener(CONTENT_SYNCED_EVENT, reload)
    return () => {
      current = false
      window.removeEventListener(CONTENT_SYNCED_EVENT, reload)
    }
  }, [fetch])
  return load.section === section ? load.value : { status: 'loading' }
}

function CompanyChip({ name }: { name: string }) {
  const color = companyColor(name)
  return (
    <span
      className="inline-flex max-w-[9rem] items-center gap-1 truncate rounded-full border px-2 py-0.5 text-[11px]"
      style={{
        borderColor: `color-mix(in srgb, ${color} 35%, transparent)`,
        background: `color-mix(in srgb, ${color} 10%, transparent)`,
      }}
    >
      <span className="h-1.5 w-1.5 shrink-0 rounded-full" style={{ background: color }} />
      {name}
    </span>
  )
}

function StatusMark({ solved, attempted }: { solved: boolean; attempted: boolean }) {
  if (solved) return <CheckCircle2 size={16} className="text-[var(--green)]" aria-label="Solved" />
  if (attempted) return <Circle size={16} className="text-[var(--orange)]" aria-label="Attempted" />
  return <Circle size={16} className="text-[var(--line-strong)]" aria-label="Not started" />
}

interface BankRowProps {
  q: QuestionListItem
  index: number
  section: string
  columns: string
  withCompanies: boolean
  solved: boolean
  attempted: boolean
  favorite: boolean
  onToggleFavorite: (slug: string) => void
  measure: (el: HTMLElement | null) => void | (() => void)
  gapPx: number | undefined
}

// A scroll step draws only the rows that came into the window; the others keep what they drew.
const BankRow = memo(function BankRow({
  q,
  index,
  section,
  columns,
  withCompanies,
  solved,
  attempted,
  favorite,
  onToggleFavorite,
  measure,
  gapPx,
}: BankRowProps) {
  const rest = q.companies.slice(SHOWN_COMPANIES)
  return (
    <Link
      role="row"
      to={`/section/${section}/${q.slug}`}
      ref={measure}
      data-window-key={q.slug}
      style={gapPx ? { marginTop: gapPx } : undefined}
      className={`bank-row grid ${columns} items-center border-b border-[var(--line)] px-4 py-3 text-sm last:border-b-0 hover:bg-[var(--surface-2)] ${favorite ? 'bg-amber-400/5' : ''}`}
    >
      <span role="cell" className="flex">
        <StatusMark solved={solved} attempted={attempted} />
      </span>
      <span role="cell" className="text-xs text-[var(--text-soft)]">
        {index + 1}
      </span>
      <span role="cell" className="truncate font-medium text-[var(--text-h)]">
        {q.title}
      </span>
      {withCompanies && (
        <span role="cell" className="flex min-w-0 items-center gap-1 overflow-hidden">
          {q.companies.slice(0, SHOWN_COMPANIES).map((c) => (
            <CompanyChip key={c} name={c} />
          ))}
          {rest.length > 0 && (
            <span className="text-[11px] text-[var(--text-soft)]" title={rest.join(', ')}>
              +{rest.length}
            </span>
          )}
          {q.companies.length === 0 && <Building2 size={13} className="text-[var(--line-strong)]" aria-hidden />}
        </span>
      )}
      <span role="cell" className="truncate text-xs">
        {q.topic}
      </span>
      <span role="cell" className="text-xs font-semibold" style={{ color: difficultyColor(q.difficulty) }}>
        {q.difficulty}
      </span>
      <span role="cell" className="flex">
        <button
          type="button"
          aria-label={favorite ? 'Unfavourite' : 'Favourite'}
          title={favorite ? 'Unfavourite' : 'Favourite'}
          onClick={(e) => {
            e.preventDefault()
            e.stopPropagation()
            onToggleFavorite(q.slug)
          }}
        >
          <Star
            size={15}
            className={favorite ? 'fill-amber-400 text-amber-400' : 'text-[var(--line-strong)]'}
            aria-hidden
          />
        </button>
      </span>
    </Link>
  )
})

interface BankRowsProps {
  shown: QuestionListItem[]
  section: string
  columns: string
  withCompanies: boolean
  progress: BankProgress
}

// The rows hold the window, so that scrolling renders them and not the filters and summary above.
function BankRows({ shown, section, columns, withCompanies, progress }: BankRowsProps) {
  const keys = useMemo(() => shown.map((q) => q.slug), [shown])
  const { list, measure, rows, padTop, padBottom, gap } = useWindowedRows(keys, { rowPx: ROW_PX })
  return (
    <div ref={list} role="rowgroup" style={{ paddingTop: padTop, paddingBottom: padBottom }}>
      {rows.map((index) => {
        const q = shown[index]
        return (
          <BankRow
            key={q.slug}
            q={q}
            index={index}
            section={section}
            columns={columns}
            withCompanies={withCompanies}
            solved={progress.isSolved(q.slug)}
            attempted={progress.isAttempted(q.slug)}
            favorite={progress.isFavorite(q.slug)}
            onToggleFavorite={progress.toggleFavorite}
            measure={measure}
            gapPx={gap?.index === index ? gap.px : undefined}
          />
        )
      })}
    </div>
  )
}

export function BankList({ section, topicFilter }: { section: string; topicFilter?: string }) {
  const load = useSectionItems(section)
  const progress = useBankProgress(section)
  const items = useMemo(() => (load.status === 'ready' ? load.items : []), [load])
  const start = topicFilter ?? ALL
  const [search, setSearch] = useState('')
  const [topic, setTopic] = useState(start)
  const [level, setLevel] = useState(ALL)
  const [company, setCompany] = useState(ALL)
  const [favoritesOnly, setFavoritesOnly] = useState(false)
  const deferredSearch = useDeferredValue(search)
  const withCompanies = section !== 'aptitude'

  const searchText = useMemo(
    () => new Map(items.map((q) => [q.slug, [q.title, q.topic, ...q.tags, ...q.companies].join(' ').toLowerCase()])),
    [items],
  )
  const topics = useMemo(() => [...new Set(items.map((q) => q.topic))].sort(), [items])
  const companies = useMemo(() => [...new Set(items.flatMap((q) => q.companies))].sort(), [items])

  const needle = deferredSearch.trim().toLowerCase()
  const shown = items.filter(
    (q) =>
      (!favoritesOnly || progress.isFavorite(q.slug)) &&
      (topic === ALL || q.topic === topic) &&
      (level === ALL || q.difficulty === level) &&
      (company === ALL || q.companies.includes(company)) &&
      (needle === '' || (searchText.get(q.slug) ?? '').includes(needle)),
  )

  const scoped = topicFilter ? items.filter((q) => q.topic === topicFilter) : items
  const byLevel = Object.fromEntries(
    DIFFICULTIES.map((d) => {
      const of = scoped.filter((q) => q.difficulty === d)
      return [d, { total: of.length, solved: of.filter((q) => progress.isSolved(q.slug)).length }]
    }),
  ) as Record<(typeof DIFFICULTIES)[number], { solved: number; total: number }>
  const solved = scoped.filter((q) => progress.isSolved(q.slug)).length

  const filtered =
    search.trim() !== '' || level !== ALL || company !== ALL || favoritesOnly || (!topicFilter && topic !== ALL)
  const clear = () => {
    setSearch('')
    setTopic(start)
    setLevel(ALL)
    setCompany(ALL)
    setFavoritesOnly(false)
  }

  if (load.status === 'loading') return <RevisionLoader label="Loading questions…" size={64} minHeight="280px" />
  if (load.status === 'failed')
    return (
      <p role="alert" className="rounded-xl border border-red-500/30 p-4 text-sm text-red-500">
        {load.error}
      </p>
    )
  if (items.length === 0)
    return (
      <div className="flex flex-col items-start gap-3 rounded-2xl border border-dashed border-[var(--line-strong)] p-6">
        <p className="text-sm text-[var(--text)]">
          No questions here yet — content downloads automatically in the background when you're online.
        </p>
        <ContentDownloadButton />
      </div>
    )

  // Below 1280 px the fixed columns narrow so the title keeps most of the row.
  const columns = withCompanies
    ? 'grid-cols-[24px_28px_minmax(0,1fr)_150px_110px_64px_28px] gap-2 xl:grid-cols-[28px_40px_minmax(0,1fr)_220px_160px_80px_36px] xl:gap-3'
    : 'grid-cols-[24px_28px_minmax(0,1fr)_110px_64px_28px] gap-2 xl:grid-cols-[28px_40px_minmax(0,1fr)_160px_80px_36px] xl:gap-3'
  return (
    <div className="flex flex-col gap-4">
      <StatsPanel solved={solved} total={scoped.length} byLevel={byLevel} />
      <div className="flex flex-wrap items-center gap-2">
        <label className="relative flex min-w-[240px] flex-1 items-center">
          <Search size={15} className="absolute left-3 text-[var(--text-soft)]" aria-hidden />
          <input
            className="w-full rounded-lg border border-[var(--line)] bg-[var(--surface)] py-2 pr-8 pl-9 text-sm"
            placeholder="Search by title, topic, company or tag…"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          {search && (
            <button type="button" aria-label="Clear search" className="absolute right-2" onClick={() => setSearch('')}>
              <X size={14} aria-hidden />
            </button>
          )}
        </label>
        <div className="flex rounded-lg border border-[var(--line)] p-0.5" role="group" aria-label="Difficulty">
          {[ALL, ...DIFFICULTIES].map((d) => (
            <button
              key={d}
              type="button"
              aria-pressed={level === d}
              onClick={() => setLevel(d)}
              className={`rounded-md px-3 py-1 text-xs ${level === d ? 'bg-[var(--surface-2)] font-semibold text-[var(--text-h)]' : ''}`}
            >
              {d}
            </button>
          ))}
        </div>
        {!topicFilter && (
          <select
            aria-label="Topic"
            className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-2 py-1.5 text-sm"
            value={topic}
            onChange={(e) => setTopic(e.target.value)}
          >
            {[ALL, ...topics].map((t) => (
              <option key={t} value={t}>
                {t === ALL ? 'Topic: All' : t}
              </option>
            ))}
          </select>
        )}
        {companies.length > 0 && (
          <select
            aria-label="Company"
            className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-2 py-1.5 text-sm"
            value={company}
            onChange={(e) => setCompany(e.target.value)}
          >
            {[ALL, ...companies].map((c) => (
              <option key={c} value={c}>
                {c === ALL ? 'Company: All' : c}
              </option>
            ))}
          </select>
        )}
        <button
          type="button"
          aria-pressed={favoritesOnly}
          onClick={() => setFavoritesOnly((f) => !f)}
          className={`inline-flex items-center rounded-lg border px-3 py-1.5 text-xs ${favoritesOnly ? 'border-amber-400 text-amber-500' : 'border-[var(--line)]'}`}
        >
          <Star size={13} aria-hidden />
          {' Favourites'}
          {progress.favoritesCount > 0 && ` (${progress.favoritesCount})`}
        </button>
        {filtered && (
          <button type="button" className="text-xs text-[var(--blue)]" onClick={clear}>
            Clear
          </button>
        )}
        <span className="ml-auto text-xs text-[var(--text-soft)]" data-testid="bank-count">
          {shown.length} of {items.length}
        </span>
      </div>
      {shown.length === 0 ? (
        <div className="flex flex-col items-start gap-2 p-6 text-sm">
          <p>No questions match these filters.</p>
          <button type="button" className="text-[var(--blue)]" onClick={clear}>
            Clear filters
          </button>
        </div>
      ) : (
        <div
          role="table"
          aria-label="Questions"
          className="rounded-2xl border border-[var(--line)] bg-[var(--surface)]"
        >
          <div
            role="row"
            className={`grid ${columns} border-b border-[var(--line)] px-4 py-2 text-xs text-[var(--text-soft)]`}
          >
            <span />
            <span role="columnheader">#</span>
            <span role="columnheader">Title</span>
            {withCompanies && <span role="columnheader">Companies</span>}
            <span role="columnheader">Topic</span>
            <span role="columnheader">Level</span>
            <span />
          </div>
          <BankRows
            shown={shown}
            section={section}
            columns={columns}
            withCompanies={withCompanies}
            progress={progress}
          />
        </div>
      )}
    </div>
  )
}
