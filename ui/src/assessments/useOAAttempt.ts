// The attempt store of the assessment pages: creating, listing and deleting attempts, and the live
// attempt of the exam page with its write-back, its single-writer guard, the exam clock, time spent
// per question, budgets, forfeits, code drafts, results, integrity counters and the seal.
//
// One page instance writes an attempt at a time. Opening an attempt stamps the instance's nonce into
// it; every later save first re-reads the stored copy (at most every 5 s) and, once another instance
// has stamped it, this one stops writing for good rather than overwrite the newer answers.

import { useCallback, useEffect, useRef, useState } from 'react'
import { now as clockNow } from '@/core/clock'
import { dbGetOaAttempt, dbListOaAttempts, dbSaveOaAttempt } from '@/core/lib/db'
import { readLocal, writeLocal } from '@/core/storage'
import {
  ANTI_CHEAT_LOG_SIZE,
  buildAttempt,
  countAntiCheat,
  draftKey,
  newId,
  remainingOf,
  removeLocalKeys,
  type AntiCheatEntry,
  type AntiCheatEvent,
  type AttemptDoc,
  type AttemptTiming,
  type IntegrityAnchor,
  type LaunchRequest,
  type PerProblemState,
  type QuestionEntry,
} from './attemptModel'
import { subscribeClock } from './oaClock'
import { scoreAttempt } from './oaEngine'

export { pulseClock, subscribeClock } from './oaClock'
export { DEFAULT_QUESTION_MINS } from './attemptModel'
export type * from './attemptModel'

const DEBOUNCE_MS = 800
const FLUSH_EVERY_MS = 10_000
const DRAFT_MIRROR_MS = 400
const RECHECK_MS = 5_000
const CLOCK_GAP_MS = 30_000
const SEAL_TRIES = 3
const SEAL_BACKOFF_MS = 250

export const TAKEN_OVER_MESSAGE = 'This attempt is open in another window — finish it there.'

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/** Up to three tries, waiting 250 ms × the try number after each failure; the last error is raised. */
async function withRetries<T>(run: () => Promise<T>): Promise<T> {
  let failure: unknown
  for (let n = 1; n <= SEAL_TRIES; n++) {
    try {
      return await run()
    } catch (e) {
      failure = e
      if (n < SEAL_TRIES) await sleep(SEAL_BACKOFF_MS * n)
    }
  }
  throw failure
}

const isFinished = (doc: { status?: unknown } | null) => doc?.status === 'submitted' || doc?.status === 'expired'

// ---------------------------------------------------------------------------------------------------
// Actions and list

export function useAttemptActions() {
  const createAttempt = useCallback(async (request: LaunchRequest): Promise<string> => {
    const id = newId()
    const doc = buildAttempt(request, id, newId(), clockNow())
    await dbSaveOaAttempt(id, doc)
    return id
  }, [])

  const deleteAttempt = useCallback(async (id: string): Promise<void> => {
    const stored = (await dbGetOaAttempt(id)) as Record<string, unknown> | null
    const doc = stored && typeof stored === 'object' ? { ...stored, id, deleted: true } : { id, deleted: true }
    await dbSaveOaAttempt(id, doc)
    removeLocalKeys(id)
  }, [])

  return { createAttempt, deleteAttempt }
}

export type ListedAttempt = Partial<AttemptDoc> & { id: string }

function newestFirst(a: ListedAttempt, b: ListedAttempt): number {
  const time = (x: ListedAttempt) => x.createdAtMs ?? x.startedAtMs ?? 0
  return time(b) - time(a)
}

export function useAttemptsList() {
  const [attempts, setAttempts] = useState<ListedAttempt[]>([])
  const [loading, setLoading] = useState(true)
  const generation = useRef(0)

  const load = useCallback(() => {
    const mine = ++generation.current
    dbListOaAttempts()
      .then((rows) => {
        if (mine !== generation.current) return
        const docs = rows
          .map((row) => ({ ...(row.payload as Partial<AttemptDoc>), id: row.id }))
          .filter((doc) => doc.deleted !== true)
        docs.sort(newestFirst)
        setAttempts(docs)
      })
      .catch((e: unknown) => console.error('[useAttemptsList] load failed:', e))
      .finally(() => {
        if (mine === generation.current) setLoading(false)
      })
  }, [])

  const reload = useCallback(() => {
    setLoading(true)
    load()
  }, [load])

  useEffect(load, [load])

  return {
    attempts,
    inProgress: attempts.filter((a) => a.status === 'in-progress'),
    finished: attempts.filter((a) => a.status !== 'in-progress'),
    loading,
    reload,
  }
}

// ---------------------------------------------------------------------------------------------------
// The live attempt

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

export interface ClockReading {
  now: number
  elapsedMs: number
  remainingMs: number
  expired: boolean
}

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

const EMPTY_LOCKED: ReadonlySet<string> = new Set()

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>) {
  if (a.size !== b.size) return false
  for (const x of a) if (!b.has(x)) return false
  return true
}

function sectionOf(q: QuestionEntry | undefined): string {
  return q?.section || 'dsa'
}

function lockedOf(doc: AttemptDoc | null): Set<string> {
  const locked = new Set<string>()
  if (!doc || doc.timing?.mode === 'overall' || !doc.timing) return locked
  for (const [slug, state] of Object.entries(doc.perProblem ?? {})) if (state.submitted) locked.add(slug)
  if (doc.timing.mode === 'section' && doc.timing.sectionNav === 'one-way') {
    const done = new Set(doc.completedSections ?? [])
    for (const q of doc.questions) if (done.has(sectionOf(q))) locked.add(q.slug)
  }
  return locked
}

function sameExpiry(a: UnitExpiry | null, b: UnitExpiry | null) {
  if (a === null || b === null) return a === b
  return (
    a.mode === b.mode &&
    a.key === b.key &&
    a.expired === b.expired &&
    a.questionKey === b.questionKey &&
    a.questionExpired === b.questionExpired
  )
}

export function useAttempt(attemptId: string | undefined) {
  // one nonce per page instance
  const [nonce] = useState(newId)
  const [attempt, setAttempt] = useState<AttemptDoc | null>(null)
  const [loadedId, setLoadedId] = useState<string | null>(null)
  const [clockGapMs, setClockGapMs] = useState(0)
  const [remainingMs, setRemainingMs] = useState(0)
  const [expired, setExpired] = useState(false)
  const [unitExpiry, setUnitExpiry] = useState<UnitExpiry | null>(null)
  const [lockedSlugs, setLockedSlugs] = useState<ReadonlySet<string>>(EMPTY_LOCKED)

  const docRef = useRef<AttemptDoc | null>(null)
  const suspendedRef = useRef(false)
  const lastCheckRef = useRef(Number.NEGATIVE_INFINITY)
  const saveTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null)
  const draftsRef = useRef(new Map<string, string>())
  const draftTimerRef = useRef<ReturnType<typeof setTimeout> | null>(null)
  const counterRef = useRef(0)
  const lastBeatRef = useRef<number | null>(null)
  const trackerRef = useRef<{ slug: string; since: number } | null>(null)
  const logRef = useRef<AntiCheatEntry[]>([])
  const unitExpiryRef = useRef<UnitExpiry | null>(null)
  const expiredRef = useRef(false)
  const lockedRef = useRef<ReadonlySet<string>>(EMPTY_LOCKED)

  // ---- reading the clock -------------------------------------------------------------------------

  const elapsedAt = useCallback((now: number) => {
    const doc = docRef.current
    if (!doc || doc.startedAtMs === null) return 0
    return Math.max(now - doc.startedAtMs, counterRef.current)
  }, [])

  const readClock = useCallback(
    (now: number = clockNow()): ClockReading => {
      const doc = docRef.current
      const elapsedMs = elapsedAt(now)
      if (!doc) return { now, elapsedMs, remainingMs: 0, expired: false }
      const started = doc.startedAtMs !== null
      const left = doc.durationMs - elapsedMs - (doc.forfeitedMs ?? 0)
      return { now, elapsedMs, remainingMs: remainingOf(doc, elapsedMs), expired: started && left <= 0 }
    },
    [elapsedAt],
  )

  const readTimeSpentMs = useCallback((slug: string, now: number = clockNow()) => {
    const stored = docRef.current?.perProblem?.[slug]?.timeSpentMs ?? 0
    const tracker = trackerRef.current
    return stored + (tracker && tracker.slug === slug ? Math.max(0, now - tracker.since) : 0)
  }, [])

  const readUnitTiming = useCallback(
    (now: number = clockNow()): UnitTiming | null => {
      const doc = docRef.current
      if (!doc || !doc.timing || doc.timing.mode === 'overall' || !doc.currentSlug) return null
      const slug = doc.currentSlug
      const timing = doc.timing
      if (timing.mode === 'question') {
        const budgetMs = timing.questionMs[slug] ?? 0
        const spentMs = readTimeSpentMs(slug, now)
        return {
          mode: 'question',
          key: slug,
          budgetMs,
          spentMs,
          remainingMs: Math.max(0, budgetMs - spentMs),
          expired: budgetMs > 0 && spentMs >= budgetMs,
        }
      }
      const question = doc.questions.find((q) => q.slug === slug)
      const section = sectionOf(question)
      const budgetMs = timing.sectionMs[section] ?? 0
      let spentMs = doc.sectionForfeitedMs?.[section] ?? 0
      for (const q of doc.questions) if (sectionOf(q) === section) spentMs += readTimeSpentMs(q.slug, now)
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
        const spent = readTimeSpentMs(slug, now)
        unit.question = {
          key: slug,
          budgetMs: questionBudget,
          spentMs: spent,
          remainingMs: Math.max(0, questionBudget - spent),
          expired: spent >= questionBudget,
        }
      }
      return unit
    },
    [readTimeSpentMs],
  )

  // Recomputes what the page shows of the clock; expiry and unit expiry are published only on change.
  const refreshClock = useCallback(
    (now: number = clockNow()) => {
      const clock = readClock(now)
      setRemainingMs(clock.remainingMs)
      if (clock.expired !== expiredRef.current) {
        expiredRef.current = clock.expired
        setExpired(clock.expired)
      }
      const unit = readUnitTiming(now)
      const next: UnitExpiry | null = unit
        ? {
            mode: unit.mode,
            key: unit.key,
            expired: unit.expired,
            questionKey: unit.question?.key ?? null,
            questionExpired: unit.question?.expired ?? false,
          }
        : null
      if (!sameExpiry(next, unitExpiryRef.current)) {
        unitExpiryRef.current = next
        setUnitExpiry(next)
      }
    },
    [readClock, readUnitTiming],
  )

  const publish = useCallback(
    (doc: AttemptDoc | null) => {
      docRef.current = doc
      setAttempt(doc)
      const locked = lockedOf(doc)
      if (!sameSet(locked, lockedRef.current)) {
        lockedRef.current = locked
        setLockedSlugs(locked)
      }
      refreshClock()
    },
    [refreshClock],
  )

  // ---- saving ------------------------------------------------------------------------------------

  /** Saves unless another instance has taken the attempt over; answers whether it saved. */
  const guardedSave = useCallback(
    async (doc: AttemptDoc): Promise<boolean> => {
      if (suspendedRef.current) return false
      const now = clockNow()
      if (now - lastCheckRef.current >= RECHECK_MS) {
        lastCheckRef.current = now
        const stored = (await dbGetOaAttempt(doc.id)) as Partial<AttemptDoc> | null
        if (stored && stored.sessionNonce !== nonce) {
          suspendedRef.current = true
          console.warn(
            '[useAttempt] this attempt is open in another window/session — suspending writes from this one to avoid clobbering it.',
          )
          return false
        }
      }
      if (suspendedRef.current) return false
      await dbSaveOaAttempt(doc.id, doc)
      return true
    },
    [nonce],
  )

  const cancelPendingSave = () => {
    if (saveTimerRef.current !== null) clearTimeout(saveTimerRef.current)
    saveTimerRef.current = null
  }

  const scheduleSave = useCallback(() => {
    cancelPendingSave()
    saveTimerRef.current = setTimeout(() => {
      saveTimerRef.current = null
      const doc = docRef.current
      if (!doc || doc.status !== 'in-progress') return
      guardedSave(doc).catch((e: unknown) => console.error('[useAttempt] persist failed:', e))
    }, DEBOUNCE_MS)
  }, [guardedSave])

  /** Applies a change while the attempt is in progress, publishes it and schedules a save. */
  const mutate = useCallback(
    (change: (doc: AttemptDoc) => AttemptDoc) => {
      const doc = docRef.current
      if (!doc || doc.status !== 'in-progress') return
      publish(change(doc))
      scheduleSave()
    },
    [publish, scheduleSave],
  )

  const patchProblem = useCallback(
    (slug: string, change: (state: PerProblemState) => PerProblemState) =>
      mutate((doc) => ({
        ...doc,
        perProblem: { ...doc.perProblem, [slug]: change(doc.perProblem?.[slug] ?? {}) },
      })),
    [mutate],
  )

  // ---- drafts ------------------------------------------------------------------------------------

  const writeDrafts = useCallback(() => {
    if (draftTimerRef.current !== null) clearTimeout(draftTimerRef.current)
    draftTimerRef.current = null
    for (const [key, source] of draftsRef.current) writeLocal(key, source)
    draftsRef.current.clear()
  }, [])

  // ---- flush -------------------------------------------------------------------------------------

  const flushNow = useCallback(async (): Promise<void> => {
    writeDrafts()
    const doc = docRef.current
    if (!doc || doc.status !== 'in-progress') return
    let next = doc
    let changed = false
    if (counterRef.current > (doc.elapsedGuardMs ?? 0)) {
      next = { ...next, elapsedGuardMs: counterRef.current }
      changed = true
    }
    const tracker = trackerRef.current
    if (tracker) {
      const now = clockNow()
      const span = now - tracker.since
      trackerRef.current = { slug: tracker.slug, since: now }
      if (span > 0) {
        const state = next.perProblem?.[tracker.slug] ?? {}
        next = {
          ...next,
          perProblem: {
            ...next.perProblem,
            [tracker.slug]: { ...state, timeSpentMs: (state.timeSpentMs ?? 0) + span },
          },
        }
        changed = true
      }
    }
    const log = logRef.current.slice(-ANTI_CHEAT_LOG_SIZE)
    if (JSON.stringify(log) !== JSON.stringify(next.antiCheat?.log ?? [])) {
      next = { ...next, antiCheat: { ...next.antiCheat, log } }
      changed = true
    }
    if (!changed) return
    cancelPendingSave()
    publish(next)
    try {
      await guardedSave(next)
    } catch (e) {
      console.error('[useAttempt] flush failed:', e)
    }
  }, [guardedSave, publish, writeDrafts])

  // ---- opening: load and claim -------------------------------------------------------------------

  useEffect(() => {
    if (!attemptId) return
    let current = true
    void (async () => {
      let doc: AttemptDoc | null = null
      try {
        doc = (await dbGetOaAttempt(attemptId)) as AttemptDoc | null
      } catch (e) {
        console.error('[useAttempt] load failed:', e)
      }
      if (!current) return
      if (doc && doc.deleted) doc = null
      if (doc && doc.status === 'in-progress') {
        doc = { ...doc, sessionNonce: nonce }
        counterRef.current = Math.max(
          doc.elapsedGuardMs ?? 0,
          doc.startedAtMs !== null ? clockNow() - doc.startedAtMs : 0,
        )
        logRef.current = [...(doc.antiCheat?.log ?? [])]
        if (doc.startedAtMs !== null && doc.currentSlug)
          trackerRef.current = { slug: doc.currentSlug, since: clockNow() }
        try {
          await dbSaveOaAttempt(doc.id, doc)
        } catch (e) {
          console.error('[useAttempt] session claim failed:', e)
        }
        if (!current) return
      }
      publish(doc)
      setLoadedId(attemptId)
    })()
    return () => {
      current = false
    }
  }, [attemptId, nonce, publish])

  const loading = attemptId !== undefined && loadedId !== attemptId
  const live = attempt?.status === 'in-progress'
  const started = attempt?.startedAtMs !== null && attempt?.startedAtMs !== undefined

  // ---- the exam clock ----------------------------------------------------------------------------

  useEffect(() => {
    if (!live || !started) return
    const doc = docRef.current
    if (!doc || doc.startedAtMs === null) return
    counterRef.current = Math.max(counterRef.current, doc.elapsedGuardMs ?? 0, clockNow() - doc.startedAtMs)
    lastBeatRef.current = clockNow()
    const unsubscribe = subscribeClock((now) => {
      const startedAt = docRef.current?.startedAtMs
      if (startedAt === null || startedAt === undefined) return
      const previous = lastBeatRef.current ?? now
      const interval = now - previous
      lastBeatRef.current = now
      if (interval > CLOCK_GAP_MS && Math.abs(now - startedAt - counterRef.current) > CLOCK_GAP_MS) {
        setClockGapMs((gap) => gap + interval)
      }
      counterRef.current += Math.max(0, interval)
      refreshClock(now)
    })
    return () => {
      unsubscribe()
      lastBeatRef.current = null
    }
  }, [live, started, refreshClock])

  // ---- periodic and event-driven flushes ---------------------------------------------------------

  useEffect(() => {
    if (!live) return
    const flush = () => void flushNow()
    const every = setInterval(flush, FLUSH_EVERY_MS)
    document.addEventListener('visibilitychange', flush)
    window.addEventListener('pagehide', flush)
    return () => {
      clearInterval(every)
      document.removeEventListener('visibilitychange', flush)
      window.removeEventListener('pagehide', flush)
      flush()
    }
  }, [live, flushNow])

  useEffect(
    () => () => {
      cancelPendingSave()
      if (draftTimerRef.current !== null) clearTimeout(draftTimerRef.current)
    },
    [],
  )

  // ---- mutators ----------------------------------------------------------------------------------

  const startExam = useCallback(() => {
    const doc = docRef.current
    if (!doc || doc.status !== 'in-progress' || doc.startedAtMs !== null) return
    const now = clockNow()
    counterRef.current = 0
    if (doc.currentSlug) trackerRef.current = { slug: doc.currentSlug, since: now }
    mutate((d) => ({ ...d, startedAtMs: now }))
  }, [mutate])

  const setCurrentSlug = useCallback(
    (slug: string) => {
      const now = clockNow()
      mutate((doc) => {
        let perProblem = doc.perProblem ?? {}
        const tracker = trackerRef.current
        if (tracker) {
          const span = now - tracker.since
          if (span > 0) {
            const state = perProblem[tracker.slug] ?? {}
            perProblem = { ...perProblem, [tracker.slug]: { ...state, timeSpentMs: (state.timeSpentMs ?? 0) + span } }
          }
          trackerRef.current = { slug, since: now }
        }
        return { ...doc, perProblem, currentSlug: slug, visited: { ...doc.visited, [slug]: true } }
      })
    },
    [mutate],
  )

  const getCode = useCallback(
    (slug: string, lang: string): string | null => {
      const own = docRef.current?.perProblem?.[slug]?.code?.[lang]
      if (typeof own === 'string') return own
      return attemptId ? readLocal(draftKey(attemptId, slug, lang)) : null
    },
    [attemptId],
  )

  const saveCode = useCallback(
    (slug: string, lang: string, source: string) => {
      const doc = docRef.current
      if (!doc || doc.status !== 'in-progress') return
      const state = doc.perProblem?.[slug] ?? {}
      // written into the document without a re-render: the editor already shows the text
      docRef.current = {
        ...doc,
        perProblem: { ...doc.perProblem, [slug]: { ...state, code: { ...state.code, [lang]: source } } },
      }
      draftsRef.current.set(draftKey(doc.id, slug, lang), source)
      if (draftTimerRef.current === null) draftTimerRef.current = setTimeout(writeDrafts, DRAFT_MIRROR_MS)
      scheduleSave()
    },
    [scheduleSave, writeDrafts],
  )

  const setLanguage = useCallback(
    (slug: string, language: string) => patchProblem(slug, (s) => ({ ...s, language })),
    [patchProblem],
  )
  const recordRun = useCallback(
    (slug: string) => patchProblem(slug, (s) => ({ ...s, runCount: (s.runCount ?? 0) + 1 })),
    [patchProblem],
  )
  const recordSubmit = useCallback(
    (slug: string, submissionId: string) =>
      patchProblem(slug, (s) => ({
        ...s,
        submitCount: (s.submitCount ?? 0) + 1,
        lastSubmissionId: submissionId,
        answered: true,
      })),
    [patchProblem],
  )
  const markAnswered = useCallback(
    (slug: string) => patchProblem(slug, (s) => ({ ...s, answered: true })),
    [patchProblem],
  )
  const markSubmitted = useCallback(
    (slug: string) =>
      patchProblem(slug, (s) => (s.submitted ? s : { ...s, submitted: true, submittedAtMs: clockNow() })),
    [patchProblem],
  )

  const completeSection = useCallback(
    (section: string) =>
      mutate((doc) =>
        doc.completedSections?.includes(section)
          ? doc
          : { ...doc, completedSections: [...(doc.completedSections ?? []), section] },
      ),
    [mutate],
  )

  const forfeitQuestionRemainder = useCallback(
    (slug: string) => {
      const doc = docRef.current
      if (!doc || !doc.timing || doc.timing.mode === 'overall') return
      const budget = doc.timing.questionMs?.[slug] ?? 0
      const unused = budget - readTimeSpentMs(slug)
      if (budget <= 0 || unused <= 0) return
      const section = sectionOf(doc.questions.find((q) => q.slug === slug))
      mutate((d) => ({
        ...d,
        forfeitedMs: (d.forfeitedMs ?? 0) + unused,
        sectionForfeitedMs:
          d.timing.mode === 'section'
            ? { ...d.sectionForfeitedMs, [section]: (d.sectionForfeitedMs?.[section] ?? 0) + unused }
            : d.sectionForfeitedMs,
      }))
    },
    [mutate, readTimeSpentMs],
  )

  const forfeitSectionRemainder = useCallback(
    (section: string) => {
      const doc = docRef.current
      if (!doc || doc.timing?.mode !== 'section') return
      const budget = doc.timing.sectionMs[section] ?? 0
      let spent = 0
      for (const q of doc.questions) if (sectionOf(q) === section) spent += readTimeSpentMs(q.slug)
      const already = doc.sectionForfeitedMs?.[section] ?? 0
      const unused = budget - spent - already
      if (unused <= 0) return
      mutate((d) => ({
        ...d,
        forfeitedMs: (d.forfeitedMs ?? 0) + unused,
        sectionForfeitedMs: { ...d.sectionForfeitedMs, [section]: already + unused },
      }))
    },
    [mutate, readTimeSpentMs],
  )

  const recordResult = useCallback(
    (slug: string, result: ResultInput) =>
      patchProblem(slug, (s) => {
        const next: PerProblemState = {
          ...s,
          bestPassed: Math.max(s.bestPassed ?? 0, result.passed ?? 0),
          bestTotal: Math.max(s.bestTotal ?? 0, result.total ?? 0),
        }
        if (result.verdict === 'Accepted') {
          next.solved = true
          if (s.firstAcAtMs === undefined) next.firstAcAtMs = result.timeMs ?? clockNow()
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
    [patchProblem],
  )

  const recordAntiCheat = useCallback(
    (event: AntiCheatEvent) => {
      const doc = docRef.current
      if (!doc || doc.status !== 'in-progress') return
      logRef.current = [...logRef.current, { type: event.type, t: event.t }].slice(-ANTI_CHEAT_LOG_SIZE)
      mutate((d) => ({ ...d, antiCheat: { ...countAntiCheat(d.antiCheat, event), log: d.antiCheat?.log ?? [] } }))
    },
    [mutate],
  )

  const clearClockGap = useCallback(() => setClockGapMs(0), [])

  // ---- the seal ----------------------------------------------------------------------------------

  const seal = useCallback(
    async ({
      reason,
      integrityAnchors,
    }: {
      reason: 'submitted' | 'expired'
      integrityAnchors?: IntegrityAnchor[]
    }): Promise<AttemptDoc | null> => {
      await flushNow()
      const previous = docRef.current
      if (!previous || previous.status !== 'in-progress') return previous
      cancelPendingSave()
      // Another instance may have taken this attempt over, or sealed it already: sealing our copy
      // would overwrite its answers.
      let stored: Partial<AttemptDoc> | null
      try {
        stored = (await withRetries(() => dbGetOaAttempt(previous.id))) as Partial<AttemptDoc> | null
      } catch (e) {
        console.error('[useAttempt] seal failed:', e)
        throw e
      }
      if (stored && isFinished(stored)) {
        const finished = stored as AttemptDoc
        trackerRef.current = null
        publish(finished)
        return finished
      }
      if (stored && stored.status === 'in-progress' && stored.sessionNonce !== nonce) {
        suspendedRef.current = true
        throw new Error(TAKEN_OVER_MESSAGE)
      }
      const now = clockNow()
      const result = scoreAttempt({
        questions: previous.questions,
        perProblem: previous.perProblem,
        submissions: [],
        startedAtMs: previous.startedAtMs,
        marking: previous.marking,
      })
      const sealed: AttemptDoc = {
        ...previous,
        status: reason === 'expired' ? 'expired' : 'submitted',
        submittedAtMs: now,
        finishedAtMs: now,
        judgingStatus: 'complete',
        result,
        ...(integrityAnchors ? { integrityAnchors } : {}),
      }
      publish(sealed)
      try {
        await withRetries(() => dbSaveOaAttempt(sealed.id, sealed))
      } catch (e) {
        console.error('[useAttempt] seal failed:', e)
        publish(previous)
        throw e
      }
      trackerRef.current = null
      draftsRef.current.clear()
      if (draftTimerRef.current !== null) clearTimeout(draftTimerRef.current)
      draftTimerRef.current = null
      removeLocalKeys(sealed.id)
      return sealed
    },
    [flushNow, nonce, publish],
  )

  const timing: AttemptTiming | null = attempt?.timing ?? null
  const readTiming = useCallback(() => {
    const doc = docRef.current
    return { timing: doc?.timing ?? null, ...readClock(), unit: readUnitTiming() }
  }, [readClock, readUnitTiming])

  return {
    attempt,
    loading,
    remainingMs,
    durationMs: attempt?.durationMs ?? 0,
    startedAtMs: attempt?.startedAtMs ?? null,
    expired,
    live,
    startExam,
    clockGapMs,
    clearClockGap,
    readTiming,
    readClock,
    readUnitTiming,
    timing,
    unitExpiry,
    lockedSlugs,
    readTimeSpentMs,
    completedSections: attempt?.completedSections ?? [],
    sectionOrder: timing?.mode === 'section' ? timing.sectionOrder : [],
    sectionNav: timing?.mode === 'section' ? timing.sectionNav : ('free' as const),
    getCode,
    saveCode,
    setLanguage,
    setCurrentSlug,
    recordRun,
    recordSubmit,
    markAnswered,
    markSubmitted,
    completeSection,
    forfeitQuestionRemainder,
    forfeitSectionRemainder,
    recordResult,
    recordAntiCheat,
    seal,
    flushNow,
  }
}
