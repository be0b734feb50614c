// The calendar's month, week and day views. Each day cell and hour row takes the focus and acts on
// Enter or Space pressed on the cell itself; a click on an event chip edits that event, a click on
// free space starts a new event there.

import type { KeyboardEvent, ReactNode } from 'react'
import { dayKey } from '../revision/dates'
import { eventsOnDay, formatTime, isToday, monthGrid, weekDays } from './dates'
import { priorityOf, priorityTint, WEEKDAY_SHORT, type CalendarEvent } from './records'

export const MONTH_CHIPS = 3
export const FIRST_HOUR = 6
export const LAST_HOUR = 22

export interface ViewProps {
  cursor: Date
  events: readonly CalendarEvent[]
  onEdit: (event: CalendarEvent) => void
  /** A new event on a day ("YYYY-MM-DD"), optionally at a time ("HH:MM"). */
  onNew: (date: string, time?: string) => void
}

/** Enter or Space on the element itself (not on a chip inside it). */
function onOwnKey(act: () => void) {
  return (e: KeyboardEvent<HTMLElement>) => {
    if (e.target !== e.currentTarget) return
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault()
      act()
    }
  }
}

function chipTitle(event: CalendarEvent): string {
  return event.companyName ? `${event.title} · ${event.companyName}` : event.title
}

// In a narrow day the title moves below the time instead of being squeezed out beside it; in the
// week's tall columns it may take a second line.
export function EventChip({
  event,
  onEdit,
  tall = false,
}: {
  event: CalendarEvent
  onEdit: (event: CalendarEvent) => void
  tall?: boolean
}) {
  const p = priorityOf(event.priority)
  return (
    <button
      type="button"
      title={chipTitle(event)}
      className="flex w-full min-w-0 flex-wrap items-center gap-x-1.5 rounded-md px-1.5 py-0.5 text-left"
      style={{ background: priorityTint(event.priority), color: 'var(--ink)' }}
      onClick={(e) => {
        e.stopPropagation()
        onEdit(event)
      }}
    >
      <span className="h-1.5 w-1.5 shrink-0 rounded-full" style={{ background: p.solid }} aria-hidden />
      <span className="shrink-0 text-[11px] leading-4 font-medium" style={{ color: 'var(--text-soft)' }}>
        {formatTime(event.dateTime)}
      </span>
      <span
        className={`min-w-0 flex-[1_1_3.5rem] text-[11px] leading-4 font-semibold ${tall ? 'line-clamp-2 break-words' : 'truncate'}`}
      >
        {event.title}
      </span>
    </button>
  )
}

// With `spoken`, assistive technology hears the weekday and month before the number, so a month
// cell is named by its own text: the date, then its events.
function DayNumber({
  date,
  today,
  other = false,
  spoken = false,
}: {
  date: Date
  today: boolean
  other?: boolean
  spoken?: boolean
}) {
  return (
    <span
      className="flex h-6 w-6 items-center justify-center rounded-full text-xs font-semibold"
      style={
        today ? { background: 'var(--blue-fill)', color: '#fff' } : { color: other ? 'var(--text-soft)' : 'var(--ink)' }
      }
    >
      {spoken && (
        <span className="sr-only">
          {date.toLocaleDateString('en-US', { weekday: 'long' })},{' '}
          {date.toLocaleDateString('en-US', { month: 'long' })}{' '}
        </span>
      )}
      {date.getDate()}
    </span>
  )
}

const cellBorder = { borderColor: 'var(--line)' }

export function MonthView({ cursor, events, onEdit, onNew }: ViewProps) {
  const days = monthGrid(cursor)
  const month = cursor.getMonth()
  return (
    <div className="overflow-hidden rounded-xl border" style={{ ...cellBorder, background: 'var(--surface)' }}>
      <div className="grid grid-cols-7 border-b" style={cellBorder}>
        {WEEKDAY_SHORT.map((name) => (
          <div
            key={name}
            className="py-2 text-center text-[11px] font-semibold uppercase tracking-wide"
            style={{ color: 'var(--text-soft)' }}
          >
            {name}
          </div>
        ))}
      </div>
      <div className="grid grid-cols-7" role="grid" aria-label="Month">
        {[0, 1, 2, 3, 4, 5].map((week) => (
          <div key={week} role="row" className="contents">
            {days.slice(week * 7, week * 7 + 7).map((day, d) => {
              const i = week * 7 + d
              const key = dayKey(day)
              const other = day.getMonth() !== month
              const list = eventsOnDay(events, day)
              const more = list.length - MONTH_CHIPS
              return (
                <div
                  key={key}
                  role="gridcell"
                  tabIndex={0}
                  data-day={key}
                  className={`flex min-h-[96px] cursor-pointer flex-col gap-1 p-1.5 outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-[var(--ring)] ${i % 7 !== 6 ? 'border-r' : ''} ${i < 35 ? 'border-b' : ''}`}
                  style={{ ...cellBorder, background: other ? 'var(--paper)' : undefined }}
                  onClick={() => onNew(key)}
                  onKeyDown={onOwnKey(() => onNew(key))}
                >
                  <div>
                    <DayNumber date={day} today={isToday(day)} other={other} spoken />
                  </div>
                  <div className="flex min-w-0 flex-col gap-0.5">
                    {list.slice(0, MONTH_CHIPS).map((event) => (
                      <EventChip key={event.id} event={event} onEdit={onEdit} />
                    ))}
                    {more > 0 && (
                      <span className="px-1.5 text-[11px] font-medium" style={{ color: 'var(--text-soft)' }}>
                        +{more} more
                      </span>
                    )}
                  </div>
                </div>
              )
            })}
          </div>
        ))}
      </div>
    </div>
  )
}

export function WeekView({ cursor, events, onEdit, onNew }: ViewProps) {
  const days = weekDays(cursor)
  return (
    <div
      data-testid="calendar-week"
      className="overflow-x-auto rounded-xl border"
      style={{ ...cellBorder, background: 'var(--surface)' }}
    >
      <div className="grid min-w-[640px] grid-cols-7">
        {days.map((day, i) => {
          const key = dayKey(day)
          const list = eventsOnDay(events, day)
          const last = i === 6
          return (
            <div key={key} className={`flex flex-col ${last ? '' : 'border-r'}`} style={cellBorder}>
              <button
                type="button"
                className="flex flex-col items-center gap-1 border-b py-2"
                style={cellBorder}
                aria-label={`New event on ${day.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric' })}`}
                onClick={() => onNew(key)}
              >
                <span
                  className="text-[11px] font-semibold uppercase tracking-wide"
                  style={{ color: 'var(--text-soft)' }}
                >
                  {WEEKDAY_SHORT[day.getDay()]}
                </span>
                <DayNumber date={day} today={isToday(day)} />
              </button>
              <div
                role="button"
                tabIndex={0}
                data-day={key}
                aria-label={day.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric' })}
                className="flex min-h-[320px] cursor-pointer flex-col gap-1 p-1.5 outline-none focus-visible:ring-2 focus-visible:ring-[var(--ring)]"
                onClick={() => onNew(key)}
                onKeyDown={onOwnKey(() => onNew(key))}
              >
                {list.length === 0 ? (
                  <span className="pt-1 text-center text-xs" style={{ color: 'var(--text-soft)' }}>
                    —
                  </span>
                ) : (
                  list.map((event) => <EventChip key={event.id} event={event} onEdit={onEdit} tall />)
                )}
              </div>
            </div>
          )
        })}
      </div>
    </div>
  )
}

/** 6 → "6 AM", 12 → "12 PM", 0 → "12 AM". */
export function hourLabel(hour: number): string {
  const h = hour % 12 === 0 ? 12 : hour % 12
  return `${h} ${hour < 12 ? 'AM' : 'PM'}`
}

function DayEvent({ event, onEdit }: { event: CalendarEvent; onEdit: (event: CalendarEvent) => void }) {
  const p = priorityOf(event.priority)
  const sub = event.companyName ? `${event.companyName} · ${event.eventType}` : event.eventType
  return (
    <button
      type="button"
      className="flex w-full min-w-0 items-center gap-3 rounded-lg border-l-4 px-3 py-1.5 text-left"
      style={{ borderLeftColor: p.solid, background: priorityTint(event.priority) }}
      onClick={(e) => {
        e.stopPropagation()
        onEdit(event)
      }}
    >
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm font-semibold" style={{ color: 'var(--ink)' }}>
          {event.title}
        </span>
        <span className="block truncate text-xs" style={{ color: 'var(--text-soft)' }}>
          {sub}
        </span>
      </span>
      <span className="shrink-0 text-xs font-medium" style={{ color: 'var(--text-soft)' }}>
        {formatTime(event.dateTime)}
      </span>
    </button>
  )
}

function DayGroup({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex gap-3 border-b px-3 py-2" style={cellBorder}>
      <span className="w-14 shrink-0 pt-1 text-[11px] font-semibold" style={{ color: 'var(--text-soft)' }}>
        {label}
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-1">{children}</div>
    </div>
  )
}

export function DayView({ cursor, events, onEdit, onNew }: ViewProps) {
  const list = eventsOnDay(events, cursor)
  const hourOf = (event: CalendarEvent) => new Date(event.dateTime).getHours()
  const earlier = list.filter((e) => hourOf(e) < FIRST_HOUR)
  const later = list.filter((e) => hourOf(e) > LAST_HOUR)
  const key = dayKey(cursor)
  const hours = Array.from({ length: LAST_HOUR - FIRST_HOUR + 1 }, (_, i) => FIRST_HOUR + i)
  return (
    <div className="overflow-hidden rounded-xl border" style={{ ...cellBorder, background: 'var(--surface)' }}>
      {earlier.length > 0 && (
        <DayGroup label="Earlier">
          {earlier.map((event) => (
            <DayEvent key={event.id} event={event} onEdit={onEdit} />
          ))}
        </DayGroup>
      )}
      {hours.map((hour) => {
        const time = `${String(hour).padStart(2, '0')}:00`
        const inHour = list.filter((e) => hourOf(e) === hour)
        return (
          <div
            key={hour}
            role="button"
            tabIndex={0}
            data-hour={hour}
            aria-label={`New event at ${hourLabel(hour)}`}
            className="flex min-h-[44px] cursor-pointer gap-3 border-b px-3 py-1.5 outline-none last:border-b-0 focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-[var(--ring)]"
            style={cellBorder}
            onClick={() => onNew(key, time)}
            onKeyDown={onOwnKey(() => onNew(key, time))}
          >
            <span className="w-14 shrink-0 pt-1 text-[11px] font-semibold" style={{ color: 'var(--text-soft)' }}>
              {hourLabel(hour)}
            </span>
            <div className="flex min-w-0 flex-1 flex-col gap-1">
              {inHour.map((event) => (
                <DayEvent key={event.id} event={event} onEdit={onEdit} />
              ))}
            </div>
          </div>
        )
      })}
      {later.length > 0 && (
        <DayGroup label="Later">
          {later.map((event) => (
            <DayEvent key={event.id} event={event} onEdit={onEdit} />
          ))}
        </DayGroup>
      )}
    </div>
  )
}
