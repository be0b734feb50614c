// Revision records: what is tracked, its history and its schedule, and the pure functions the pages
// read them through (due status, buckets, daily counts, streak, labels, links). Every function takes
// `now` where the answer depends on it.

import { addDays, dayKey, daysBetweenDays, parseDayKey, startOfDay, timeOf, toDateValue } from './dates'
import { buildSchedule, completeNextSlot, undoLastSlot, type RevisionSchedule, type RevisionSlot } from './schedule'
import type { ScheduleMode } from './schedule'

export interface RevisionEntry {
  at: string
  note: string
}

export interface RevisionRecord {
  section: string
  slug: string
  title: string
  difficulty: string
  topic: string
  basePath: string
  createdAtISO: string
  lastRevisedAt: string | null
  totalRevisions: number
  history: RevisionEntry[]
  schedule: RevisionSchedule
  createdAt: string
  updatedAt: string
  id: string
}

/** What a host page says about the item its revision button is for. */
export interface RevisionItem {
  section: string
  slug: string
  title?: string
  difficulty?: string
  topic?: string
  basePath?: string
}

export interface TrackOptions {
  mode?: ScheduleMode
  intervals?: unknown
  targetCount?: unknown
}

export const HISTORY_LIMIT = 200
export const NOTE_LIMIT = 500

export const SECTION_LABELS: Readonly<Record<string, string>> = {
  dsa: 'Problems',
  cp: 'CP Sheet',
  cs: 'CS Fundamentals',
  aptitude: 'Aptitude',
  'sql-practice': 'SQL Practice',
  notes: 'Lecture Notes',
}

export const SECTION_PATHS: Readonly<Record<string, string>> = {
  dsa: '/section/dsa',
  cp: '/cp-sheet',
  cs: '/section/cs',
  aptitude: '/section/aptitude',
  'sql-practice': '/section/sql-practice',
  notes: '/subjects',
}

/** Subject route ids by lower-cased subject title. */
export const SUBJECT_ROUTE_IDS: Readonly<Record<string, string>> = {
  'computer networks': 'cn',
  'data structures & algorithms': 'dsa',
  'high-level design': 'hld',
  'low-level design': 'lld',
  'object-oriented programming': 'oop',
  'operating systems': 'os',
  'quarn prerequisites': 'prerequisites',
  'c++ stl': 'stl',
}

/** The subjects whose notes path (the prefix of a lecture slug) is not their route id. */
export const NOTES_PATH_ROUTE_IDS: Readonly<Record<string, string>> = {
  sql50: 'sql',
  'cn-chai': 'cn',
  leetcode_essential: 'leetcode-essential',
  extra_leetcode: 'extra-leetcode',
}

const own = (table: Readonly<Record<string, string>>, key: string) =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined

export const sectionLabel = (section: string) => own(SECTION_LABELS, section) ?? section
export const sectionPath = (section: string) => own(SECTION_PATHS, section) ?? ''

export const revisionId = (section: string, slug: string) => `${section}__${slug}`

// ---- records and their changes ---------------------------------------------------------------------

export function newRevisionRecord(item: RevisionItem, options: TrackOptions, now: Date): RevisionRecord {
  const at = now.toISOString()
  return {
    section: item.section,
    slug: item.slug,
    title: item.title || item.slug,
    difficulty: item.difficulty || '',
    topic: item.topic || '',
    basePath: item.basePath || sectionPath(item.section),
    createdAtISO: at,
    lastRevisedAt: null,
    totalRevisions: 0,
    history: [],
    schedule: buildSchedule(now, options.mode, options.intervals, options.targetCount),
    createdAt: at,
    updatedAt: at,
    id: revisionId(item.section, item.slug),
  }
}

/** The schedule of a record, or the default one anchored at its creation (else at `fallback`). */
export function scheduleOf(record: RevisionRecord, fallback: Date): RevisionSchedule {
  if (record.schedule && Array.isArray(record.schedule.plan)) return record.schedule
  return buildSchedule(toDateValue(record.createdAtISO) ?? fallback)
}

/** The fields that one revision at `at` stores over the record (merging). */
export function revisedFields(
  record: RevisionRecord,
  item: RevisionItem,
  note: string,
  at: Date,
): Partial<RevisionRecord> {
  const when = at.toISOString()
  const history = [...(record.history ?? []), { at: when, note: String(note ?? '').slice(0, NOTE_LIMIT) }].slice(
    -HISTORY_LIMIT,
  )
  const carried = (field: 'difficulty' | 'topic') =>
    typeof item[field] === 'string' ? item[field] : (record[field] ?? '')
  return {
    title: item.title || record.title || item.slug,
    difficulty: carried('difficulty'),
    topic: carried('topic'),
    basePath: item.basePath || record.basePath || sectionPath(item.section),
    lastRevisedAt: when,
    totalRevisions: (record.totalRevisions ?? 0) + 1,
    history,
    schedule: completeNextSlot(scheduleOf(record, at), when),
    updatedAt: when,
  }
}

/** The fields that undo the last revision, or null when there is none. */
export function undoneFields(record: RevisionRecord, now: Date): Partial<RevisionRecord> | null {
  if (!(record.totalRevisions > 0)) return null
  const history = (record.history ?? []).slice(0, -1)
  return {
    lastRevisedAt: history.at(-1)?.at ?? null,
    totalRevisions: record.totalRevisions - 1,
    history,
    schedule: undoLastSlot(scheduleOf(record, now), record.createdAtISO),
    updatedAt: now.toISOString(),
  }
}

// ---- reading records ---------------------------------------------------------------------------------

export type DueStatus = 'overdue' | 'due-today' | 'upcoming'

export function pendingSlots(record: Pick<RevisionRecord, 'schedule'>): RevisionSlot[] {
  const plan = record.schedule?.plan ?? []
  return plan
    .filter((slot) => slot.status === 'pending')
    .sort((a, b) => (timeOf(a.dueAt) || 0) - (timeOf(b.dueAt) || 0))
}

export function nextPendingSlot(record: Pick<RevisionRecord, 'schedule'>): RevisionSlot | null {
  return pendingSlots(record)[0] ?? null
}

/** By local calendar days only: before today "overdue", today "due-today", later "upcoming". */
export function dueStatus(time: unknown, now: Date = new Date()): DueStatus {
  const due = toDateValue(time)
  if (!due) return 'upcoming'
  const days = daysBetweenDays(due, now)
  return days < 0 ? 'overdue' : days === 0 ? 'due-today' : 'upcoming'
}

export function revisionStatus(record: RevisionRecord, now: Date = new Date()): DueStatus | 'completed' {
  const next = nextPendingSlot(record)
  return next ? dueStatus(next.dueAt, now) : 'completed'
}

export function daysUntil(time: unknown, now: Date = new Date()): number {
  return daysBetweenDays(time, now)
}

export type BucketedRecord = RevisionRecord & { nextDue: string; nextSlotId: string }

export interface RevisionBuckets {
  overdue: number
  dueToday: number
  upcoming: number
  completedTotal: number
  pendingTotal: number
  tracked: number
  overdueItems: BucketedRecord[]
  dueTodayItems: BucketedRecord[]
  upcomingItems: BucketedRecord[]
}

export function revisionBuckets(records: readonly RevisionRecord[], now: Date = new Date()): RevisionBuckets {
  const lists: Record<DueStatus, BucketedRecord[]> = { overdue: [], 'due-today': [], upcoming: [] }
  let completedTotal = 0
  let pendingTotal = 0
  for (const record of records) {
    completedTotal += record.totalRevisions ?? 0
    const pending = pendingSlots(record)
    pendingTotal += pending.length
    if (pending.length === 0) continue
    const next = pending[0]
    lists[dueStatus(next.dueAt, now)].push({ ...record, nextDue: next.dueAt, nextSlotId: next.id })
  }
  const byDue = (a: BucketedRecord, b: BucketedRecord) => (timeOf(a.nextDue) || 0) - (timeOf(b.nextDue) || 0)
  const [overdueItems, dueTodayItems, upcomingItems] = [lists.overdue, lists['due-today'], lists.upcoming].map((l) =>
    l.sort(byDue),
  )
  return {
    overdue: overdueItems.length,
    dueToday: dueTodayItems.length,
    upcoming: upcomingItems.length,
    completedTotal,
    pendingTotal,
    tracked: records.length,
    overdueItems,
    dueTodayItems,
    upcomingItems,
  }
}

export type DailyCounts = Readonly<Record<string, number>>

export function dailyRevisionCounts(records: readonly RevisionRecord[]): DailyCounts {
  const counts: Record<string, number> = {}
  for (const record of records)
    for (const entry of record.history ?? []) {
      const key = dayKey(entry.at)
      if (key) counts[key] = (counts[key] ?? 0) + 1
    }
  return counts
}

export interface DayRevision {
  section: string
  slug: string
  title: string
  difficulty: string
  basePath: string
  at: string
  note: string
}

export function revisionsOnDay(records: readonly RevisionRecord[], key: string): DayRevision[] {
  const found: DayRevision[] = []
  for (const record of records)
    for (const entry of record.history ?? [])
      if (dayKey(entry.at) === key)
        found.push({
          section: record.section,
          slug: record.slug,
          title: record.title || record.slug,
          difficulty: record.difficulty || '',
          basePath: record.basePath || sectionPath(record.section),
          at: entry.at,
          note: entry.note || '',
        })
  return found.sort((a, b) => timeOf(b.at) - timeOf(a.at))
}

/** Consecutive revision days back from today, or from yesterday while today has none yet. */
export function revisionStreak(counts: DailyCounts, now: Date = new Date()): number {
  let day = startOfDay(now)
  if (!(counts[dayKey(day)] > 0)) day = addDays(day, -1)
  let streak = 0
  while (counts[dayKey(day)] > 0) {
    streak += 1
    day = addDays(day, -1)
  }
  return streak
}

export function dueLabel(time: unknown, now: Date = new Date()): string {
  const n = daysUntil(time, now)
  if (n < -1) return `${-n} days overdue`
  if (n === -1) return 'Due yesterday'
  if (n === 0) return 'Due today'
  if (n === 1) return 'Due tomorrow'
  return `Due in ${n} days`
}

export function formatRevisionTime(time: unknown): string {
  const d = toDateValue(time)
  if (!d) return '—'
  return d.toLocaleString('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' })
}

export function formatLongDate(keyOrTime: unknown): string {
  const d = (typeof keyOrTime === 'string' && parseDayKey(keyOrTime)) || toDateValue(keyOrTime)
  if (!d) return '—'
  return d.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' })
}

/** The route of a lecture's subject: its notes path through the two tables, else the path itself. */
function subjectRouteId(prefix: string): string {
  return own(SUBJECT_ROUTE_IDS, prefix.toLowerCase()) ?? own(NOTES_PATH_ROUTE_IDS, prefix) ?? prefix
}

export function revisionLink(record: Pick<RevisionRecord, 'section' | 'slug' | 'basePath'>): string {
  const { section, slug } = record
  if (section === 'cp') return `/cp-sheet/${slug}`
  if (section === 'notes') {
    const colon = slug.indexOf(':')
    const prefix = colon < 0 ? '' : slug.slice(0, colon)
    const lecture = colon < 0 ? slug : slug.slice(colon + 1)
    const routeId = subjectRouteId(prefix)
    const base = routeId ? `/subjects/${routeId}` : '/subjects'
    return lecture ? `${base}?lecture=${encodeURIComponent(lecture)}` : base
  }
  return `${record.basePath || sectionPath(section)}/${slug}`
}
