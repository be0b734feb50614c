// "/revision": statistics, the activity heat map, the overdue, due-today and upcoming lists, and
// every tracked item. The lists follow the records live; the range, the hovered cell, the day dialog
// and the record being edited are transient.

import { useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from 'react'
import { createPortal } from 'react-dom'
import { Link } from 'react-router'
import {
  CalendarCheck,
  CalendarClock,
  CircleCheck,
  ExternalLink,
  Flame,
  ListChecks,
  Pencil,
  RotateCcw,
  SkipForward,
  TriangleAlert,
  type LucideIcon,
} from 'lucide-react'
import { RevisionPageSkeleton } from '@/core/components/Skeleton'
import { usePrefersReducedMotion } from '@/core/mediaQuery'
import { Dialog } from '../ui/Dialog'
import type { PlannerPageProps } from '../ui/frame'
import { Segmented } from '../ui/Segmented'
import { formatTime } from '../calendar/dates'
import { timeOf } from './dates'
import { heatmapGrid, heatmapMonthLabels, heatmapWeek, rangeTotal, type HeatCell, type HeatRange } from './heatmap'
import {
  dueLabel,
  formatLongDate,
  nextPendingSlot,
  revisionLink,
  revisionsOnDay,
  revisionStatus,
  sectionLabel,
  type BucketedRecord,
  type RevisionItem,
  type RevisionRecord,
} from './records'
import { RevisionScheduleEditor } from './RevisionScheduleEditor'
import { useRevisions } from './useRevisions'

const RED = 'var(--red)'

export function difficultyColor(difficulty: string): string {
  if (difficulty === 'Easy') return 'var(--green)'
  if (difficulty === 'Medium') return 'var(--orange)'
  if (difficulty === 'Hard') return RED
  return 'var(--text-soft)'
}

const STATUS_COLOR: Record<string, string> = {
  overdue: RED,
  'due-today': 'var(--orange)',
  completed: 'var(--green)',
  upcoming: 'var(--blue)',
}

export const revisionsText = (n: number) => `${n} ${n === 1 ? 'revision' : 'revisions'}`

/** "<n> to revise now" with n = due today + overdue, or empty. */
export function revisionSubtitle(buckets: { dueToday: number; overdue: number }): string {
  const n = buckets.dueToday + buckets.overdue
  return n > 0 ? `${n} to revise now` : ''
}

/** Records with a pending slot first, by next due time; then the others, most revised first. */
export function trackedOrder(records: readonly RevisionRecord[], filter: string): RevisionRecord[] {
  const needle = filter.trim().toLowerCase()
  const matches = (r: RevisionRecord) =>
    !needle || [r.title, r.slug, sectionLabel(r.section)].some((text) => (text ?? '').toLowerCase().includes(needle))
  const next = (r: RevisionRecord) => timeOf(nextPendingSlot(r)?.dueAt)
  return records.filter(matches).sort((a, b) => {
    const [na, nb] = [next(a), next(b)]
    const [pa, pb] = [!Number.isNaN(na), !Number.isNaN(nb)]
    if (pa !== pb) return pa ? -1 : 1
    if (pa) return na - nb
    return (b.totalRevisions ?? 0) - (a.totalRevisions ?? 0)
  })
}

const FADE_STYLE = `@keyframes rvl-fadein-up-kf { from { opacity: 0; transform: translateY(6px); } to { opacity: 1; transform: none; } }`

function Fade({ index, still, children }: { index: number; still: boolean; children: ReactNode }) {
  const style: CSSProperties | undefined = still
    ? undefined
    : { animation: `rvl-fadein-up-kf 0.4s ease ${index * 60}ms both` }
  return (
    <div data-fade={index} style={style}>
      {children}
    </div>
  )
}

const card = { background: 'var(--surface)', borderColor: 'var(--line)' }

function StatCard({
  icon: Icon,
  value,
  label,
  accent,
  emphasise = false,
}: {
  icon: LucideIcon
  value: number
  label: string
  accent: string
  emphasise?: boolean
}) {
  return (
    <div
      className="flex items-center gap-3 rounded-xl border p-3.5"
      style={{ ...card, borderColor: emphasise && value > 0 ? accent : 'var(--line)' }}
    >
      <span
        className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg"
        style={{ background: `color-mix(in srgb, ${accent} 16%, transparent)`, color: accent }}
      >
        <Icon size={18} />
      </span>
      <div className="min-w-0">
        <div className="font-display text-xl font-bold leading-6" style={{ color: 'var(--ink)' }}>
          {value}
        </div>
        <div className="truncate text-xs" style={{ color: 'var(--text-soft)' }}>
          {label}
        </div>
      </div>
    </div>
  )
}

const LEVEL_MIX = [0, 28, 50, 74, 100]

/** Level 0: the paper colour with a line border; 1 to 4: green at 28, 50, 74 and 100 %. */
export function levelStyle(level: number, size: number, today = false): CSSProperties {
  const base: CSSProperties = { width: size, height: size, borderRadius: size > 20 ? 8 : 3 }
  const fill =
    level === 0
      ? { background: 'var(--paper)', border: '1px solid var(--line)' }
      : { background: `color-mix(in srgb, var(--green) ${LEVEL_MIX[level]}%, transparent)` }
  return { ...base, ...fill, ...(today ? { border: '1px solid var(--blue)' } : {}) }
}

const cellStyle = (cell: HeatCell, size: number) => levelStyle(cell.level, size, cell.isToday)

interface Tip {
  text: string
  top: number
  left: number
}

function tipFor(cell: HeatCell, el: HTMLElement): Tip {
  const rect = el.getBoundingClientRect()
  const above = rect.top - 44
  return {
    text: `${revisionsText(cell.count)} · ${formatLongDate(cell.key)}`,
    top: above < 8 ? rect.bottom + 8 : above,
    left: rect.left + rect.width / 2,
  }
}

const RANGES = (['week', 'month', 'year'] as const).map((r) => ({ value: r, label: r }))

function Activity({
  counts,
  today,
  onDay,
}: {
  counts: Readonly<Record<string, number>>
  today: Date
  onDay: (key: string) => void
}) {
  const [range, setRange] = useState<HeatRange>('year')
  const [tip, setTip] = useState<Tip | null>(null)
  const scroller = useRef<HTMLDivElement>(null)
  const total = rangeTotal(counts, range, today)
  // where the grid is wider than its card, it shows the latest weeks, also after the card narrows
  useLayoutEffect(() => {
    const el = scroller.current
    if (!el) return
    const toEnd = () => {
      el.scrollLeft = el.scrollWidth
    }
    toEnd()
    if (typeof ResizeObserver === 'undefined') return
    const watch = new ResizeObserver(toEnd)
    watch.observe(el)
    return () => watch.disconnect()
  }, [range])
  const hover = (cell: HeatCell) => ({
    onMouseEnter: (e: MouseEvent<HTMLElement>) => setTip(tipFor(cell, e.currentTarget)),
    onMouseLeave: () => setTip(null),
    onClick: () => onDay(cell.key),
  })

  let grid: ReactNode
  if (range === 'week') {
    grid = (
      <div className="flex gap-2" role="grid" aria-label="Revision activity">
        {heatmapWeek(counts, today).map((cell) => (
          <div key={cell.key} className="flex flex-col items-center gap-1" role="gridcell">
            <span className="text-[11px]" style={{ color: 'var(--text-soft)' }}>
              {cell.date.toLocaleDateString('en-US', { weekday: 'short' })}
            </span>
            <button
              type="button"
              data-day={cell.key}
              aria-label={`${revisionsText(cell.count)} · ${formatLongDate(cell.key)}`}
              disabled={cell.outOfRange}
              className="flex items-center justify-center disabled:cursor-default"
              style={{
                ...cellStyle(cell, 40),
                opacity: cell.outOfRange ? 0.35 : 1,
                color: cell.level >= 3 ? '#fff' : 'var(--ink)',
              }}
              {...(cell.outOfRange ? {} : hover(cell))}
            >
              {cell.count > 0 && <span className="text-xs font-bold">{cell.count}</span>}
            </button>
            <span className="text-[11px]" style={{ color: 'var(--text-soft)' }}>
              {cell.date.getDate()}
            </span>
          </div>
        ))}
      </div>
    )
  } else {
    const weeks = range === 'year' ? 53 : 6
    const size = range === 'year' ? 11 : 18
    const { cols } = heatmapGrid(counts, weeks, today)
    const labels = heatmapMonthLabels(cols)
    const step = size + 3
    grid = (
      <div ref={scroller} className="overflow-x-auto pb-1">
        <div className="inline-flex flex-col gap-1">
          <div className="relative ml-8 h-4" style={{ width: cols.length * step }}>
            {labels.map((l) => (
              <span
                key={l.index}
                className="absolute text-[10px]"
                style={{ left: l.index * step, color: 'var(--text-soft)' }}
              >
                {l.label}
              </span>
            ))}
          </div>
          <div className="flex gap-[3px]">
            <div className="flex w-7 flex-col gap-[3px] text-[10px]" style={{ color: 'var(--text-soft)' }}>
              {['', 'Mon', '', 'Wed', '', 'Fri', ''].map((label, i) => (
                <span key={i} style={{ height: size, lineHeight: `${size}px` }}>
                  {label}
                </span>
              ))}
            </div>
            <div className="flex gap-[3px]" role="grid" aria-label="Revision activity">
              {cols.map((col, c) => (
                <div key={c} className="flex flex-col gap-[3px]" role="row">
                  {col.map((cell) => (
                    <button
                      key={cell.key}
                      type="button"
                      role="gridcell"
                      data-day={cell.key}
                      aria-label={`${revisionsText(cell.count)} · ${formatLongDate(cell.key)}`}
                      disabled={cell.outOfRange}
                      style={{ ...cellStyle(cell, size), visibility: cell.outOfRange ? 'hidden' : 'visible' }}
                      {...(cell.outOfRange ? {} : hover(cell))}
                    />
                  ))}
                </div>
              ))}
            </div>
          </div>
        </div>
      </div>
    )
  }

  return (
    <section className="rounded-xl border p-4" style={card} aria-label="Revision activity">
      <div className="flex flex-wrap items-center gap-3">
        <h2 className="font-display text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          Revision activity
        </h2>
        <span className="text-xs" style={{ color: 'var(--text-soft)' }}>
          {total} in {range}
        </span>
        <span className="flex-1" />
        <Segmented label="Range" size="sm" choices={RANGES} value={range} onChange={setRange} />
      </div>
      <div className="mt-3">{grid}</div>
      <div className="mt-3 flex flex-wrap items-center gap-2 text-[11px]" style={{ color: 'var(--text-soft)' }}>
        <span>Click a day to see the questions you revised.</span>
        <span className="flex-1" />
        <span>Less</span>
        {[0, 1, 2, 3, 4].map((level) => (
          <span key={level} data-level={level} style={levelStyle(level, 11)} />
        ))}
        <span>More</span>
      </div>
      {tip &&
        createPortal(
          <div
            role="tooltip"
            className="pointer-events-none fixed whitespace-nowrap rounded-md px-2 py-1 text-[11px] font-medium"
            style={{
              top: tip.top,
              left: tip.left,
              transform: 'translateX(-50%)',
              zIndex: 9999,
              background: 'var(--ink)',
              color: 'var(--surface)',
            }}
          >
            {tip.text}
          </div>,
          document.body,
        )}
    </section>
  )
}

// A row's question: its title, opening it, and the line of what is known of it, ending in `children`.
function RowTitle({ record, children }: { record: RevisionRecord; children?: ReactNode }) {
  return (
    <>
      <Link
        to={revisionLink(record)}
        className="block truncate text-sm font-semibold no-underline"
        style={{ color: 'var(--ink)' }}
      >
        {record.title || record.slug}
      </Link>
      <div className="flex flex-wrap items-center gap-x-1.5 text-xs" style={{ color: 'var(--text-soft)' }}>
        <span>{sectionLabel(record.section)}</span>
        {record.difficulty && <span style={{ color: difficultyColor(record.difficulty) }}>{record.difficulty}</span>}
        {children}
      </div>
    </>
  )
}

/** What a tracked record says of its question, as a revision button's host would. */
function itemOf(record: RevisionRecord): RevisionItem {
  const { section, slug, title, difficulty, topic, basePath } = record
  return { section, slug, title, difficulty, topic, basePath }
}

const iconButton = 'flex h-7 w-7 items-center justify-center rounded-md border'
const iconStyle = { borderColor: 'var(--line)', color: 'var(--text-soft)' }

/** A row's button that shows only its icon; `tip` is its tooltip and its name. */
function IconButton({ tip, onClick, children }: { tip: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" title={tip} aria-label={tip} className={iconButton} style={iconStyle} onClick={onClick}>
      {children}
    </button>
  )
}

function DueList({
  title,
  color,
  empty,
  items,
  onRevise,
  onSkip,
  onEdit,
  today,
}: {
  today: Date
  title: string
  color: string
  empty: string
  items: readonly BucketedRecord[]
  onRevise: (r: BucketedRecord) => void
  onSkip: (r: BucketedRecord) => void
  onEdit: (r: RevisionRecord) => void
}) {
  return (
    <section className="flex flex-col rounded-xl border p-4" style={card} aria-label={title}>
      <div className="flex items-center gap-2">
        <span className="h-2 w-2 rounded-full" style={{ background: color }} aria-hidden />
        <h2 className="font-display text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          {title}
        </h2>
        <span
          className="rounded-full px-1.5 text-[11px] font-bold"
          style={{ color, background: `color-mix(in srgb, ${color} 14%, transparent)` }}
        >
          {items.length}
        </span>
      </div>
      {items.length === 0 ? (
        <p className="py-6 text-center text-sm" style={{ color: 'var(--text-soft)' }}>
          {empty}
        </p>
      ) : (
        <ul className="mt-3 flex flex-col gap-2 overflow-y-auto" style={{ maxHeight: 420 }}>
          {items.map((r) => (
            <li
              key={r.id}
              className="flex flex-wrap items-center gap-2 rounded-lg border p-2.5"
              style={{ background: 'var(--paper)', borderColor: 'var(--line)' }}
            >
              {/* in a narrow list the buttons move below the title rather than squeeze it */}
              <div className="min-w-[10rem] flex-1">
                <RowTitle record={r}>
                  <span style={{ color }}>· {dueLabel(r.nextDue, today)}</span>
                  {r.totalRevisions > 0 && <span>· {r.totalRevisions}× revised</span>}
                </RowTitle>
              </div>
              <div className="ml-auto flex shrink-0 items-center gap-2">
                <button
                  type="button"
                  title="Mark as revised now"
                  className="flex h-7 items-center gap-1 rounded-md px-2 text-white"
                  style={{ background: 'var(--purple-fill)' }}
                  onClick={() => onRevise(r)}
                >
                  <RotateCcw size={12} /> <span className="text-xs font-semibold">Revise</span>
                </button>
                <IconButton tip="Skip this revision" onClick={() => onSkip(r)}>
                  <SkipForward size={13} />
                </IconButton>
                <IconButton tip="Edit schedule" onClick={() => onEdit(r)}>
                  <Pencil size={13} />
                </IconButton>
                <Link
                  to={revisionLink(r)}
                  title="Open question"
                  aria-label="Open question"
                  className={iconButton}
                  style={iconStyle}
                >
                  <ExternalLink size={13} />
                </Link>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  )
}

function Tracked({
  records,
  today: now,
  onEdit,
}: {
  records: readonly RevisionRecord[]
  today: Date
  onEdit: (r: RevisionRecord) => void
}) {
  const [filter, setFilter] = useState('')
  const rows = trackedOrder(records, filter)
  return (
    <section className="rounded-xl border p-4" style={card} aria-label="Tracked questions">
      <div className="flex flex-wrap items-center gap-3">
        <h2 className="font-display text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          Tracked questions ({records.length})
        </h2>
        <span className="flex-1" />
        <input
          type="search"
          aria-label="Filter tracked questions"
          placeholder="Filter…"
          className="w-48 rounded-lg border px-3 py-1.5 outline-none"
          // fields take the font of their parent in the frame: the size goes inline
          style={{
            background: 'var(--surface)',
            borderColor: 'var(--line)',
            color: 'var(--ink)',
            fontSize: '0.875rem',
          }}
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
      </div>
      {rows.length === 0 ? (
        <p className="py-6 text-center text-sm" style={{ color: 'var(--text-soft)' }}>
          No tracked questions match “{filter}”.
        </p>
      ) : (
        <ul className="mt-3 grid grid-cols-1 gap-2 md:grid-cols-2">
          {rows.map((r) => {
            const next = nextPendingSlot(r)
            const color = STATUS_COLOR[revisionStatus(r, now)]
            return (
              <li
                key={r.id}
                data-tracked={r.id}
                className="flex items-center gap-2 rounded-lg border p-2.5"
                style={{ background: 'var(--paper)', borderColor: 'var(--line)' }}
              >
                <div className="min-w-0 flex-1">
                  <RowTitle record={r}>
                    {r.totalRevisions > 0 && <span>· {r.totalRevisions}× revised</span>}
                    <span style={{ color }}>· {next ? dueLabel(next.dueAt, now) : 'All revisions done'}</span>
                  </RowTitle>
                </div>
                <IconButton tip="Edit schedule" onClick={() => onEdit(r)}>
                  <Pencil size={13} />
                </IconButton>
                <Link to={revisionLink(r)} title="Open" aria-label="Open" className={iconButton} style={iconStyle}>
                  <ExternalLink size={13} />
                </Link>
              </li>
            )
          })}
        </ul>
      )}
    </section>
  )
}

function DayDialog({
  day,
  records,
  onClose,
}: {
  day: string
  records: readonly RevisionRecord[]
  onClose: () => void
}) {
  const list = revisionsOnDay(records, day)
  return (
    <Dialog label="Revised on" heading="Revised on" subheading={formatLongDate(day)} onClose={onClose} maxWidth="28rem">
      {list.length === 0 ? (
        <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
          No revisions recorded on this day.
        </p>
      ) : (
        <>
          <p className="text-xs font-semibold" style={{ color: 'var(--text-soft)' }}>
            {revisionsText(list.length)}
          </p>
          <ul className="mt-2 flex flex-col gap-1.5">
            {list.map((r, i) => (
              <li key={`${r.section}-${r.slug}-${r.at}-${i}`}>
                <Link
                  to={revisionLink(r)}
                  onClick={onClose}
                  className="block rounded-lg border px-3 py-2 no-underline"
                  style={{ borderColor: 'var(--line)', background: 'var(--paper)' }}
                >
                  <span className="block truncate text-sm font-semibold" style={{ color: 'var(--ink)' }}>
                    {r.title}
                  </span>
                  <span className="flex flex-wrap gap-x-1.5 text-xs" style={{ color: 'var(--text-soft)' }}>
                    <span>{sectionLabel(r.section)}</span>
                    {r.difficulty && <span style={{ color: difficultyColor(r.difficulty) }}>{r.difficulty}</span>}
                    <span>· {formatTime(r.at)}</span>
                  </span>
                </Link>
              </li>
            ))}
          </ul>
        </>
      )}
    </Dialog>
  )
}

const EMPTY_LINKS: [string, string][] = [
  ['Problems', '/section/dsa'],
  ['CS Fundamentals', '/section/cs'],
  ['Aptitude', '/section/aptitude'],
  ['SQL Practice', '/section/sql-practice'],
  ['Notes', '/subjects'],
]

function EmptyState() {
  return (
    <div className="flex flex-col items-center rounded-2xl border px-6 py-12 text-center" style={card}>
      <span
        className="mb-4 flex h-14 w-14 items-center justify-center rounded-2xl"
        style={{ background: 'color-mix(in srgb, var(--purple) 14%, transparent)', color: 'var(--purple)' }}
      >
        <RotateCcw size={24} />
      </span>
      <h2 className="font-display text-lg font-semibold" style={{ color: 'var(--ink)' }}>
        Nothing under revision yet
      </h2>
      <p className="mt-2 max-w-lg text-sm" style={{ color: 'var(--text-soft)' }}>
        Open any DSA problem, CS Fundamentals topic, aptitude question, or lecture notes, then click{' '}
        <strong style={{ color: 'var(--ink)' }}>Mark Revised</strong>. Quarn automatically schedules spaced repetitions,
        tracks your revision history, and brings everything due for review to this page.
      </p>
      <div className="mt-5 flex flex-wrap justify-center gap-2">
        {EMPTY_LINKS.map(([label, to]) => (
          <Link key={to} to={to} className="btn-secondary no-underline">
            {label}
          </Link>
        ))}
      </div>
    </div>
  )
}

export default function RevisionPage({ Frame }: PlannerPageProps) {
  const { revisions, loading, buckets, dailyCounts, streak, today, markRevised, skipSlot } = useRevisions()
  const still = usePrefersReducedMotion()
  const [day, setDay] = useState<string | null>(null)
  const [editing, setEditing] = useState<RevisionRecord | null>(null)

  if (loading)
    return (
      <Frame title="Revision">
        <RevisionPageSkeleton />
      </Frame>
    )
  if (revisions.length === 0)
    return (
      <Frame title="Revision">
        <EmptyState />
      </Frame>
    )

  const handlers = {
    onRevise: (r: BucketedRecord) => void markRevised(itemOf(r)),
    onSkip: (r: BucketedRecord) => void skipSlot(r.section, r.slug, r.nextSlotId),
    onEdit: (r: RevisionRecord) => setEditing(r),
    today,
  }
  const dueLists = [
    { title: 'Overdue', color: RED, empty: 'Nothing overdue — nice.', items: buckets.overdueItems },
    { title: 'Due today', color: 'var(--orange)', empty: 'No revisions due today.', items: buckets.dueTodayItems },
    {
      title: 'Upcoming',
      color: 'var(--blue)',
      empty: 'No upcoming revisions scheduled.',
      items: buckets.upcomingItems,
    },
  ]
  return (
    <Frame title="Revision" subtitle={revisionSubtitle(buckets)}>
      <style>{FADE_STYLE}</style>
      <div className="flex flex-col gap-5">
        <Fade index={0} still={still}>
          <div className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-6">
            <StatCard
              icon={CalendarCheck}
              value={buckets.dueToday}
              label="Due today"
              accent="var(--orange)"
              emphasise
            />
            <StatCard icon={TriangleAlert} value={buckets.overdue} label="Overdue" accent={RED} emphasise />
            <StatCard icon={CalendarClock} value={buckets.upcoming} label="Upcoming" accent="var(--blue)" />
            <StatCard icon={CircleCheck} value={buckets.completedTotal} label="Completed" accent="var(--green)" />
            <StatCard icon={ListChecks} value={buckets.pendingTotal} label="Pending" accent="var(--purple)" />
            <StatCard icon={Flame} value={streak} label="Day streak" accent="var(--orange)" />
          </div>
        </Fade>
        <Fade index={1} still={still}>
          <Activity counts={dailyCounts} today={today} onDay={setDay} />
        </Fade>
        <Fade index={2} still={still}>
          <div className="grid grid-cols-1 gap-4 xl:grid-cols-3">
            {dueLists.map((list) => (
              <DueList key={list.title} {...list} {...handlers} />
            ))}
          </div>
        </Fade>
        <Fade index={3} still={still}>
          <Tracked records={revisions} today={today} onEdit={handlers.onEdit} />
        </Fade>
      </div>
      {day && <DayDialog day={day} records={revisions} onClose={() => setDay(null)} />}
      {editing && (
        <RevisionScheduleEditor
          section={editing.section}
          slug={editing.slug}
          meta={itemOf(editing)}
          onClose={() => setEditing(null)}
        />
      )}
    </Frame>
  )
}
