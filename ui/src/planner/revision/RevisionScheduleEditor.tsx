// Picking fixed revision dates on a month calendar. Save applies, in order and each awaited: track
// the item (custom, empty plan) when it is not tracked, add a 09:00 slot on every newly chosen day,
// remove the slots of every day no longer chosen, then close.

import { useEffect, useMemo, useState } from 'react'
import { ChevronLeft, ChevronRight } from 'lucide-react'
import { Dialog } from '../ui/Dialog'
import { addMonthsClamped, formatMonthTitle, isToday, monthGrid } from '../calendar/dates'
import { WEEKDAY_LETTERS } from '../calendar/records'
import { dayKey, parseDayKey, startOfDay, timeOf } from './dates'
import { pendingSlots, type RevisionItem, type RevisionRecord } from './records'
import { useRevisions } from './useRevisions'

export interface RevisionScheduleEditorProps {
  section: string
  slug: string
  meta?: RevisionItem
  onClose: () => void
}

/** The pending slot ids of a record, grouped by the local day of their due time. */
export function pendingDays(record: RevisionRecord | null): Map<string, string[]> {
  const days = new Map<string, string[]>()
  if (!record) return days
  for (const slot of pendingSlots(record)) {
    const key = dayKey(slot.dueAt)
    if (!key) continue
    days.set(key, [...(days.get(key) ?? []), slot.id])
  }
  return days
}

export function sameSelection(a: ReadonlySet<string>, b: Iterable<string>): boolean {
  const other = new Set(b)
  return a.size === other.size && [...a].every((k) => other.has(k))
}

const shortText = (d: Date) => d.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' })

export function RevisionScheduleEditor({ section, slug, meta, onClose }: RevisionScheduleEditorProps) {
  const { getRevision, track, addSlot, removeSlot, untrack, markRevised } = useRevisions()
  const record = getRevision(section, slug)
  const existing = useMemo(() => pendingDays(record), [record])
  const signature = [...existing].map(([day, ids]) => `${day}=${ids.join(',')}`).join(';')
  // The selection follows the stored days whenever they change (for example after "Mark done").
  const [selection, setSelection] = useState(() => ({ signature, days: new Set(existing.keys()) }))
  if (selection.signature !== signature) setSelection({ signature, days: new Set(existing.keys()) })
  const [month, setMonth] = useState(() => startOfDay(new Date(new Date().setDate(1))))
  const [saving, setSaving] = useState(false)
  const [today] = useState(() => startOfDay())

  // The banner tests the exact due time: a timer flips it when the next slot comes due.
  const nextDue = record ? timeOf(pendingSlots(record)[0]?.dueAt) : Number.NaN
  const [clock, setClock] = useState(() => Date.now())
  useEffect(() => {
    if (Number.isNaN(nextDue) || nextDue <= clock) return
    const timer = setTimeout(() => setClock(Date.now()), nextDue - clock + 1)
    return () => clearTimeout(timer)
  }, [nextDue, clock])
  const dueNow = !Number.isNaN(nextDue) && nextDue <= clock

  const item: RevisionItem = meta ?? { section, slug }
  const title = meta?.title || record?.title || slug
  const done = record?.schedule?.plan.filter((s) => s.status === 'done').length ?? 0
  const count = selection.days.size
  const unchanged = sameSelection(selection.days, existing.keys())

  const toggle = (key: string) =>
    setSelection((s) => {
      const days = new Set(s.days)
      if (days.has(key)) days.delete(key)
      else days.add(key)
      return { ...s, days }
    })

  const save = async () => {
    setSaving(true)
    try {
      if (!record) await track(item, { mode: 'custom', targetCount: 0 })
      for (const key of selection.days) {
        if (existing.has(key)) continue
        const day = parseDayKey(key)
        if (day) await addSlot(section, slug, new Date(day.getFullYear(), day.getMonth(), day.getDate(), 9, 0))
      }
      for (const [key, ids] of existing) {
        if (selection.days.has(key)) continue
        for (const id of ids) await removeSlot(section, slug, id)
      }
    } finally {
      setSaving(false)
      onClose()
    }
  }

  const days = monthGrid(month)
  const navButton = 'flex h-8 w-8 items-center justify-center rounded-lg border'
  const navStyle = { borderColor: 'var(--line)', color: 'var(--ink)' }

  return (
    <Dialog
      label="Revision dates"
      heading="Revision dates"
      subheading={title}
      onClose={onClose}
      maxWidth="26rem"
      footer={
        <>
          {record && (
            <button
              type="button"
              className="btn-link"
              style={{ color: 'var(--red)' }}
              onClick={async () => {
                await untrack(section, slug)
                onClose()
              }}
            >
              Stop tracking
            </button>
          )}
          <span className="flex-1" />
          <button type="button" className="btn-secondary" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={saving || unchanged} onClick={save}>
            {saving ? 'Saving…' : 'Save'}
          </button>
        </>
      }
    >
      <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
        Tap the days you want to revise this on, then save. You'll be reminded when each one comes due.
      </p>
      {dueNow && (
        <div
          role="status"
          className="mt-3 flex items-center gap-3 rounded-lg border px-3 py-2 text-sm"
          style={{
            borderColor: 'color-mix(in srgb, var(--orange) 40%, transparent)',
            background: 'color-mix(in srgb, var(--orange) 10%, transparent)',
            color: 'var(--ink)',
          }}
        >
          <span className="flex-1 font-medium">A revision is due now.</span>
          <button
            type="button"
            className="rounded-md px-2.5 py-1 text-white"
            style={{ background: 'var(--orange-fill)' }}
            onClick={() => void markRevised(item)}
          >
            <span className="text-xs font-semibold">Mark done</span>
          </button>
        </div>
      )}
      <div className="mt-4 flex items-center gap-2">
        <button
          type="button"
          aria-label="Previous month"
          className={navButton}
          style={navStyle}
          onClick={() => setMonth((m) => addMonthsClamped(m, -1))}
        >
          <ChevronLeft size={16} />
        </button>
        <span className="flex-1 text-center text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          {formatMonthTitle(month)}
        </span>
        <button
          type="button"
          aria-label="Next month"
          className={navButton}
          style={navStyle}
          onClick={() => setMonth((m) => addMonthsClamped(m, 1))}
        >
          <ChevronRight size={16} />
        </button>
      </div>
      <div className="mt-3 grid grid-cols-7 justify-items-center gap-y-1 text-sm">
        {WEEKDAY_LETTERS.map((letter, i) => (
          <span key={i} className="text-[11px] font-semibold" style={{ color: 'var(--text-soft)' }} aria-hidden>
            {letter}
          </span>
        ))}
        {days.map((day) => {
          const key = dayKey(day)
          const selected = selection.days.has(key)
          const past = day < today
          const other = day.getMonth() !== month.getMonth()
          const ring = isToday(day) && !selected
          return (
            <button
              key={key}
              type="button"
              data-day={key}
              aria-label={shortText(day)}
              aria-pressed={selected}
              disabled={past}
              className="flex h-[34px] w-[34px] items-center justify-center rounded-full disabled:cursor-not-allowed"
              style={{
                background: selected ? 'var(--blue)' : 'transparent',
                color: selected ? '#fff' : 'var(--ink)',
                boxShadow: ring ? 'inset 0 0 0 2px var(--blue)' : undefined,
                opacity: other || past ? (selected ? 0.7 : 0.4) : 1,
                fontWeight: selected || ring ? 600 : 400,
              }}
              onClick={() => toggle(key)}
            >
              {day.getDate()}
            </button>
          )
        })}
      </div>
      <p className="mt-3 text-center text-xs font-medium" style={{ color: 'var(--text-soft)' }}>
        {count === 0 ? 'No revisions scheduled.' : `${count} ${count === 1 ? 'revision' : 'revisions'} scheduled`}
        {count > 0 && done > 0 && ` · ${done} done`}
      </p>
    </Dialog>
  )
}
