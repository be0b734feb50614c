// The two documents of the assessment simulator, the template and the attempt, and the pure rules
// that build, read and change them. The hooks in useOAAttempt and useOATemplates own the store side.

import {
  examMode,
  normalizeMarking,
  scoreAttempt,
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

// ---- the live attempt: readings -------------------------------------------------------------------

/** The question whose time is running and since when; kept beside the document, credited into it. */
export interface SpentTracker {
  slug: string
  since: number
}

export interface ClockReading {
  now: number
  elapsedMs: number
  remainingMs: number
  expired: boolean
}

export interface UnitTiming {
  mode: 'question' | 'section'
  key: string
  budgetMs: number
  spentMs: number
  remainingMs: number
  expired: boolean
  /** In section mode, the open question's own budget when it has one. */
  question?: { key: string; budgetMs: number; spentMs: number; remainingMs: number; expired: boolean }
}

export interface UnitExpiry {
  mode: 'question' | 'section'
  key: string
  expired: boolean
  questionKey: string | null
  questionExpired: boolean
}

export const sectionOf = (q: QuestionEntry | undefined): string => q?.section || 'dsa'

/**
 * The exam clock. `counterMs` is the time the page has counted beat by beat, which setting the
 * system clock back does not undo; the elapsed time is the larger of it and the wall-clock span.
 */
export function clockReading(doc: AttemptDoc | null, now: number, counterMs: number): ClockReading {
  if (!doc) return { now, elapsedMs: 0, remainingMs: 0, expired: false }
  const started = doc.startedAtMs !== null
  const elapsedMs = started ? Math.max(now - (doc.startedAtMs as number), counterMs) : 0
  const left = doc.durationMs - elapsedMs - (doc.forfeitedMs ?? 0)
  return { now, elapsedMs, remainingMs: remainingOf(doc, elapsedMs), expired: started && left <= 0 }
}

/** Time spent on a question: what the document holds and, for the open one, the running span. */
export function timeSpentMs(doc: AttemptDoc | null, slug: string, now: number, tracker: SpentTracker | null): number {
  const stored = doc?.perProblem?.[slug]?.timeSpentMs ?? 0
  return stored + (tracker && tracker.slug === slug ? Math.max(0, now - tracker.since) : 0)
}

/** The budget of the open question or its section, and how much of it is spent; null in overall timing. */
export function unitTiming(doc: AttemptDoc | null, now: number, tracker: SpentTracker | null): UnitTiming | null {
  if (!doc || !doc.timing || doc.timing.mode === 'overall' || !doc.currentSlug) return null
  const slug = doc.currentSlug
  const timing = doc.timing
  const spentOn = (s: string) => timeSpentMs(doc, s, now, tracker)
  if (timing.mode === 'question') {
    const budgetMs = timing.questionMs[slug] ?? 0
    const spentMs = spentOn(slug)
    return {
      mode: 'question',
      key: slug,
      budgetMs,
      spentMs,
      remainingMs: Math.max(0, budgetMs - spentMs),
      expired: budgetMs > 0 && spentMs >= budgetMs,
    }
  }
  const section = sectionOf(doc.questions.find((q) => q.slug === slug))
  const budgetMs = timing.sectionMs[section] ?? 0
  let spentMs = doc.sectionForfeitedMs?.[section] ?? 0
  for (const q of doc.questions) if (sectionOf(q) === section) spentMs += spentOn(q.slug)
  const unit: UnitTiming = {
    mode: 'section',
    key: section,
    budgetMs,
    spentMs,
    remainingMs: Math.max(0, budgetMs - spentMs),
    expired: budgetMs > 0 && spentMs >= budgetMs,
  }
  const questionBudget = timing.questionMs?.[slug] ?? 0
  if (questionBudget > 0) {
    const spent = spentOn(slug)
    unit.question = {
      key: slug,
      budgetMs: questionBudget,
      spentMs: spent,
      remainingMs: Math.max(0, questionBudget - spent),
      expired: spent >= questionBudget,
    }
  }
  return unit
}

export function unitExpiryOf(unit: UnitTiming | null): UnitExpiry | null {
  if (!unit) return null
  return {
    mode: unit.mode,
    key: unit.key,
    expired: unit.expired,
    questionKey: unit.question?.key ?? null,
    questionExpired: unit.question?.expired ?? false,
  }
}

/** The questions that can no longer be opened: submitted ones, and those of finished one-way sections. */
export function lockedSlugsOf(doc: AttemptDoc | null): Set<string> {
  const locked = new Set<string>()
  if (!doc || !doc.timing || doc.timing.mode === 'overall') return locked
  for (const [slug, state] of Object.entries(doc.perProblem ?? {})) if (state.submitted) locked.add(slug)
  if (doc.timing.mode === 'section' && doc.timing.sectionNav === 'one-way') {
    const done = new Set(doc.completedSections ?? [])
    for (const q of doc.questions) if (done.has(sectionOf(q))) locked.add(q.slug)
  }
  return locked
}

// ---- the live attempt: transitions ----------------------------------------------------------------
//
// Each answers the next document, or the same one when nothing changes; only an attempt in progress
// changes, so a sealed one stays as it was sealed whatever the page still sends.

type Change<A extends unknown[]> = (doc: AttemptDoc, now: number, ...args: A) => AttemptDoc

const whileInProgress =
  <A extends unknown[]>(change: Change<A>): Change<A> =>
  (doc, now, ...args) =>
    doc.status === 'in-progress' ? change(doc, now, ...args) : doc

function patchProblem(doc: AttemptDoc, slug: string, change: (state: PerProblemState) => PerProblemState) {
  const state = doc.perProblem?.[slug] ?? {}
  const next = change(state)
  return next === state ? doc : { ...doc, perProblem: { ...doc.perProblem, [slug]: next } }
}

/** Adds the running span of `tracker`'s question to its time spent. */
function creditTime(doc: AttemptDoc, now: number, tracker: SpentTracker | null): AttemptDoc {
  if (!tracker) return doc
  const span = now - tracker.since
  if (span <= 0) return doc
  return patchProblem(doc, tracker.slug, (s) => ({ ...s, timeSpentMs: (s.timeSpentMs ?? 0) + span }))
}

/** This page instance becomes the attempt's one writer. */
export const claimAttempt = whileInProgress((doc, _now, nonce: string) =>
  doc.sessionNonce === nonce ? doc : { ...doc, sessionNonce: nonce },
)

export const startExam = whileInProgress((doc, now) => (doc.startedAtMs !== null ? doc : { ...doc, startedAtMs: now }))

/** Opens a question, crediting the time of the one left. */
export const openQuestion = whileInProgress((doc, now, slug: string, tracker: SpentTracker | null) => {
  const credited = creditTime(doc, now, tracker)
  return { ...credited, currentSlug: slug, visited: { ...credited.visited, [slug]: true } }
})

export const putCode = whileInProgress((doc, _now, slug: string, lang: string, source: string) =>
  patchProblem(doc, slug, (s) => ({ ...s, code: { ...s.code, [lang]: source } })),
)

export const setLanguage = whileInProgress((doc, _now, slug: string, language: string) =>
  patchProblem(doc, slug, (s) => ({ ...s, language })),
)

export const recordRun = whileInProgress((doc, _now, slug: string) =>
  patchProblem(doc, slug, (s) => ({ ...s, runCount: (s.runCount ?? 0) + 1 })),
)

export const recordSubmit = whileInProgress((doc, _now, slug: string, submissionId: string) =>
  patchProblem(doc, slug, (s) => ({
    ...s,
    submitCount: (s.submitCount ?? 0) + 1,
    lastSubmissionId: submissionId,
    answered: true,
  })),
)

export const markAnswered = whileInProgress((doc, _now, slug: string) =>
  patchProblem(doc, slug, (s) => (s.answered === true ? s : { ...s, answered: true })),
)

/** The first submission of a question stands: a second one keeps its time. */
export const markSubmitted = whileInProgress((doc, now, slug: string) =>
  patchProblem(doc, slug, (s) => (s.submitted ? s : { ...s, submitted: true, submittedAtMs: now })),
)

export const completeSection = whileInProgress((doc, _now, section: string) =>
  doc.completedSections?.includes(section)
    ? doc
    : { ...doc, completedSections: [...(doc.completedSections ?? []), section] },
)

/** Gives up the unused part of a question's budget; the exam (and in section timing, its section) loses it. */
export const forfeitQuestion = whileInProgress((doc, now, slug: string, tracker: SpentTracker | null) => {
  if (!doc.timing || doc.timing.mode === 'overall') return doc
  const budget = doc.timing.questionMs?.[slug] ?? 0
  const unused = budget - timeSpentMs(doc, slug, now, tracker)
  if (budget <= 0 || unused <= 0) return doc
  const section = sectionOf(doc.questions.find((q) => q.slug === slug))
  return {
    ...doc,
    forfeitedMs: (doc.forfeitedMs ?? 0) + unused,
    sectionForfeitedMs:
      doc.timing.mode === 'section'
        ? { ...doc.sectionForfeitedMs, [section]: (doc.sectionForfeitedMs?.[section] ?? 0) + unused }
        : doc.sectionForfeitedMs,
  }
})

/** Gives up what is left of a section's budget after its questions' time and earlier forfeits. */
export const forfeitSection = whileInProgress((doc, now, section: string, tracker: SpentTracker | null) => {
  if (doc.timing?.mode !== 'section') return doc
  const budget = doc.timing.sectionMs[section] ?? 0
  let spent = 0
  for (const q of doc.questions) if (sectionOf(q) === section) spent += timeSpentMs(doc, q.slug, now, tracker)
  const already = doc.sectionForfeitedMs?.[section] ?? 0
  const unused = budget - spent - already
  if (unused <= 0) return doc
  return {
    ...doc,
    forfeitedMs: (doc.forfeitedMs ?? 0) + unused,
    sectionForfeitedMs: { ...doc.sectionForfeitedMs, [section]: already + unused },
  }
})

export interface ResultInput {
  verdict?: string | null
  passed?: number
  total?: number
  timeMs?: number
  aiScore?: number
  aiMethod?: string
  aiFeedback?: string
  aiMatched?: unknown
  aiMissed?: unknown
  selfStatus?: string
}

/** Keeps the best run of a question, its first acceptance and its wrong answers, and the graders' notes. */
export const recordResult = whileInProgress((doc, now, slug: string, result: ResultInput) =>
  patchProblem(doc, slug, (s) => {
    const next: PerProblemState = {
      ...s,
      bestPassed: Math.max(s.bestPassed ?? 0, result.passed ?? 0),
      bestTotal: Math.max(s.bestTotal ?? 0, result.total ?? 0),
    }
    if (result.verdict === 'Accepted') {
      next.solved = true
      if (s.firstAcAtMs === undefined) next.firstAcAtMs = result.timeMs ?? now
    } else if (result.verdict) {
      next.wrongCount = (s.wrongCount ?? 0) + 1
    }
    if (result.aiScore !== undefined) next.aiScore = result.aiScore
    if (result.aiMethod !== undefined) next.aiMethod = result.aiMethod
    if (result.aiFeedback !== undefined) next.aiFeedback = result.aiFeedback
    if (result.aiMatched !== undefined) next.aiMatched = result.aiMatched
    if (result.aiMissed !== undefined) next.aiMissed = result.aiMissed
    if (result.selfStatus !== undefined) next.selfStatus = result.selfStatus
    return next
  }),
)

/** Counts an integrity event; its log entry waits for the next checkpoint. */
export const countIntegrityEvent = whileInProgress((doc, _now, event: AntiCheatEvent) => ({
  ...doc,
  antiCheat: { ...countAntiCheat(doc.antiCheat, event), log: doc.antiCheat?.log ?? [] },
}))

export interface Checkpoint {
  /** The time the page has counted since the start. */
  counterMs: number
  tracker: SpentTracker | null
  /** The integrity log as the page keeps it (the newest entries are kept). */
  log: readonly AntiCheatEntry[]
}

/** What a periodic save takes into the document: the elapsed-time guard, the running span and the log. */
export const checkpoint = whileInProgress((doc, now, { counterMs, tracker, log }: Checkpoint) => {
  let next = counterMs > (doc.elapsedGuardMs ?? 0) ? { ...doc, elapsedGuardMs: counterMs } : doc
  next = creditTime(next, now, tracker)
  const kept = log.slice(-ANTI_CHEAT_LOG_SIZE)
  if (JSON.stringify(kept) !== JSON.stringify(next.antiCheat?.log ?? []))
    next = { ...next, antiCheat: { ...next.antiCheat, log: kept } }
  return next
})

/** Ends the attempt and scores it. */
export const sealAttempt = whileInProgress(
  (doc, now, reason: 'submitted' | 'expired', integrityAnchors?: IntegrityAnchor[]): AttemptDoc => ({
    ...doc,
    status: reason === 'expired' ? 'expired' : 'submitted',
    submittedAtMs: now,
    finishedAtMs: now,
    judgingStatus: 'complete',
    result: scoreAttempt({
      questions: doc.questions,
      perProblem: doc.perProblem,
      submissions: [],
      startedAtMs: doc.startedAtMs,
      marking: doc.marking,
    }),
    ...(integrityAnchors ? { integrityAnchors } : {}),
  }),
)
