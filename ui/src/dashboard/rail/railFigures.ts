// The rail's pure parts: the calendar dot colour, the sparkline geometry and the attempt rows.

import { eventsOnDay, isToday, priorityOf, type CalendarEvent } from '@/planner'

export const TODAY_DOT = 'var(--blue)'

const RANK_ORDER = ['low', 'medium', 'high'] as const

/** The dot under a day: blue for today, else the solid colour of its highest priority; none without events. */
export function dayDotColor(events: readonly CalendarEvent[], day: Date, now: Date = new Date()): string | null {
  const onDay = eventsOnDay(events, day)
  if (onDay.length === 0) return null
  if (isToday(day, now)) return TODAY_DOT
  let best: (typeof RANK_ORDER)[number] = 'low'
  for (const rank of RANK_ORDER) if (onDay.some((e) => e.priority === rank)) best = rank
  return priorityOf(best).solid
}

export const SPARK_WIDTH = 240
export const SPARK_HEIGHT = 44
export const SPARK_POINTS = 20

export interface Sparkline {
  line: string
  area: string
}

/** The last 20 ratings as an SVG line and area; null with fewer than two points. */
export function sparklinePaths(history: readonly { rating: number }[]): Sparkline | null {
  const kept = history.slice(-SPARK_POINTS).map((h) => h.rating)
  if (kept.length < 2) return null
  const min = Math.min(...kept)
  const max = Math.max(...kept)
  const range = max - min || 1
  const step = SPARK_WIDTH / (kept.length - 1)
  const line = kept
    .map((rating, i) => {
      const x = i * step
      const y = SPARK_HEIGHT - ((rating - min) / range) * (SPARK_HEIGHT - 10) - 5
      return `${i === 0 ? 'M' : 'L'}${x.toFixed(1)},${y.toFixed(1)}`
    })
    .join(' ')
  return { line, area: `${line} L${SPARK_WIDTH},${SPARK_HEIGHT} L0,${SPARK_HEIGHT} Z` }
}

export function sparklineCaption(points: number): string {
  return points === 1 ? '1 contest tracked — trend appears after your next contest.' : 'No rated contests yet.'
}

/** An avatar address without a scheme ("//host/…") is loaded over https. */
export function avatarUrl(address: string | null | undefined): string | null {
  if (!address) return null
  return address.startsWith('//') ? `https:${address}` : address
}

export function capitalizeWords(text: string): string {
  return text.replace(/\b\w/g, (c) => c.toUpperCase())
}

export interface AttemptRow {
  id: string
  title: string
  to: string
  /** "<score>/<maxScore>" for a finished attempt, else "in progress". */
  right: string
}

export type ScoreAttempt = (payload: unknown) => { score: number; maxScore: number }

function field(payload: unknown, name: string): unknown {
  return typeof payload === 'object' && payload !== null ? (payload as Record<string, unknown>)[name] : undefined
}

// Sealed attempts, whether handed in or run out of time; both have a result page.
const FINISHED = new Set(['submitted', 'expired'])

/** The first five attempts as rows: a finished one links to its result, any other to its exam. */
export function attemptRows(attempts: readonly { id: string; payload: unknown }[], score?: ScoreAttempt): AttemptRow[] {
  return attempts.slice(0, 5).map(({ id, payload }) => {
    const title = field(payload, 'title')
    const named = typeof title === 'string' && title !== '' ? title : 'Untitled OA'
    const path = encodeURIComponent(id)
    if (FINISHED.has(field(payload, 'status') as string)) {
      const scored = score?.(payload)
      return { id, title: named, to: `/oa/${path}/result`, right: scored ? `${scored.score}/${scored.maxScore}` : '' }
    }
    return { id, title: named, to: `/oa/${path}`, right: 'in progress' }
  })
}

export function toolchainLabel(key: string): string {
  return key.charAt(0).toUpperCase() + key.slice(1)
}
