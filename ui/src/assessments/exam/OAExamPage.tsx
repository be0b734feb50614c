// The exam page: one attempt from the gate to the seal. It lays out the clocks, the navigator, the
// statement and the answer panel, enforces the navigation rules of the attempt's timing, reacts to
// expiring budgets, sounds the time warnings, keeps the integrity monitor running and, at the end,
// grades what was left unsubmitted, anchors the integrity chains and seals the attempt.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { Link, useNavigate, useParams } from 'react-router'
import { LoaderCircle } from 'lucide-react'
import { now as clockNow } from '@/core/clock'
import { dbGetQuestion, integrityHeads } from '@/core/lib/db'
import { SplitPane } from '@/core/components/SplitPane'
import { toQuestion, type Question } from '@/content'
import { isMuted, playAlarm, playBeep } from '@/sites'
import { questionKind } from '@/assessments/oaEngine'
import { resolvePolicy } from '@/assessments/policies'
import {
  subscribeClock,
  useAttempt,
  type AttemptDoc,
  type QuestionEntry,
  type ResultInput,
} from '@/assessments/useOAAttempt'
import { ExamGate } from './ExamGate'
import { ExamHeader } from './ExamHeader'
import { ExamNavigator } from './ExamNavigator'
import { EndExamDialog, EndingOverlay, NextSectionDialog, SkipQuestionDialog } from './ExamDialogs'
import { collectUnsubmitted, runEnd, settleAll } from './examEnd'
import {
  alarmStep,
  examFlags,
  expiryAction,
  flagCount,
  flagTone,
  isAnswered,
  jumpDecision,
  lockedWith,
  NO_ALARM,
  nextInExamOrder,
  nextSectionStart,
  nextWithinSection,
  sectionLabel,
  sectionOf,
  watchedUnit,
  type NavState,
} from './examFlow'
import type { PanelHandle, SubmittedOptions } from './panelTypes'
import { QuestionPanel } from './QuestionPanel'
import { StatementPanel } from './StatementPanel'
import { useIntegrityMonitor, type MonitorEventWithWarning } from './useIntegrityMonitor'
import { CameraDebugPanel } from '@/assessments/vision/CameraDebugPanel'
import { CameraStatusChip } from '@/assessments/vision/CameraStatusChip'
import { useVisionMonitor } from '@/assessments/vision/useVisionMonitor'

const WARNING_MS = 3_500

type Reason = 'submitted' | 'expired'
type DialogState =
  | { kind: 'end' }
  | { kind: 'skip'; questionLeftMs: number; overallLeftMs: number; hasBudget: boolean }
  | { kind: 'section'; sectionLeftMs: number; overallLeftMs: number }

/** A question record from its list entry alone, for when the full record cannot be read. */
function fromEntry(entry: QuestionEntry): Question {
  return {
    ...toQuestion(entry.section || 'dsa', { slug: entry.slug, body: '' }),
    title: entry.title || entry.slug,
    difficulty: entry.difficulty,
    topic: entry.topic,
    companies: [...(entry.companies ?? [])],
    tags: [...(entry.tags ?? [])],
    rating: entry.rating ?? null,
    problemUrl: entry.problemUrl ?? null,
  }
}

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex h-screen flex-col items-center justify-center gap-3" style={{ background: 'var(--paper)' }}>
      {children}
    </div>
  )
}

export default function OAExamPage() {
  const { attemptId } = useParams()
  const navigate = useNavigate()
  const oa = useAttempt(attemptId)
  const { attempt, live } = oa
  const started = attempt?.startedAtMs !== null && attempt?.startedAtMs !== undefined
  const flags = useMemo(() => examFlags(attempt?.timing), [attempt?.timing])

  const attemptRef = useRef<AttemptDoc | null>(attempt)
  const currentSlug = attempt?.currentSlug ?? null
  const currentEntry = attempt?.questions.find((q) => q.slug === currentSlug)
  const currentKind = currentEntry ? questionKind(currentEntry) : null

  // ---- full question records ---------------------------------------------------------------------

  const [full, setFull] = useState<Record<string, Question>>({})
  const loadsRef = useRef(new Map<string, Promise<Question>>())

  const loadFull = useCallback((entry: QuestionEntry): Promise<Question> => {
    const known = loadsRef.current.get(entry.slug)
    if (known) return known
    const load = dbGetQuestion(entry.slug)
      .then((row) => {
        const q = toQuestion(entry.section || 'dsa', row)
        return { ...q, problemUrl: q.problemUrl ?? entry.problemUrl ?? null, rating: q.rating ?? entry.rating ?? null }
      })
      .catch((e: unknown) => {
        console.error('[OAExam] heavy question load failed for', entry.slug, e)
        return fromEntry(entry)
      })
      .then((q) => {
        setFull((all) => ({ ...all, [entry.slug]: q }))
        return q
      })
    loadsRef.current.set(entry.slug, load)
    return load
  }, [])

  useEffect(() => {
    if (currentEntry && started) void loadFull(currentEntry)
  }, [currentEntry, started, loadFull])

  // ---- page state --------------------------------------------------------------------------------

  const panelRef = useRef<PanelHandle | null>(null)
  const pendingRef = useRef(new Set<Promise<unknown>>())
  const [remount, setRemount] = useState(0)
  const [warning, setWarning] = useState<string | null>(null)
  const warningTimer = useRef<ReturnType<typeof setTimeout> | null>(null)
  const [ending, setEnding] = useState(false)
  const endingRef = useRef(false)
  const [endError, setEndError] = useState<{ text: string; takenOver: boolean } | null>(null)
  const lastReason = useRef<Reason>('submitted')
  const [dialog, setDialog] = useState<DialogState | null>(null)
  const [busy, setBusy] = useState(false)
  const alarmRef = useRef(NO_ALARM)
  const handledRef = useRef(new Set<string>())
  const [fullscreen, setFullscreen] = useState(() => Boolean(document.fullscreenElement))
  const [toolsOpen, setToolsOpen] = useState(true)
  const [beat, setBeat] = useState(() => clockNow())
  // the monitor stays in its session while the end runs; a successful seal ends it
  const [sealHold, setSealHold] = useState<'none' | 'hold' | 'done'>('none')
  // what this page has already done and the attempt may not show yet
  const submittedHere = useRef(new Set<string>())
  const completedHere = useRef(new Set<string>())
  const currentRef = useRef<string | null>(currentSlug)

  useEffect(
    () => () => {
      if (warningTimer.current !== null) clearTimeout(warningTimer.current)
    },
    [],
  )

  // ---- the integrity monitor ---------------------------------------------------------------------

  const policy = useMemo(() => resolvePolicy(attempt?.proctoring), [attempt?.proctoring])
  const { recordAntiCheat } = oa
  const onEvent = useCallback(
    (event: MonitorEventWithWarning) => {
      recordAntiCheat(event)
      if (!event.warn) return
      setWarning(event.warn)
      if (warningTimer.current !== null) clearTimeout(warningTimer.current)
      warningTimer.current = setTimeout(() => setWarning(null), WARNING_MS)
    },
    [recordAntiCheat],
  )
  const monitorActive = sealHold === 'hold' ? true : sealHold === 'done' ? false : live && started
  const monitor = useIntegrityMonitor({
    active: monitorActive,
    attemptId,
    policy,
    onEvent,
    ignoreIdle: currentKind === 'cf' || currentKind === 'leetcode',
  })
  const monitorRef = useRef(monitor)
  // The camera reports through the monitor; it stops once the end begins, so it has logged all it
  // will before the chain heads are read, and starts again if the seal fails.
  const visionEnabled = policy.vision?.enabled === true
  const reportVision = useCallback(
    (type: string, detail?: Record<string, unknown>, confidence?: number, evidence?: Uint8Array | null) =>
      monitorRef.current.report(type, detail, confidence, evidence),
    [],
  )
  const vision = useVisionMonitor({ active: live && started && !ending, policy, report: reportVision })

  // ---- navigation state --------------------------------------------------------------------------

  const nav: NavState = useMemo(
    () => ({
      questions: attempt?.questions ?? [],
      currentSlug,
      locked: oa.lockedSlugs,
      completedSections: attempt?.completedSections ?? [],
      sectionOrder: oa.sectionOrder,
      flags,
    }),
    [attempt?.questions, attempt?.completedSections, currentSlug, oa.lockedSlugs, oa.sectionOrder, flags],
  )
  const navRef = useRef(nav)

  /** The navigation state with what this page did since the last render. */
  const navNow = useCallback(
    () =>
      lockedWith(
        { ...navRef.current, currentSlug: currentRef.current },
        { submitted: [...submittedHere.current], completed: [...completedHere.current] },
      ),
    [],
  )

  const { setCurrentSlug, forfeitQuestionRemainder, forfeitSectionRemainder, markSubmitted, completeSection } = oa
  const go = useCallback(
    (slug: string) => {
      currentRef.current = slug
      setCurrentSlug(slug)
    },
    [setCurrentSlug],
  )

  const trackGrading = useCallback((promise: Promise<unknown>) => {
    const pending = pendingRef.current
    const tracked: Promise<unknown> = Promise.resolve(promise)
      .catch(() => undefined)
      .finally(() => pending.delete(tracked))
    pending.add(tracked)
  }, [])

  /** Starts the open panel's submission; resolves when it settles (its failure logged with `tag`). */
  const submitCurrent = useCallback(
    (tag: string): Promise<void> => {
      const handle = panelRef.current
      if (!handle || handle.slug !== currentRef.current) return Promise.resolve()
      let promise: Promise<unknown> | null
      try {
        promise = handle.submit()
      } catch (e) {
        console.error(tag, e)
        return Promise.resolve()
      }
      if (!promise) return Promise.resolve()
      trackGrading(promise)
      return promise.then(
        () => undefined,
        (e: unknown) => console.error(tag, e),
      )
    },
    [trackGrading],
  )

  // ---- ending ------------------------------------------------------------------------------------

  const { flushNow, seal, getCode, recordResult, markAnswered } = oa
  const endExam = useCallback(
    async (reason: Reason) => {
      if (endingRef.current || !attemptId) return
      endingRef.current = true
      lastReason.current = reason
      setDialog(null)
      setEndError(null)
      setEnding(true)
      setSealHold('hold')
      const outcome = await runEnd({
        settlePending: () => settleAll(pendingRef.current),
        flush: flushNow,
        collect: () =>
          collectUnsubmitted({
            questions: attemptRef.current?.questions ?? [],
            stateOf: (slug) => attemptRef.current?.perProblem?.[slug],
            fullQuestion: loadFull,
            getCode,
            recordResult: (slug: string, result: ResultInput) => recordResult(slug, result),
            markAnswered,
          }),
        quiesce: () => monitorRef.current.quiesce(),
        resume: () => monitorRef.current.resume(),
        readHeads: () => integrityHeads(attemptId),
        seal: (anchors) => seal({ reason, integrityAnchors: anchors }),
      })
      if (outcome.ok) {
        setSealHold('done')
        navigate(`/oa/${attemptId}/result`, { replace: true })
        return
      }
      endingRef.current = false
      setSealHold('none')
      setEnding(false)
      setEndError({ text: outcome.error, takenOver: outcome.takenOver })
    },
    [attemptId, flushNow, getCode, loadFull, markAnswered, navigate, recordResult, seal],
  )

  // An attempt that is no longer in progress belongs on its result page.
  useEffect(() => {
    if (attempt && attempt.status !== 'in-progress' && !endingRef.current)
      navigate(`/oa/${attempt.id}/result`, { replace: true })
  }, [attempt, navigate])

  // ---- advancing ---------------------------------------------------------------------------------

  const isOpenAndUnsubmitted = (slug: string) =>
    currentRef.current === slug &&
    !submittedHere.current.has(slug) &&
    !attemptRef.current?.perProblem?.[slug]?.submitted

  const submitQuestion = (slug: string) => {
    forfeitQuestionRemainder(slug)
    markSubmitted(slug)
    submittedHere.current.add(slug)
  }

  const leaveSection = (section: string, reason: Reason, forfeit = true) => {
    if (completedHere.current.has(section) || attemptRef.current?.completedSections?.includes(section)) return
    if (forfeit) forfeitSectionRemainder(section)
    completeSection(section)
    completedHere.current.add(section)
    const next = nextSectionStart(navNow(), section)
    if (next) go(next.slug)
    else void endExam(reason)
  }

  const advanceQuestion = (slug: string, reason: Reason) => {
    if (!flags.questionTimed || !isOpenAndUnsubmitted(slug)) return
    submitQuestion(slug)
    const next = nextInExamOrder(navRef.current.questions, slug)
    if (next) go(next)
    else void endExam(reason)
  }

  const advanceInSection = (slug: string, reason: Reason) => {
    if (!flags.sectionMode || !isOpenAndUnsubmitted(slug)) return
    submitQuestion(slug)
    const step = nextWithinSection(navNow(), slug)
    if (step.type === 'open') go(step.slug)
    else if (step.type === 'leave') leaveSection(step.section, reason)
    else void endExam(reason)
  }

  const advanceRef = useRef({ advanceQuestion, advanceInSection, leaveSection })
  // the callbacks and effects below read the latest render through these
  useLayoutEffect(() => {
    attemptRef.current = attempt
    currentRef.current = currentSlug
    monitorRef.current = monitor
    navRef.current = nav
    advanceRef.current = { advanceQuestion, advanceInSection, leaveSection }
  })

  const onSubmitted = useCallback(
    (slug: string, options?: SubmittedOptions) => {
      void options
      markAnswered(slug)
      if (flags.questionTimed) advanceRef.current.advanceQuestion(slug, 'submitted')
      else if (flags.sequentialQuestions) advanceRef.current.advanceInSection(slug, 'submitted')
    },
    [flags.questionTimed, flags.sequentialQuestions, markAnswered],
  )

  const jump = (slug: string) => {
    const decision = jumpDecision(navNow(), slug)
    if (decision === 'remount') setRemount((n) => n + 1)
    else if (decision === 'open') go(slug)
  }

  // ---- the clock: header re-reads and time warnings ----------------------------------------------

  const { readClock, readUnitTiming } = oa
  useEffect(() => {
    if (!live || !started) return
    return subscribeClock((now) => {
      setBeat(now)
      if (endingRef.current) return
      const watched = watchedUnit(readUnitTiming(now), readClock(now).remainingMs)
      const step = alarmStep(alarmRef.current, watched.key, watched.remainingMs)
      alarmRef.current = step.state
      if ((step.alarm || step.beep) && !isMuted()) {
        if (step.alarm) playAlarm()
        else playBeep()
      }
    })
  }, [live, started, readClock, readUnitTiming])

  // ---- expiry ------------------------------------------------------------------------------------

  const { unitExpiry, expired } = oa
  useEffect(() => {
    if (!live || !started || endingRef.current) return
    const action = expiryAction(flags, unitExpiry, expired, handledRef.current)
    if (!action) return
    handledRef.current.add(action.handle)
    const { advanceQuestion: aq, advanceInSection: ais, leaveSection: ls } = advanceRef.current
    if (action.type === 'end') {
      void endExam('expired')
    } else if (action.type === 'advance-question') {
      void submitCurrent('[OAExam] auto-submit on question expiry failed:')
      aq(action.slug, 'expired')
    } else if (action.type === 'advance-in-section') {
      void submitCurrent('[OAExam] auto-submit on question expiry failed:')
      ais(action.slug, 'expired')
    } else {
      void submitCurrent('[OAExam] auto-submit on section expiry failed:')
      ls(action.section, 'expired', false)
    }
  }, [live, started, flags, unitExpiry, expired, endExam, submitCurrent])

  // ---- fullscreen --------------------------------------------------------------------------------

  useEffect(() => {
    const onChange = () => setFullscreen(Boolean(document.fullscreenElement))
    document.addEventListener('fullscreenchange', onChange)
    return () => document.removeEventListener('fullscreenchange', onChange)
  }, [])
  const toggleFullscreen = () => {
    const done = document.fullscreenElement
      ? document.exitFullscreen?.()
      : document.documentElement.requestFullscreen?.()
    void Promise.resolve(done).catch((e: unknown) => console.warn('[OAExam] fullscreen toggle failed:', e))
  }

  // ---- rendering ---------------------------------------------------------------------------------

  if (oa.loading)
    return (
      <Centered>
        <LoaderCircle className="animate-spin" size={28} style={{ color: 'var(--blue)' }} aria-label="Loading" />
      </Centered>
    )
  if (!attempt)
    return (
      <Centered>
        <p style={{ color: 'var(--ink)' }}>This OA attempt could not be found.</p>
        <Link to="/oa" className="text-sm font-medium" style={{ color: 'var(--blue)' }}>
          ← Back to OA
        </Link>
      </Centered>
    )
  if (!live && !ending)
    return (
      <Centered>
        <LoaderCircle className="animate-spin" size={28} style={{ color: 'var(--blue)' }} aria-label="Loading" />
      </Centered>
    )
  if (!started)
    return (
      <ExamGate
        title={attempt.title}
        proctoring={attempt.proctoring}
        onStart={oa.startExam}
        onCancel={() => navigate('/oa')}
      />
    )

  const now = beat
  const clock = readClock(now)
  const unit = readUnitTiming(now)
  const counts = monitor.counts
  const nFlags = flagCount(counts)
  const perProblem = attempt.perProblem ?? {}
  const currentSection = sectionOf(currentEntry)
  const sectionDone = attempt.completedSections?.includes(currentSection) ?? false
  const locked = !live || clock.expired || (currentSlug !== null && oa.lockedSlugs.has(currentSlug))
  const question = currentSlug ? full[currentSlug] : undefined
  const covered = dialog !== null || ending

  const openSkip = () => {
    const u = readUnitTiming()
    const own = u?.question ?? (u?.mode === 'question' && u.budgetMs > 0 ? u : null)
    setDialog({
      kind: 'skip',
      questionLeftMs: own ? own.remainingMs : 0,
      overallLeftMs: readClock().remainingMs,
      hasBudget: own !== null,
    })
  }
  const openSection = () => {
    const u = readUnitTiming()
    setDialog({
      kind: 'section',
      sectionLeftMs: u?.mode === 'section' ? u.remainingMs : 0,
      overallLeftMs: readClock().remainingMs,
    })
  }

  const confirmSkip = async () => {
    const slug = currentRef.current
    if (!slug) return
    setBusy(true)
    await submitCurrent('[OAExam] submit before next-question failed:')
    setBusy(false)
    setDialog(null)
    if (flags.questionTimed) advanceRef.current.advanceQuestion(slug, 'submitted')
    else advanceRef.current.advanceInSection(slug, 'submitted')
  }
  const confirmSection = async () => {
    setBusy(true)
    await submitCurrent('[OAExam] submit before next-section failed:')
    setBusy(false)
    setDialog(null)
    advanceRef.current.leaveSection(currentSection, 'submitted')
  }

  const sectionQuestions = attempt.questions.filter((q) => sectionOf(q) === currentSection)
  const nextSection = nextSectionStart(lockedWith(nav, { completed: [currentSection] }), currentSection)

  const panel =
    currentEntry && currentKind ? (
      question ? (
        <QuestionPanel
          key={`${currentEntry.slug}:${remount}`}
          ref={panelRef}
          kind={currentKind}
          question={question}
          section={currentSection}
          attemptId={attempt.id}
          startedAtMs={attempt.startedAtMs}
          locked={locked}
          covered={covered}
          toolsOpen={toolsOpen}
          getCode={getCode}
          saveCode={oa.saveCode}
          setLanguage={oa.setLanguage}
          recordRun={oa.recordRun}
          recordSubmit={oa.recordSubmit}
          recordResult={recordResult}
          onSubmitted={onSubmitted}
          trackGrading={trackGrading}
        />
      ) : (
        <div className="flex h-full items-center justify-center">
          <LoaderCircle className="animate-spin" size={22} style={{ color: 'var(--blue)' }} aria-label="Loading" />
        </div>
      )
    ) : null

  const workArea =
    currentKind === 'cf' || currentKind === 'leetcode' || !question ? (
      <div className="h-full">{panel}</div>
    ) : (
      <SplitPane
        className="h-full"
        storageKey="quarn.oa.exam.split"
        initial={0.44}
        min={0.28}
        max={0.66}
        a={<StatementPanel question={question} kind={currentKind ?? 'judge'} />}
        b={panel}
      />
    )

  const gapMinutes = Math.max(1, Math.round(oa.clockGapMs / 60_000))

  return (
    <div className="flex h-screen flex-col overflow-hidden" style={{ background: 'var(--paper)' }}>
      <ExamHeader
        title={attempt.title}
        remainingMs={clock.remainingMs}
        unit={unit}
        spentMs={currentSlug ? oa.readTimeSpentMs(currentSlug, now) : 0}
        flags={nFlags}
        level={monitor.risk.level}
        flagTone={flagTone(nFlags, monitor.risk.level)}
        fullscreen={fullscreen}
        onToggleFullscreen={toggleFullscreen}
        canSubmit={question !== undefined && !locked}
        onSubmit={() => {
          const handle = panelRef.current
          if (!handle || handle.slug !== currentSlug) return
          try {
            const p = handle.submit()
            if (p) p.catch((e: unknown) => console.error('[OAExam] submit current failed:', e))
          } catch (e) {
            console.error('[OAExam] submit current failed:', e)
          }
        }}
        showNextQuestion={flags.sequential}
        onNextQuestion={openSkip}
        showNextSection={flags.oneWay && !sectionDone}
        onNextSection={openSection}
        onEnd={() => setDialog({ kind: 'end' })}
        busy={ending}
        camera={visionEnabled ? <CameraStatusChip monitor={vision} /> : undefined}
      />
      {warning && (
        <div
          role="alert"
          className="px-4 py-2 text-sm font-medium text-white"
          style={{ background: 'var(--red-fill)' }}
        >
          {warning}
        </div>
      )}
      {oa.clockGapMs > 0 && (
        <div
          className="flex items-center gap-3 px-4 py-2 text-sm"
          style={{ background: 'color-mix(in srgb, var(--orange) 18%, var(--surface))', color: 'var(--ink)' }}
        >
          <span className="flex-1">
            Your computer was asleep or paused for about {gapMinutes} min — the exam clock kept running during that
            time.
          </span>
          <button type="button" className="text-sm font-semibold" onClick={oa.clearClockGap}>
            Dismiss
          </button>
        </div>
      )}
      {endError && (
        <div
          role="alert"
          className="flex items-center gap-3 px-4 py-2 text-sm"
          style={{ background: 'color-mix(in srgb, #ef4444 16%, var(--surface))', color: 'var(--ink)' }}
        >
          <span className="flex-1">
            {endError.takenOver
              ? endError.text
              : `Ending the OA failed to save (${endError.text}). Your answers are still safe — please retry.`}
          </span>
          {!endError.takenOver && (
            <button
              type="button"
              className="rounded-lg px-3 py-1 text-sm font-semibold text-white"
              style={{ background: 'var(--red-fill)' }}
              onClick={() => void endExam(lastReason.current)}
            >
              Retry End OA
            </button>
          )}
        </div>
      )}
      <ExamNavigator
        nav={nav}
        perProblem={perProblem}
        onJump={jump}
        tools={currentKind === 'leetcode' ? { open: toolsOpen, toggle: () => setToolsOpen((o) => !o) } : null}
      />
      <main className="min-h-0 flex-1">{workArea}</main>
      {visionEnabled && <CameraDebugPanel monitor={vision} />}
      {dialog?.kind === 'skip' && currentEntry && (
        <SkipQuestionDialog
          questionTitle={currentEntry.title}
          hasBudget={dialog.hasBudget}
          questionLeftMs={dialog.questionLeftMs}
          overallLeftMs={dialog.overallLeftMs}
          busy={busy}
          onCancel={() => setDialog(null)}
          onConfirm={() => void confirmSkip()}
        />
      )}
      {dialog?.kind === 'section' && (
        <NextSectionDialog
          section={sectionLabel(currentSection)}
          next={nextSection ? sectionLabel(nextSection.section) : null}
          answered={sectionQuestions.filter((q) => isAnswered(perProblem[q.slug])).length}
          total={sectionQuestions.length}
          sectionLeftMs={dialog.sectionLeftMs}
          overallLeftMs={dialog.overallLeftMs}
          busy={busy}
          onCancel={() => setDialog(null)}
          onConfirm={() => void confirmSection()}
        />
      )}
      {dialog?.kind === 'end' && (
        <EndExamDialog
          attempted={attempt.questions.filter((q) => isAnswered(perProblem[q.slug])).length}
          total={attempt.questions.length}
          busy={busy || ending}
          onCancel={() => setDialog(null)}
          onConfirm={() => void endExam('submitted')}
        />
      )}
      {ending && <EndingOverlay />}
    </div>
  )
}
