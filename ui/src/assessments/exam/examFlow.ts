// The exam page's rules that need no DOM: the mode flags of an attempt's timing, labels, the clock
// texts and their tints, which questions may be opened, where each advance leads, when a time
// warning sounds and how the page reacts to an expired budget.

import type { AttemptTiming, PerProblemState, QuestionEntry } from '@/assessments/attemptModel'
import type { UnitExpiry, UnitTiming } from '@/assessments/useOAAttempt'

export interface ExamFlags {
  /** Each question has its own budget and questions come one after another. */
  questionTimed: boolean
  sectionMode: boolean
  /** Section mode whose questions come in order. */
  sequentialQuestions: boolean
  /** Sections that lock once left. */
  oneWay: boolean
  /** Question-timed or sequential questions: no question but the current one can be opened. */
  sequential: boolean
}

export function examFlags(timing: AttemptTiming | null | undefined): ExamFlags {
  const questionTimed = timing?.mode === 'question'
  const sectionMode = timing?.mode === 'section'
  const sequentialQuestions = timing?.mode === 'section' && timing.questionNav === 'sequential'
  const oneWay = timing?.mode === 'section' && timing.sectionNav === 'one-way'
  return { questionTimed, sectionMode, sequentialQuestions, oneWay, sequential: questionTimed || sequentialQuestions }
}

const SECTION_LABELS: Readonly<Record<string, string>> = {
  dsa: 'DSA',
  cs: 'CS Fundamentals',
  aptitude: 'Aptitude',
  'dsa-technical': 'DSA Technical',
  cp: 'Competitive Programming',
  'sql-practice': 'SQL',
  leetcode: 'LeetCode',
}

const SHORT_LABELS: Readonly<Record<string, string>> = {
  dsa: 'DSA',
  cp: 'CF',
  cs: 'CS',
  aptitude: 'APT',
  'sql-practice': 'SQL',
  'dsa-technical': 'DSA-T',
  leetcode: 'LC',
}

export const sectionLabel = (section: string) => SECTION_LABELS[section] ?? section
export const shortSectionLabel = (section: string) => SHORT_LABELS[section] ?? section
export const sectionOf = (q: Pick<QuestionEntry, 'section'> | undefined) => q?.section || 'dsa'

/** "MM:SS", or "HH:MM:SS" from an hour on. */
export function formatClock(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000))
  const h = Math.floor(total / 3600)
  const two = (n: number) => String(n).padStart(2, '0')
  const rest = `${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`
  return h > 0 ? `${two(h)}:${rest}` : rest
}

export type Tone = 'normal' | 'warn' | 'danger'

export const overallTone = (remainingMs: number): Tone =>
  remainingMs <= 60_000 ? 'danger' : remainingMs <= 300_000 ? 'warn' : 'normal'

export const unitTone = (remainingMs: number): Tone => (remainingMs <= 30_000 ? 'danger' : 'normal')

export interface FlagCounts {
  tabSwitches: number
  blurCount: number
  externalPastes: number
  flaggedApps: number
  displayChanges: number
  blockedCount: number
}

export function flagCount(c: FlagCounts): number {
  return c.tabSwitches + c.blurCount + c.externalPastes + c.flaggedApps + c.displayChanges + c.blockedCount
}

/** The header's flags chip: the count, and the risk level unless it is low. */
export function flagsText(flags: number, level: string): string {
  return `${flags} ${flags === 1 ? 'flag' : 'flags'}${level !== 'low' ? ` · ${level}` : ''}`
}

export function flagTone(flags: number, level: string): Tone {
  if (level === 'high' || level === 'critical') return 'danger'
  return level === 'medium' || flags > 0 ? 'warn' : 'normal'
}

// ---------------------------------------------------------------------------------------------------
// Navigation

export interface NavState {
  questions: readonly QuestionEntry[]
  currentSlug: string | null
  /** Submitted questions, and in one-way section mode every question of a completed section. */
  locked: ReadonlySet<string>
  completedSections: readonly string[]
  sectionOrder: readonly string[]
  flags: ExamFlags
}

const sectionOfSlug = (state: NavState, slug: string | null) => sectionOf(state.questions.find((q) => q.slug === slug))

export type JumpDecision = 'remount' | 'open' | 'refuse'

export function jumpDecision(state: NavState, slug: string): JumpDecision {
  if (slug === state.currentSlug) return 'remount'
  if (state.flags.sequential) return 'refuse'
  if (state.flags.oneWay && sectionOfSlug(state, slug) !== sectionOfSlug(state, state.currentSlug)) return 'refuse'
  if (state.locked.has(slug)) return 'refuse'
  return 'open'
}

export function navButton(state: NavState, q: QuestionEntry): { disabled: boolean; tooltip: string } {
  const current = q.slug === state.currentSlug
  const locked = state.locked.has(q.slug)
  const otherSection = sectionOf(q) !== sectionOfSlug(state, state.currentSlug)
  const disabled = (state.flags.sequential && !current) || (state.flags.oneWay && otherSection) || (locked && !current)
  let tooltip = `${q.title} · ${q.difficulty}`
  if (state.flags.sequential && !current) tooltip += locked ? ' · submitted' : ' · submit the current question first'
  else if (locked) tooltip += ' · time expired'
  return { disabled, tooltip }
}

/** Sections of the attempt's order, or of the questions when the order names none. */
export function sectionsOf(state: Pick<NavState, 'questions' | 'sectionOrder'>): string[] {
  if (state.sectionOrder.length > 0) return [...state.sectionOrder]
  return [...new Set(state.questions.map(sectionOf))]
}

/** The question after `slug` in exam order, or null after the last. */
export function nextInExamOrder(questions: readonly QuestionEntry[], slug: string): string | null {
  const at = questions.findIndex((q) => q.slug === slug)
  return at >= 0 && at + 1 < questions.length ? questions[at + 1].slug : null
}

export type Advance = { type: 'open'; slug: string } | { type: 'leave'; section: string } | { type: 'end' }

/**
 * Where a sequential section goes once `slug` is submitted (`state.locked` already counts it): the
 * first open question of its section; else the section is left (one-way), or the next open
 * question after it in exam order, wrapping around.
 */
export function nextWithinSection(state: NavState, slug: string): Advance {
  const section = sectionOfSlug(state, slug)
  const open = (q: QuestionEntry) => !state.locked.has(q.slug)
  const same = state.questions.find((q) => sectionOf(q) === section && open(q))
  if (same) return { type: 'open', slug: same.slug }
  if (state.flags.oneWay) return { type: 'leave', section }
  const at = state.questions.findIndex((q) => q.slug === slug)
  const n = state.questions.length
  for (let i = 1; i < n; i++) {
    const q = state.questions[(at + i + n) % n]
    if (open(q)) return { type: 'open', slug: q.slug }
  }
  return { type: 'end' }
}

/**
 * The question a left section hands over to: the first open question of the next section in the
 * order that is not completed (`state` already counts the left section as completed and locked).
 */
export function nextSectionStart(state: NavState, section: string): { section: string; slug: string } | null {
  const order = sectionsOf(state)
  const at = order.indexOf(section)
  const done = new Set(state.completedSections)
  for (let i = 1; i <= order.length; i++) {
    const next = order[(at + i + order.length) % order.length]
    if (next === section || done.has(next)) continue
    const first = state.questions.find((q) => sectionOf(q) === next && !state.locked.has(q.slug))
    if (first) return { section: next, slug: first.slug }
  }
  return null
}

/** Locked questions once `submitted` are added and `completed` sections are done. */
export function lockedWith(
  state: NavState,
  { submitted = [], completed = [] }: { submitted?: string[]; completed?: string[] },
): NavState {
  const locked = new Set(state.locked)
  for (const slug of submitted) locked.add(slug)
  const completedSections = [...new Set([...state.completedSections, ...completed])]
  if (state.flags.oneWay)
    for (const q of state.questions) if (completedSections.includes(sectionOf(q))) locked.add(q.slug)
  return { ...state, locked, completedSections }
}

/** Answered or submitted at least once. */
export const isAnswered = (s: PerProblemState | undefined) =>
  Boolean(s?.answered || s?.submitted || (s?.submitCount ?? 0) > 0)

/** Any run, submission or answer. */
export const isAttempted = (s: PerProblemState | undefined) => isAnswered(s) || (s?.runCount ?? 0) > 0

// ---------------------------------------------------------------------------------------------------
// Time warnings

export const WARN_AT_MS = [300_000, 120_000, 30_000] as const

export interface AlarmState {
  key: string | null
  sounded: readonly number[]
  timeUp: boolean
}

export const NO_ALARM: AlarmState = { key: null, sounded: [], timeUp: false }

/** The unit whose time is watched: the open question's budget, else the section's, else the exam. */
export function watchedUnit(unit: UnitTiming | null, examRemainingMs: number): { key: string; remainingMs: number } {
  if (unit?.question) return { key: `q:${unit.question.key}`, remainingMs: unit.question.remainingMs }
  if (unit && unit.budgetMs > 0)
    return { key: `${unit.mode === 'question' ? 'q' : 's'}:${unit.key}`, remainingMs: unit.remainingMs }
  return { key: 'exam', remainingMs: examRemainingMs }
}

/**
 * One beat of the time warnings. A new unit counts the thresholds it is already past as sounded;
 * otherwise the first fall to 5 min, 2 min and 30 s beeps and the fall to 0 sounds the alarm.
 */
export function alarmStep(
  prev: AlarmState,
  key: string,
  remainingMs: number,
): { state: AlarmState; beep: boolean; alarm: boolean } {
  if (key !== prev.key) {
    const state = { key, sounded: WARN_AT_MS.filter((t) => remainingMs <= t), timeUp: remainingMs <= 0 }
    return { state, beep: false, alarm: false }
  }
  const crossed = WARN_AT_MS.filter((t) => !prev.sounded.includes(t) && remainingMs <= t)
  const alarm = !prev.timeUp && remainingMs <= 0
  if (crossed.length === 0 && !alarm) return { state: prev, beep: false, alarm: false }
  const state = { key, sounded: [...prev.sounded, ...crossed], timeUp: prev.timeUp || alarm }
  return { state, beep: crossed.length > 0 && !alarm, alarm }
}

// ---------------------------------------------------------------------------------------------------
// Expiry

export type ExpiryAction =
  | { type: 'end'; handle: string }
  | { type: 'advance-question'; slug: string; handle: string }
  | { type: 'advance-in-section'; slug: string; handle: string }
  | { type: 'leave-section'; section: string; handle: string }

/** What an expired budget asks of the page; each unit (handle) is acted on once. */
export function expiryAction(
  flags: ExamFlags,
  unit: UnitExpiry | null,
  examExpired: boolean,
  handled: ReadonlySet<string>,
): ExpiryAction | null {
  const fresh = <A extends ExpiryAction>(action: A): A | null => (handled.has(action.handle) ? null : action)
  if (examExpired) return fresh({ type: 'end', handle: 'exam' })
  if (!unit) return null
  if (unit.mode === 'section' && unit.questionKey && unit.questionExpired && !unit.expired)
    return fresh({ type: 'advance-in-section', slug: unit.questionKey, handle: `q:${unit.questionKey}` })
  if (unit.mode === 'question' && unit.expired)
    return fresh({ type: 'advance-question', slug: unit.key, handle: `q:${unit.key}` })
  if (unit.mode === 'section' && flags.oneWay && unit.expired)
    return fresh({ type: 'leave-section', section: unit.key, handle: `s:${unit.key}` })
  return null
}
