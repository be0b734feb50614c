// The calendar's date functions (local calendar), also used by the dashboard and the reminders.

import { addDays, DAY_MS, daysBetweenDays, dayKey, startOfDay, timeOf, toDateValue } from '../revision/dates'
import type { CalendarEvent, CalendarTask } from './records'

export { addDays, startOfDay }

/** The same day n months later; a day the target month lacks becomes its last day. */
export function addMonthsClamped(date: Date, n: number): Date {
  const target = new Date(date.getFullYear(), date.getMonth() + n, 1)
  const last = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate()
  return new Date(
    target.getFullYear(),
    target.getMonth(),
    Math.min(date.getDate(), last),
    date.getHours(),
    date.getMinutes(),
    date.getSeconds(),
    date.getMilliseconds(),
  )
}

export function sameDay(a: unknown, b: unknown): boolean {
  const x = toDateValue(a)
  const y = toDateValue(b)
  return (
    !!x && !!y && x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate()
  )
}

export function isToday(value: unknown, now: Date = new Date()): boolean {
  return sameDay(value, now)
}

/** 42 consecutive days from the Sunday on or before the first of the date's month. */
export function monthGrid(date: Date): Date[] {
  const first = new Date(date.getFullYear(), date.getMonth(), 1)
  return Array.from({ length: 42 }, (_, i) => addDays(first, i - first.getDay()))
}

/** The 7 days of the date's week, Sunday first, each at local midnight. */
export function weekDays(date: Date): Date[] {
  const day = startOfDay(date)
  return Array.from({ length: 7 }, (_, i) => addDays(day, i - day.getDay()))
}

const pad = (n: number) => String(n).padStart(2, '0')

/** Local "YYYY-MM-DD" and "HH:MM" of a time; both empty for nothing. */
export function splitDateTime(value: unknown): { date: string; time: string } {
  const d = toDateValue(value)
  if (!d) return { date: '', time: '' }
  return { date: dayKey(d), time: `${pad(d.getHours())}:${pad(d.getMinutes())}` }
}

/** The ISO time of a local date and time ("00:00" when the time is empty); null when unreadable. */
export function joinDateTime(date: string, time: string): string | null {
  const dm = /^(\d{4})-(\d{2})-(\d{2})$/.exec((date ?? '').trim())
  if (!dm) return null
  const tm = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec((time ?? '').trim() || '00:00')
  if (!tm) return null
  const [y, mo, d] = [Number(dm[1]), Number(dm[2]) - 1, Number(dm[3])]
  const [h, mi] = [Number(tm[1]), Number(tm[2])]
  if (h > 23 || mi > 59) return null
  const at = new Date(y, mo, d, h, mi)
  if (at.getFullYear() !== y || at.getMonth() !== mo || at.getDate() !== d) return null
  return at.toISOString()
}

function format(value: unknown, options: Intl.DateTimeFormatOptions, how: 'date' | 'time' = 'date'): string {
  const d = toDateValue(value)
  if (!d) return ''
  return how === 'time' ? d.toLocaleTimeString('en-US', options) : d.toLocaleDateString('en-US', options)
}

export const formatShortDate = (value: unknown) => format(value, { month: 'short', day: 'numeric' })
export const formatTime = (value: unknown) => format(value, { hour: 'numeric', minute: '2-digit' }, 'time')
export const formatMonthTitle = (value: unknown) => format(value, { month: 'long', year: 'numeric' })
export const formatDayTitle = (value: unknown) =>
  format(value, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' })

export function relativeDayLabel(value: unknown, now: Date = new Date()): string {
  const n = daysBetweenDays(value, now)
  if (n === 0) return 'Today'
  if (n === 1) return 'Tomorrow'
  if (n === -1) return 'Yesterday'
  return n > 1 ? `in ${n} days` : `${-n} days ago`
}

const byTime = (a: CalendarEvent, b: CalendarEvent) => timeOf(a.dateTime) - timeOf(b.dateTime)

export function upcomingEvents(
  events: readonly CalendarEvent[],
  limit = Number.POSITIVE_INFINITY,
  now: Date = new Date(),
): CalendarEvent[] {
  return events
    .filter((e) => timeOf(e.dateTime) >= now.getTime())
    .sort(byTime)
    .slice(0, limit)
}

export function eventsOnDay(events: readonly CalendarEvent[], day: unknown): CalendarEvent[] {
  return events.filter((e) => toDateValue(e.dateTime) && sameDay(e.dateTime, day)).sort(byTime)
}

export interface HighPriorityItem {
  id: string
  kind: 'event' | 'task'
  title: string
  sub: string
  at: string | null
}

/** The latest representable time: where an entry without a time sorts. */
export const LATEST_TIME_MS = 8.64e15

export function eventName(event: Pick<CalendarEvent, 'title' | 'companyName'>): string {
  return event.companyName ? `${event.companyName} — ${event.title}` : event.title
}

export function highPriorityItems(
  events: readonly CalendarEvent[],
  tasks: readonly CalendarTask[],
  limit = Number.POSITIVE_INFINITY,
  now: Date = new Date(),
): HighPriorityItem[] {
  const entries: HighPriorityItem[] = [
    ...events
      .filter((e) => e.priority === 'high' && timeOf(e.dateTime) >= now.getTime())
      .map((e) => ({ id: `e_${e.id}`, kind: 'event' as const, title: eventName(e), sub: e.eventType, at: e.dateTime })),
    ...tasks
      .filter((t) => t.priority === 'high' && !t.completed)
      .map((t) => ({ id: `t_${t.id}`, kind: 'task' as const, title: t.title, sub: 'Task', at: t.dueDate ?? null })),
  ]
  const key = (entry: HighPriorityItem) => {
    const t = timeOf(entry.at)
    return Number.isNaN(t) ? LATEST_TIME_MS : t
  }
  return entries.sort((a, b) => key(a) - key(b)).slice(0, limit)
}

export { DAY_MS }
