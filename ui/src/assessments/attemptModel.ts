// The two documents of the assessment simulator, the template and the attempt, and the pure rules
// that build and read them. The hooks in useOAAttempt and useOATemplates own the store side.

import {
  examMode,
  normalizeMarking,
  toQuestionEntry,
  type MarkingScheme,
  type PerProblemState,
  type QuestionEntry,
} from './oaEngine'

export type { PerProblemState, QuestionEntry } from './oaEngine'

export type SectionNav = 'free' | 'one-way'
export type QuestionNav = 'free' | 'sequential'

/** Timing as the builder saves it, in minutes. */
export type TemplateTiming =
  | { mode: 'overall' }
  | { mode: 'question'; perQuestionMins?: number; questionMins?: Record<string, number> }
  | {
      mode: 'section'
      sectionMins: Record<string, number>
      sectionOrder: string[]
      sectionNav: SectionNav
      questionNav: QuestionNav
      sectionQuestionMins?: Record<string, number>
      questionMins?: Record<string, number>
    }

/** Timing of an attempt: budgets in ms, already scaled by the mode. */
export type AttemptTiming =
  | { mode: 'overall' }
  | { mode: 'question'; questionMs: Record<string, number> }
  | {
      mode: 'section'
      sectionMs: Record<string, number>
      questionMs: Record<string, number>
      sectionOrder: string[]
      sectionNav: SectionNav
      questionNav: QuestionNav
    }

export interface Proctoring {
  camera: boolean
  microphone: boolean
  screen: boolean
  integrity: string
  integrityOverrides?: { vision: { enabled: boolean } }
}

export interface TemplateDoc {
  id: string
  createdAt: number
  title: string
  mode: string
  durationMins: number
  visibility: 'private' | 'public'
  timing: TemplateTiming
  marking: MarkingScheme
  proctoring: Proctoring
  questions: QuestionEntry[]
  deleted?: boolean
}

export interface AntiCheatEntry {
  type: string
  t: number
}

export interface AntiCheat {
  tabSwitches: number
  blurCount: number
  copyCount: number
  pasteCount: number
  cutCount: number
  idleCount: number
  awayMs: number
  idleMs: number
  log: AntiCheatEntry[]
}

export type AttemptStatus = 'in-progress' | 'submitted' | 'expired'

export interface IntegrityAnchor {
  sessionId: string
  headSeq: number
  headHash: string
}

export interface AttemptDoc {
  id: string
  title: string
  mode: string
  durationMs: number
  timing: AttemptTiming
  marking: MarkingScheme
  status: AttemptStatus
  judgingStatus: string | null
  startedAtMs: number | null
  submittedAtMs: number | null
  finishedAtMs: number | null
  questions: QuestionEntry[]
  reserve: QuestionEntry[]
  currentSlug: string | null
  visited: Record<string, true>
  perProblem: Record<string, PerProblemState>
  antiCheat: AntiCheat
  templateId: string | null
  presetKey: string | null
  proctoring: Proctoring | null
  completedSections: string[]
  result: unknown
  createdAtMs: number
  sessionNonce: string
  elapsedGuardMs: number
  forfeitedMs: number
  sectionForfeitedMs: Record<string, number>
  integrityAnchors: IntegrityAnchor[] | null
  deleted?: boolean
}

type PoolQuestionInput = Parameters<typeof toQuestionEntry>[0]

/** What a page hands over to start an attempt. */
export interface LaunchRequest {
  title?: string
  mode?: string
  durationMins?: number
  questions?: PoolQuestionInput[]
  reserve?: PoolQuestionInput[]
  timing?: TemplateTiming
  marking?: unknown
  templateId?: string | null
  presetKey?: string | null
  proctoring?: Proctoring | null
}

/** Minutes each non-coding question gets when its section names no value. */
export const DEFAULT_QUESTION_MINS = 2
const MINUTE = 60_000
const CODING_KINDS = new Set(['judge', 'cf', 'leetcode'])

/** A random UUID where the platform has one, else base-36 time, "-" and eight base-36 characters. */
export function newId(): string {
  const uuid = globalThis.crypto?.randomUUID
  if (typeof uuid === 'function') return uuid.call(globalThis.crypto)
  let suffix = ''
  for (let i = 0; i < 8; i++) suffix += Math.floor(Math.random() * 36).toString(36)
  return `${Date.now().toString(36)}-${suffix}`
}

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null)

function distinctSections(questions: QuestionEntry[]): string[] {
  return [...new Set(questions.map((q) => q.section || 'dsa'))]
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** Budgets in ms for a new attempt, from the template form and the mode's time scale. */
export function buildAttemptTiming(
  timing: TemplateTiming | undefined,
  durationMs: number,
  questions: QuestionEntry[],
  scale: number,
): AttemptTiming {
  if (timing?.mode === 'question') {
    const each = isNumber(timing.perQuestionMins) && timing.perQuestionMins > 0 ? timing.perQuestionMins : null
    const fallback = Math.round(durationMs / Math.max(1, questions.length))
    const questionMs: Record<string, number> = {}
    for (const q of questions) {
      const own = timing.questionMins?.[q.slug]
      if (isNumber(own)) questionMs[q.slug] = Math.round(own * MINUTE * scale)
      else if (each !== null) questionMs[q.slug] = Math.round(each * MINUTE * scale)
      else questionMs[q.slug] = fallback
    }
    return { mode: 'question', questionMs }
  }
  if (timing?.mode === 'section') {
    const sections = distinctSections(questions)
    const sectionMs: Record<string, number> = {}
    for (const s of sections) {
      const mins = timing.sectionMins?.[s]
      sectionMs[s] = isNumber(mins)
        ? Math.round(mins * MINUTE * scale)
        : Math.round(durationMs / Math.max(1, sections.length))
    }
    const questionMs: Record<string, number> = {}
    for (const q of questions) {
      const own = timing.questionMins?.[q.slug]
      const perSection = timing.sectionQuestionMins?.[q.section || 'dsa']
      let mins: number
      if (isNumber(own)) mins = own
      else if (isNumber(perSection)) mins = perSection
      else mins = CODING_KINDS.has(q.kind) ? 0 : DEFAULT_QUESTION_MINS
      if (mins > 0) questionMs[q.slug] = Math.round(mins * MINUTE * scale)
    }
    return {
      mode: 'section',
      sectionMs,
      questionMs,
      sectionOrder: timing.sectionOrder?.length ? [...timing.sectionOrder] : sections,
      sectionNav: timing.sectionNav ?? 'free',
      questionNav: timing.questionNav ?? 'free',
    }
  }
  return { mode: 'overall' }
}

export function emptyAntiCheat(): AntiCheat {
  return {
    tabSwitches: 0,
    blurCount: 0,
    copyCount: 0,
    pasteCount: 0,
    cutCount: 0,
    idleCount: 0,
    awayMs: 0,
    idleMs: 0,
    log: [],
  }
}

/** A new in-progress attempt from a launch request. */
export function buildAttempt(request: LaunchRequest, id: string, nonce: string, now: number): AttemptDoc {
  const mode = examMode(request.mode)
  const minutes = isNumber(request.durationMins) ? request.durationMins : 60
  const durationMs = Math.round(minutes * MINUTE * mode.timeScale)
  const questions = (request.questions ?? []).map(toQuestionEntry)
  const reserve = (request.reserve ?? []).map(toQuestionEntry)
  const first = questions[0]?.slug ?? null
  return {
    id,
    title: text(request.title) ?? 'Untitled OA',
    mode: mode.key,
    durationMs,
    timing: buildAttemptTiming(request.timing, durationMs, questions, mode.timeScale),
    marking: normalizeMarking(request.marking as Partial<MarkingScheme> | undefined),
    status: 'in-progress',
    judgingStatus: null,
    startedAtMs: null,
    submittedAtMs: null,
    finishedAtMs: null,
    questions,
    reserve,
    currentSlug: first,
    visited: first === null ? {} : { [first]: true },
    perProblem: {},
    antiCheat: emptyAntiCheat(),
    templateId: request.templateId ?? null,
    presetKey: request.presetKey ?? null,
    proctoring: request.proctoring ?? null,
    completedSections: [],
    result: null,
    createdAtMs: now,
    sessionNonce: nonce,
    elapsedGuardMs: 0,
    forfeitedMs: 0,
    sectionForfeitedMs: {},
    integrityAnchors: null,
  }
}

/** Remaining exam time: the whole duration before the start. */
export function remainingOf(
  doc: Pick<AttemptDoc, 'durationMs' | 'startedAtMs' | 'forfeitedMs'>,
  elapsedMs: number,
): number {
  if (doc.startedAtMs === null || doc.startedAtMs === undefined) return doc.durationMs
  return Math.max(0, doc.durationMs - elapsedMs - (doc.forfeitedMs ?? 0))
}

export function draftKey(attemptId: string, slug: string, lang: string): string {
  return `quarn:oa:${attemptId}:${slug}:${lang}`
}

export function integrityKey(attemptId: string): string {
  return `quarn:oa:integrity:${attemptId}`
}

/** Removes the attempt's code drafts and the integrity monitor's state from browser storage. */
export function removeLocalKeys(attemptId: string): void {
  try {
    const storage = window.localStorage
    const prefix = `quarn:oa:${attemptId}:`
    const doomed: string[] = []
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i)
      if (key !== null && key.startsWith(prefix)) doomed.push(key)
    }
    doomed.push(integrityKey(attemptId))
    for (const key of doomed) storage.removeItem(key)
  } catch {
    // storage unavailable: nothing was kept there either
  }
}

const ANTI_CHEAT_COUNTERS: Record<string, keyof AntiCheat> = {
  tab_switch: 'tabSwitches',
  blur: 'blurCount',
  copy: 'copyCount',
  paste: 'pasteCount',
  paste_external: 'pasteCount',
  cut: 'cutCount',
  idle: 'idleCount',
}

export const ANTI_CHEAT_LOG_SIZE = 80

export interface AntiCheatEvent {
  type: string
  t: number
  awayMs?: number
  idleMs?: number
}

/** The counters after one integrity event (the log is kept by the caller). */
export function countAntiCheat(counters: AntiCheat, event: AntiCheatEvent): AntiCheat {
  const next = { ...counters }
  const counter = ANTI_CHEAT_COUNTERS[event.type]
  if (counter) (next[counter] as number) = ((next[counter] as number) ?? 0) + 1
  if ((event.type === 'tab_return' || event.type === 'focus') && isNumber(event.awayMs))
    next.awayMs = (next.awayMs ?? 0) + event.awayMs
  if (event.type === 'idle' && isNumber(event.idleMs)) next.idleMs = (next.idleMs ?? 0) + event.idleMs
  return next
}
