// The planner's date helpers. Records keep ISO-8601 texts in UTC; days are local calendar days.

export const DAY_MS = 86_400_000

/** Something a planner record may hold as a time. */
export type TimeLike = Date | string | { toDate(): Date } | { seconds: number } | null | undefined

/**
 * A date from a date, an ISO text, an object with `toDate` or one with numeric Unix `seconds`; null
 * for nothing and for anything else or unreadable.
 */
export function toDateValue(value: unknown): Date | null {
  if (value === null || value === undefined) return null
  let date: Date | null = null
  if (value instanceof Date) date = new Date(value.getTime())
  else if (typeof value === 'string') date = value.trim() === '' ? null : new Date(value)
  else if (typeof value === 'object') {
    const v = value as { toDate?: unknown; seconds?: unknown }
    if (typeof v.toDate === 'function') {
      const d: unknown = (v.toDate as () => unknown).call(value)
      date = d instanceof Date ? new Date(d.getTime()) : null
    } else if (typeof v.seconds === 'number') date = new Date(v.seconds * 1000)
  }
  return date && Number.isFinite(date.getTime()) ? date : null
}

export function toIsoOrNull(value: unknown): string | null {
  return toDateValue(value)?.toISOString() ?? null
}

/** Epoch milliseconds of a time, or NaN when unreadable. */
export function timeOf(value: unknown): number {
  return toDateValue(value)?.getTime() ?? Number.NaN
}

const pad = (n: number) => String(n).padStart(2, '0')

/** The local calendar date "YYYY-MM-DD" (today when no time is given; "" when unreadable). */
export function dayKey(value: unknown = new Date()): string {
  const d = toDateValue(value)
  if (!d) return ''
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
}

/** A "YYYY-MM-DD" key read as local midnight of that day, or null. */
export function parseDayKey(key: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key)
  if (!m) return null
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  return d.getMonth() === Number(m[2]) - 1 && d.getDate() === Number(m[3]) ? d : null
}

/** A copy at local midnight (now when unreadable). */
export function startOfDay(value: unknown = new Date()): Date {
  const d = toDateValue(value) ?? new Date()
  return new Date(d.getFullYear(), d.getMonth(), d.getDate())
}

/** A copy moved by whole local calendar days, keeping the local time of day. */
export function addDays(value: unknown, days: number): Date {
  const d = toDateValue(value) ?? new Date()
  const next = new Date(d.getTime())
  next.setDate(next.getDate() + days)
  return next
}

/** Whole local days from the day of `now` to the day of `value` (local midnights, rounded). */
export function daysBetweenDays(value: unknown, now: unknown = new Date()): number {
  return Math.round((startOfDay(value).getTime() - startOfDay(now).getTime()) / DAY_MS)
}
