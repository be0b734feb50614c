// The sheet list's figures and filters, apart from the page so they read as plain rules.

import type { CpSheetItem } from '@/sites'

export const ALL = 'All'
export const LEVELS = ['Easy', 'Medium', 'Hard'] as const
/** A sheet longer than this opens with its topic groups collapsed (until a filter is set). */
export const COLLAPSE_ABOVE = 500
/** An open group shows this many rows until the user asks for all. */
export const ROW_CAP = 300

export interface SheetFilters {
  search: string
  topic: string
  level: string
  favoritesOnly: boolean
}

export const NO_FILTERS: SheetFilters = { search: '', topic: ALL, level: ALL, favoritesOnly: false }

export function filtersActive(f: SheetFilters): boolean {
  return f.search.trim() !== '' || f.topic !== ALL || f.level !== ALL || f.favoritesOnly
}

export interface TopicCount {
  topic: string
  total: number
  solved: number
}

/** Per topic, the most problems first, then by name. */
export function topicCounts(items: CpSheetItem[], isSolved: (slug: string) => boolean): TopicCount[] {
  const counts = new Map<string, TopicCount>()
  for (const item of items) {
    const topic = item.topic || 'General'
    const entry = counts.get(topic) ?? { topic, total: 0, solved: 0 }
    entry.total += 1
    if (isSolved(item.slug)) entry.solved += 1
    counts.set(topic, entry)
  }
  return [...counts.values()].sort((a, b) => b.total - a.total || a.topic.localeCompare(b.topic))
}

export function searchText(item: CpSheetItem): string {
  return [item.title, item.topic, ...item.tags, item.rating ?? ''].join(' ').toLowerCase()
}

export function passes(
  item: CpSheetItem,
  f: SheetFilters,
  isFavorite: (slug: string) => boolean,
  text = searchText(item),
): boolean {
  const needle = f.search.trim().toLowerCase()
  return (
    (f.topic === ALL || (item.topic || 'General') === f.topic) &&
    (f.level === ALL || item.difficulty === f.level) &&
    (!f.favoritesOnly || isFavorite(item.slug)) &&
    (needle === '' || text.includes(needle))
  )
}

export interface TopicGroup {
  topic: string
  items: CpSheetItem[]
}

/** The passing items by topic, groups in the topics' order, empty groups dropped. */
export function groupByTopic(items: CpSheetItem[], order: TopicCount[]): TopicGroup[] {
  const byTopic = new Map<string, CpSheetItem[]>()
  for (const item of items) {
    const topic = item.topic || 'General'
    byTopic.set(topic, [...(byTopic.get(topic) ?? []), item])
  }
  return order.flatMap(({ topic }) => {
    const of = byTopic.get(topic)
    return of && of.length > 0 ? [{ topic, items: of }] : []
  })
}

/** A group the user opened or closed stays so; otherwise it is open while filtering or on a short sheet. */
export function groupOpen(toggled: boolean | undefined, filtering: boolean, sheetSize: number): boolean {
  return toggled ?? (filtering || sheetSize <= COLLAPSE_ABOVE)
}
