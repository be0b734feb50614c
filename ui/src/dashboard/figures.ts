// The dashboard's figures, as pure functions of what the stores answer, so that every edge of the
// blending, the week and the streak can be checked without a page.

import type { SubjectEntry, UserProgressRecord } from '@/content'

export interface SectionCounts {
  section: string
  total: number
  solved: number
  attempted: number
}

export type ActivityMap = Record<string, { solved: number } | undefined>

const numberOr0 = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

function keyOf(subject: SubjectEntry): string {
  return subject.progressKey || subject.name
}

/** The stored percentage: the larger of the progress key's and the card name's (an older key). */
export function subjectProgress(subject: SubjectEntry, record: UserProgressRecord): number {
  return Math.max(numberOr0(record.subjects[keyOf(subject)]), numberOr0(record.subjects[subject.name]))
}

function lastActive(subject: SubjectEntry, record: UserProgressRecord): number {
  const details = record.subjectDetails
  const primary = details[keyOf(subject)]?.lastActiveAt
  if (typeof primary === 'number') return primary
  return numberOr0(details[subject.name]?.lastActiveAt)
}

export interface ActiveSubject {
  subject: SubjectEntry
  progress: number
  line: string
}

export const MAX_ACTIVE = 5

/** The most recently studied subjects, filled up with the featured ones, five at most. */
export function activeSubjects(
  subjects: readonly SubjectEntry[],
  featured: readonly SubjectEntry[],
  record: UserProgressRecord,
): ActiveSubject[] {
  const recent = subjects
    .map((subject) => ({ subject, at: lastActive(subject, record) }))
    .filter((s) => s.at > 0)
    .sort((a, b) => b.at - a.at)
    .slice(0, MAX_ACTIVE)
    .map((s) => s.subject)
  const taken = new Set(recent.map((s) => s.name))
  const chosen = [...recent, ...featured.filter((s) => !taken.has(s.name))].slice(0, MAX_ACTIVE)
  return chosen.map((subject) => ({
    subject,
    progress: subjectProgress(subject, record),
    line: `${subject.total} ${subject.total === 1 ? 'video' : 'videos'}`,
  }))
}

/** a of b in percent, capped at 100; null when there is nothing to take a share of. */
export function share(a: number | undefined, b: number | undefined): number | null {
  if (!b) return null
  return Math.min(100, Math.round(((a ?? 0) / b) * 100))
}

/** a of b in percent for the rings: not capped, 0 when there is nothing to divide by. */
export function ratio(a: number | undefined, b: number | undefined): number {
  if (!b) return 0
  return Math.round(((a ?? 0) / b) * 100)
}

export function sectionOf(sections: readonly SectionCounts[], name: string): SectionCounts | undefined {
  return sections.find((s) => s.section === name)
}

export interface OverallInputs {
  active: readonly ActiveSubject[]
  sections: readonly SectionCounts[]
  cpSolved: number
  cpTotal: number
}

/** The weighted mean of the tracks that have a value; a track with nothing in it drops out. */
export function overallPreparation({ active, sections, cpSolved, cpTotal }: OverallInputs): number {
  const dsa = sectionOf(sections, 'dsa')
  const cs = sectionOf(sections, 'cs')
  const aptitude = sectionOf(sections, 'aptitude')
  const subjectsMean =
    active.length > 0 ? Math.round(active.reduce((sum, s) => sum + s.progress, 0) / active.length) : null
  const parts: [number | null, number][] = [
    [subjectsMean, 1],
    [share(dsa?.solved, dsa?.total), 2],
    [share(cs?.solved, cs?.total), 1.5],
    [share(aptitude?.solved, aptitude?.total), 1],
    [share(cpSolved, cpTotal), 2],
  ]
  let sum = 0
  let weights = 0
  for (const [value, weight] of parts) {
    if (value === null) continue
    sum += value * weight
    weights += weight
  }
  return weights === 0 ? 0 : Math.round(sum / weights)
}

export interface GreetingSources {
  profileName?: string | null
  userName?: string | null
  email?: string | null
}

export function greetingName({ profileName, userName, email }: GreetingSources): string {
  const first = (profileName ?? '').trim().split(' ')[0] ?? ''
  if (first) return first
  const fallback = (userName || email || '').trim()
  return fallback.split(/[\s@]/)[0] ?? ''
}

export function greetingTitle(name: string): string {
  return name ? `Welcome back, ${name}` : 'Welcome back'
}

const pad = (n: number) => String(n).padStart(2, '0')

/** The local day's activity key, "YYYY-MM-DD". */
export function localDayKey(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
}

function shiftDays(d: Date, n: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n)
}

export const WEEK_LABELS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'] as const

export interface WeekDay {
  day: (typeof WEEK_LABELS)[number]
  solved: number
  isToday: boolean
}

export interface Week {
  days: WeekDay[]
  total: number
  max: number
}

/** Monday to Sunday of the week holding `now`; Sunday belongs to the week that began six days before. */
export function weekActivity(activity: ActivityMap, now: Date = new Date()): Week {
  const monday = shiftDays(now, -((now.getDay() + 6) % 7))
  const todayKey = localDayKey(now)
  const days = WEEK_LABELS.map((day, i) => {
    const key = localDayKey(shiftDays(monday, i))
    return { day, solved: numberOr0(activity[key]?.solved), isToday: key === todayKey }
  })
  const total = days.reduce((sum, d) => sum + d.solved, 0)
  const max = Math.max(1, ...days.map((d) => d.solved))
  return { days, total, max }
}

/** Consecutive days with a solved question, counted back from today, or from yesterday while today has none. */
export function solveStreak(activity: ActivityMap, now: Date = new Date()): number {
  const solvedOn = (d: Date) => numberOr0(activity[localDayKey(d)]?.solved) > 0
  let day = solvedOn(now) ? now : shiftDays(now, -1)
  let streak = 0
  while (solvedOn(day)) {
    streak += 1
    day = shiftDays(day, -1)
  }
  return streak
}

/** The typed percentage, or null when it is not a number (an empty input reads as 0). */
export function parsePercentInput(text: string): number | null {
  const value = Number(text)
  return Number.isNaN(value) ? null : value
}

export interface RevisionCounts {
  dueToday: number
  overdue: number
  pendingTotal: number
}

export function revisionSubLine({ overdue, pendingTotal }: RevisionCounts): string {
  if (overdue > 0) return `${overdue} overdue`
  if (pendingTotal > 0) return `${pendingTotal} scheduled`
  return 'nothing due'
}

/** The dash offset that leaves `value` percent of the ring drawn. */
export function ringGeometry(value: number, size: number, stroke: number) {
  const radius = (size - stroke) / 2
  const circumference = 2 * Math.PI * radius
  return { radius, circumference, offset: circumference * (1 - value / 100) }
}
