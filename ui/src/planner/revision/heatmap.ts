// The revision page's activity heat map: cells of local days with their revision counts.

import { addDays, dayKey, startOfDay } from './dates'
import type { DailyCounts } from './records'

export interface HeatCell {
  key: string
  date: Date
  count: number
  level: 0 | 1 | 2 | 3 | 4
  isToday: boolean
  /** The day lies after the end day. */
  outOfRange: boolean
}

export function heatLevel(count: number): 0 | 1 | 2 | 3 | 4 {
  if (count <= 0) return 0
  if (count === 1) return 1
  if (count <= 3) return 2
  if (count <= 6) return 3
  return 4
}

function cell(counts: DailyCounts, date: Date, end: Date, today: string): HeatCell {
  const key = dayKey(date)
  const count = counts[key] ?? 0
  return { key, date, count, level: heatLevel(count), isToday: key === today, outOfRange: date > end }
}

/** Weeks of cells (Sunday to Saturday), oldest first, ending with the week of the end day. */
export function heatmapGrid(counts: DailyCounts, weeks = 53, endDay: Date = new Date(), today: Date = endDay) {
  const end = startOfDay(endDay)
  const endOfWeek = addDays(end, 6 - end.getDay())
  const gridStart = addDays(endOfWeek, -(weeks * 7 - 1))
  const todayKey = dayKey(today)
  const cols = Array.from({ length: weeks }, (_, w) =>
    Array.from({ length: 7 }, (_, d) => cell(counts, addDays(gridStart, w * 7 + d), end, todayKey)),
  )
  return { cols, gridStart, endOfWeek }
}

/** A label for the first column and for each column whose Sunday starts another month. */
export function heatmapMonthLabels(cols: readonly (readonly HeatCell[])[]): { index: number; label: string }[] {
  const labels: { index: number; label: string }[] = []
  let month = -1
  cols.forEach((col, index) => {
    const first = col[0]?.date
    if (!first) return
    if (index === 0 || first.getMonth() !== month) {
      labels.push({ index, label: first.toLocaleDateString('en-US', { month: 'short' }) })
      month = first.getMonth()
    }
  })
  return labels
}

/** The seven cells of the day's week, Sunday first; days after it are out of range. */
export function heatmapWeek(counts: DailyCounts, day: Date = new Date(), today: Date = day): HeatCell[] {
  const end = startOfDay(day)
  const sunday = addDays(end, -end.getDay())
  const todayKey = dayKey(today)
  return Array.from({ length: 7 }, (_, d) => cell(counts, addDays(sunday, d), end, todayKey))
}

export type HeatRange = 'week' | 'month' | 'year'

/** The revisions the range shows: the in-range cells of month and year, all seven days of the week. */
export function rangeTotal(counts: DailyCounts, range: HeatRange, today: Date): number {
  if (range === 'week') return heatmapWeek(counts, today).reduce((sum, c) => sum + c.count, 0)
  const { cols } = heatmapGrid(counts, range === 'year' ? 53 : 6, today)
  return cols.flat().reduce((sum, c) => sum + (c.outOfRange ? 0 : c.count), 0)
}
