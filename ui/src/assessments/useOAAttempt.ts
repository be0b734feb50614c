// The attempt store of the assessment pages: creating, listing and deleting attempts, and the live
// attempt of the exam page with its write-back, its single-writer guard, the exam clock, time spent
// per question, budgets, forfeits, code drafts, results, integrity counters and the seal.
//
// One page instance writes an attempt at a time. Opening an attempt stamps the instance's nonce into
// it; every later save first re-reads the stored copy (at most every 5 s) and, once another instance
// has stamped it, this one stops writing for good rather than overwrite the newer answers.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { now as clockNow } from '@/core/clock'
import { dbGetOaAttempt, dbListOaAttempts, dbSaveOaAttempt } from '@/core/lib/db'
import { readLocal, writeLocal } from '@/core/storage'
import { createStore, shallowEqual } from '@/core/store'
import {
  ANTI_CHEAT_LOG_SIZE,
  buildAttempt,
  checkpoint,
  claimAttempt,
  clockReading,
  completeSection as completeSectionOf,
  countIntegrityEvent,
  draftKey,
  forfeitQuestion,
  forfeitSection,
  lockedSlugsOf,
  markAnswered as markAnsweredOf,
  markSubmitted as markSubmittedOf,
  newId,
  openQuestion,
  putCode,
  recordResult as recordResultOf,
  recordRun as recordRunOf,
  recordSubmit as recordSubmitOf,
  removeLocalKeys,
  sealAttempt,
  setLanguage as setLanguageOf,
  startExam as startExamAt,
  timeSpentMs,
  unitExpiryOf,
  unitTiming,
  type AntiCheatEntry,
  type AntiCheatEvent,
  type AttemptDoc,
  type AttemptTiming,
  type ClockReading,
  type IntegrityAnchor,
  type LaunchRequest,
  type SpentTracker,
  type UnitExpiry,
  type UnitTiming,
} from './attemptModel'
import { subscribeClock } from './oaClock'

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
    /** Lists again without showing the loading state: the list on screen stays until the answer. */
    refresh: load,
  }
}

// ---------------------------------------------------------------------------------------------------
// The live attempt

/** The live document, and what the page sees of it. */
interface LiveState {
  /** The latest document, code typed since the last render included. */
  doc: AttemptDoc | null
  /** The document as last shown; code edits reach it with the next other change. */
  attempt: AttemptDoc | null
  loadedId: string | null
  lockedSlugs: ReadonlySet<string>
}

const EMPTY_LOCKED: ReadonlySet<string> = new Set()

const NOTHING_LOADED: LiveState = {
  doc: null,
  attempt: null,
  loadedId: null,
  lockedSlugs: EMPTY_LOCKED,
}

type View = Omit<LiveState, 'doc'>
const viewOf = ({ doc: _latest, ...view }: LiveState): View => view

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>) {
  if (a.size !== b.size) return false
  for (const x of a) if (!b.has(x)) return false
  return true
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

/** The page's bookkeeping beside the document: what it has counted and where time is running. */
interface Session {
  /** Time counted beat by beat since the start (see clockReading). */
  counterMs: number
  lastBeat: number | null
  tracker: SpentTracker | null
  log: AntiCheatEntry[]
  drafts: Map<string, string>
  draftTimer: ReturnType<typeof setTimeout> | null
}

/**
 * The instance's writes of the attempt: each first checks (at most every 5 s) that no other instance
 * has claimed it, and once one has, none is made again.
 */
function attemptWriter(nonce: string) {
  let suspended = false
  let lastCheck = Number.NEGATIVE_INFINITY
  return {
    suspend() {
      suspended = true
    },
    /** Saves unless another instance has taken the attempt over; answers whether it saved. */
    async save(doc: AttemptDoc): Promise<boolean> {
      if (suspended) return false
      const now = clockNow()
      if (now - lastCheck >= RECHECK_MS) {
        lastCheck = now
        const stored = (await dbGetOaAttempt(doc.id)) as Partial<AttemptDoc> | null
        if (stored && stored.sessionNonce !== nonce) {
          suspended = true
          console.warn(
            '[useAttempt] this attempt is open in another window/session — suspending writes from this one to avoid clobbering it.',
          )
          return false
        }
      }
      if (suspended) return false
      await dbSaveOaAttempt(doc.id, doc)
      return true
    },
  }
}

function newSession(): Session {
  return {
    counterMs: 0,
    lastBeat: null,
    tracker: null,
    log: [],
    drafts: new Map(),
    draftTimer: null,
  }
}

export function useAttempt(attemptId: string | undefined) {
  // one nonce per page instance
  const [nonce] = useState(newId)
  const session = useRef<Session>(newSession())

  const [writer] = useState(() => attemptWriter(nonce))

  // the one write effect: a change is saved once a burst of changes has settled
  const [store] = useState(() =>
    createStore<LiveState>(NOTHING_LOADED, {
      label: 'useAttempt',
      persist: {
        delayMs: DEBOUNCE_MS,
        later: ({ doc }) => {
          if (!doc || doc.status !== 'in-progress') return
          writer.save(doc).catch((e: unknown) => console.error('[useAttempt] persist failed:', e))
        },
      },
    }),
  )
  // Read into React state, not through useStore: a store's change renders at once, and what a save
  // or a beat changes must reach the page in the render after it, with the clock's readings, or the
  // page acts on an expiry before its own reading of that beat.
  const [view, setView] = useState<View>(() => viewOf(store.get()))
  useEffect(
    () =>
      store.subscribe(() =>
        setView((shown) => {
          const next = viewOf(store.get())
          return shallowEqual(shown, next) ? shown : next
        }),
      ),
    [store],
  )
  const { attempt } = view
  const [clockGapMs, setClockGapMs] = useState(0)
  const [remainingMs, setRemainingMs] = useState(0)
  const [expired, setExpired] = useState(false)
  const [unitExpiry, setUnitExpiry] = useState<UnitExpiry | null>(null)
  const expiredRef = useRef(false)
  const unitExpiryRef = useRef<UnitExpiry | null>(null)

  // ---- reading the clock -------------------------------------------------------------------------

  const readClock = useCallback(
    (now: number = clockNow()): ClockReading => clockReading(store.get().doc, now, session.current.counterMs),
    [store, session],
  )

  const readTimeSpentMs = useCallback(
    (slug: string, now: number = clockNow()) => timeSpentMs(store.get().doc, slug, now, session.current.tracker),
    [store, session],
  )

  const readUnitTiming = useCallback(
    (now: number = clockNow()): UnitTiming | null => unitTiming(store.get().doc, now, session.current.tracker),
    [store, session],
  )

  // What the page shows of the clock; expiry and unit expiry are published only on change.
  const refreshClock = useCallback(
    (now: number = clockNow()) => {
      const doc = store.get().doc
      const clock = clockReading(doc, now, session.current.counterMs)
      setRemainingMs(clock.remainingMs)
      if (clock.expired !== expiredRef.current) {
        expiredRef.current = clock.expired
        setExpired(clock.expired)
      }
      const next = unitExpiryOf(unitTiming(doc, now, session.current.tracker))
      if (!sameExpiry(next, unitExpiryRef.current)) {
        unitExpiryRef.current = next
        setUnitExpiry(next)
      }
    },
    [session, store],
  )

  /** The state showing `doc`. */
  const shown = useCallback((state: LiveState, doc: AttemptDoc | null): LiveState => {
    const locked = lockedSlugsOf(doc)
    const lockedSlugs = sameSet(locked, state.lockedSlugs) ? state.lockedSlugs : locked
    return { ...state, doc, attempt: doc, lockedSlugs }
  }, [])

  /** Shows a document that came from the store or is being written by hand: no delayed save. */
  const show = useCallback(
    (doc: AttemptDoc | null, extra: Partial<LiveState> = {}) => {
      store.update((s) => shown({ ...s, ...extra }, doc), { persist: false })
      refreshClock()
    },
    [refreshClock, store, shown],
  )

  /**
   * Applies a transition to the live document; when it changed anything, `before` runs first (the
   * bookkeeping the change moves), then the change is shown (unless `quiet`) and its save scheduled.
   */
  const apply = useCallback(
    (change: (doc: AttemptDoc, now: number) => AttemptDoc, { before, quiet = false }: Applied = {}): boolean => {
      const doc = store.get().doc
      if (!doc) return false
      const now = clockNow()
      const next = change(doc, now)
      if (next === doc) return false
      before?.(now)
      store.update((s) => (quiet ? { ...s, doc: next } : shown(s, next)))
      if (!quiet) refreshClock(now)
      return true
    },
    [refreshClock, store, shown],
  )

  // ---- drafts ------------------------------------------------------------------------------------

  const writeDrafts = useCallback(() => {
    if (session.current.draftTimer !== null) clearTimeout(session.current.draftTimer)
    session.current.draftTimer = null
    for (const [key, source] of session.current.drafts) writeLocal(key, source)
    session.current.drafts.clear()
  }, [session])

  // ---- flush -------------------------------------------------------------------------------------

  const flushNow = useCallback(async (): Promise<void> => {
    writeDrafts()
    const doc = store.get().doc
    if (!doc || doc.status !== 'in-progress') return
    const now = clockNow()
    const { counterMs, tracker, log } = session.current
    const next = checkpoint(doc, now, { counterMs, tracker, log })
    if (tracker) session.current.tracker = { slug: tracker.slug, since: now }
    if (next === doc) return
    store.cancel()
    show(next)
    try {
      await writer.save(next)
    } catch (e) {
      console.error('[useAttempt] flush failed:', e)
    }
  }, [session, show, store, writeDrafts, writer])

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
        const now = clockNow()
        doc = claimAttempt(doc, now, nonce)
        session.current.counterMs = Math.max(
          doc.elapsedGuardMs ?? 0,
          doc.startedAtMs !== null ? now - doc.startedAtMs : 0,
        )
        session.current.log = [...(doc.antiCheat?.log ?? [])]
        if (doc.startedAtMs !== null && doc.currentSlug) session.current.tracker = { slug: doc.currentSlug, since: now }
        try {
          await dbSaveOaAttempt(doc.id, doc)
        } catch (e) {
          console.error('[useAttempt] session claim failed:', e)
        }
        if (!current) return
      }
      show(doc, { loadedId: attemptId })
    })()
    return () => {
      current = false
    }
  }, [attemptId, nonce, session, show])

  const loading = attemptId !== undefined && view.loadedId !== attemptId
  const live = attempt?.status === 'in-progress'
  const started = attempt?.startedAtMs !== null && attempt?.startedAtMs !== undefined

  // ---- the exam clock ----------------------------------------------------------------------------

  useEffect(() => {
    if (!live || !started) return
    const doc = store.get().doc
    if (!doc || doc.startedAtMs === null) return
    const own = session.current
    own.counterMs = Math.max(own.counterMs, doc.elapsedGuardMs ?? 0, clockNow() - doc.startedAtMs)
    own.lastBeat = clockNow()
    const unsubscribe = subscribeClock((now) => {
      const startedAt = store.get().doc?.startedAtMs
      if (startedAt === null || startedAt === undefined) return
      const previous = own.lastBeat ?? now
      const interval = now - previous
      own.lastBeat = now
      if (interval > CLOCK_GAP_MS && Math.abs(now - startedAt - own.counterMs) > CLOCK_GAP_MS)
        setClockGapMs((gap) => gap + interval)
      own.counterMs += Math.max(0, interval)
      refreshClock(now)
    })
    return () => {
      unsubscribe()
      own.lastBeat = null
    }
  }, [live, started, refreshClock, session, store])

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

  useEffect(() => {
    const own = session.current
    return () => {
      store.cancel()
      if (own.draftTimer !== null) clearTimeout(own.draftTimer)
    }
  }, [session, store])

  // ---- changes -----------------------------------------------------------------------------------

  const startExam = useCallback(
    () =>
      void apply(startExamAt, {
        before: (now) => {
          session.current.counterMs = 0
          const slug = store.get().doc?.currentSlug
          if (slug) session.current.tracker = { slug, since: now }
        },
      }),
    [apply, session, store],
  )

  const setCurrentSlug = useCallback(
    (slug: string) =>
      void apply((doc, now) => openQuestion(doc, now, slug, session.current.tracker), {
        before: (now) => {
          if (session.current.tracker) session.current.tracker = { slug, since: now }
        },
      }),
    [apply, session],
  )

  const getCode = useCallback(
    (slug: string, lang: string): string | null => {
      const own = store.get().doc?.perProblem?.[slug]?.code?.[lang]
      if (typeof own === 'string') return own
      return attemptId ? readLocal(draftKey(attemptId, slug, lang)) : null
    },
    [attemptId, store],
  )

  const saveCode = useCallback(
    (slug: string, lang: string, source: string) =>
      // kept without a re-render: the editor already shows the text
      void apply((doc, now) => putCode(doc, now, slug, lang, source), {
        quiet: true,
        before: () => {
          const id = store.get().doc?.id as string
          session.current.drafts.set(draftKey(id, slug, lang), source)
          if (session.current.draftTimer === null) session.current.draftTimer = setTimeout(writeDrafts, DRAFT_MIRROR_MS)
        },
      }),
    [apply, session, store, writeDrafts],
  )

  // the changes that need nothing but the document
  const change = useCallback(
    <A extends unknown[]>(transition: (doc: AttemptDoc, now: number, ...args: A) => AttemptDoc) =>
      (...args: A) =>
        void apply((doc, now) => transition(doc, now, ...args)),
    [apply],
  )
  const simple = useMemo(
    () => ({
      setLanguage: change(setLanguageOf),
      recordRun: change(recordRunOf),
      recordSubmit: change(recordSubmitOf),
      markAnswered: change(markAnsweredOf),
      markSubmitted: change(markSubmittedOf),
      completeSection: change(completeSectionOf),
      recordResult: change(recordResultOf),
    }),
    [change],
  )

  const forfeitQuestionRemainder = useCallback(
    (slug: string) => void apply((doc, now) => forfeitQuestion(doc, now, slug, session.current.tracker)),
    [apply, session],
  )

  const forfeitSectionRemainder = useCallback(
    (section: string) => void apply((doc, now) => forfeitSection(doc, now, section, session.current.tracker)),
    [apply, session],
  )

  const recordAntiCheat = useCallback(
    (event: AntiCheatEvent) =>
      void apply((doc, now) => countIntegrityEvent(doc, now, event), {
        before: () => {
          session.current.log = [...session.current.log, { type: event.type, t: event.t }].slice(-ANTI_CHEAT_LOG_SIZE)
        },
      }),
    [apply, session],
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
      const previous = store.get().doc
      if (!previous || previous.status !== 'in-progress') return previous
      store.cancel()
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
        session.current.tracker = null
        show(finished)
        return finished
      }
      if (stored && stored.status === 'in-progress' && stored.sessionNonce !== nonce) {
        writer.suspend()
        throw new Error(TAKEN_OVER_MESSAGE)
      }
      const sealed = sealAttempt(previous, clockNow(), reason, integrityAnchors)
      show(sealed)
      try {
        await withRetries(() => dbSaveOaAttempt(sealed.id, sealed))
      } catch (e) {
        console.error('[useAttempt] seal failed:', e)
        show(previous)
        throw e
      }
      session.current.tracker = null
      session.current.drafts.clear()
      if (session.current.draftTimer !== null) clearTimeout(session.current.draftTimer)
      session.current.draftTimer = null
      removeLocalKeys(sealed.id)
      return sealed
    },
    [flushNow, nonce, session, show, store, writer],
  )

  const timing: AttemptTiming | null = attempt?.timing ?? null
  const readTiming = useCallback(
    () => ({ timing: store.get().doc?.timing ?? null, ...readClock(), unit: readUnitTiming() }),
    [readClock, readUnitTiming, store],
  )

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
    lockedSlugs: view.lockedSlugs,
    readTimeSpentMs,
    completedSections: attempt?.completedSections ?? [],
    sectionOrder: timing?.mode === 'section' ? timing.sectionOrder : [],
    sectionNav: timing?.mode === 'section' ? timing.sectionNav : ('free' as const),
    getCode,
    saveCode,
    ...simple,
    setCurrentSlug,
    forfeitQuestionRemainder,
    forfeitSectionRemainder,
    recordAntiCheat,
    seal,
    flushNow,
  }
}

interface Applied {
  before?: (now: number) => void
  quiet?: boolean
}
