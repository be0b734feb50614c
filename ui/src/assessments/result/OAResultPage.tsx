// The result page of a finished attempt: score and its parts, the per-problem table, analysis
// charts, history, feedback, everything written, the Codeforces re-check, the integrity counters,
// penalties and the integrity report, and a follow-up exam on the weakest topics.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react'
import { Link, Navigate, useNavigate, useParams } from 'react-router'
import { LoaderCircle, RotateCcw } from 'lucide-react'
import { asRecord } from '@/core/record'
import { useFrameParts } from '@/core/frameParts'
import { dbGetOaAttempt, dbListOaAttempts } from '@/core/lib/db'
import { cardClass, cardStyle, primaryButtonClass, primaryButtonStyle } from '@/core/theme'
import { loadPoolSection, POOL_SECTIONS } from '../oa'
import { examMode, type PoolQuestion, type ScoreRecord } from '../oaEngine'
import { useAttemptActions } from '../useOAAttempt'
import type { AttemptDoc } from '../attemptModel'
import { IntegrityPenalties } from './IntegrityPenalties'
import { OAIntegrityReport } from './OAIntegrityReport'
import { DifficultyCard, HistoryCard, TimeCard, TopicCard } from './ResultCharts'
import { AiFeedback, CodeforcesRecheck, IntegrityTiles, Submissions } from './ResultSections'
import {
  historyPoints,
  isInProgress,
  loadLectureIndex,
  minSec,
  planRetry,
  problemLink,
  shownResult,
  submissionAccuracy,
  type HistoryPoint,
  type LectureIndex,
  type ShownResult,
} from './resultModel'
import { Section } from './parts'
import { chainVerdict, hasFlaggedEvents, hasIntegrityRecord, judgedPolicy } from './reportModel'
import { useIntegrityLog } from './useIntegrityLog'
import { useProfileHandles } from '@/core/profileHandles'

type Loaded = { state: 'loading' } | { state: 'missing' } | { state: 'ready'; attempt: AttemptDoc }

export default function OAResultPage() {
  const { attemptId } = useParams()
  const { PageShell } = useFrameParts()
  const [loaded, setLoaded] = useState<Loaded>({ state: 'loading' })
  const [history, setHistory] = useState<HistoryPoint[]>([])
  const [lectures, setLectures] = useState<LectureIndex>(new Map())
  const { log } = useIntegrityLog(attemptId)
  const handle = useProfileHandles()?.codeforcesHandle ?? ''

  const load = useCallback(() => {
    if (!attemptId) return
    dbGetOaAttempt(attemptId)
      .then((doc) => {
        const record = asRecord(doc)
        setLoaded(
          record ? { state: 'ready', attempt: { ...record, id: attemptId } as AttemptDoc } : { state: 'missing' },
        )
      })
      .catch((e: unknown) => {
        console.error('[OAResult] load failed:', e)
        setLoaded({ state: 'missing' })
      })
    dbListOaAttempts()
      .then((rows) =>
        setHistory(
          historyPoints(
            rows.map((row) => ({ ...(asRecord(row.payload) ?? {}), id: row.id })),
            attemptId,
          ),
        ),
      )
      .catch((e: unknown) => console.error('[OAResult] history failed:', e))
  }, [attemptId])

  useEffect(load, [load])
  useEffect(() => {
    let live = true
    void loadLectureIndex().then((index) => live && setLectures(index))
    return () => {
      live = false
    }
  }, [])

  if (loaded.state === 'loading')
    return (
      <PageShell title="OA Result">
        <div className="flex justify-center py-16" role="status" aria-label="Loading">
          <LoaderCircle className="animate-spin" size={28} style={{ color: 'var(--blue)' }} />
        </div>
      </PageShell>
    )
  if (loaded.state === 'missing')
    return (
      <PageShell title="OA Result">
        <div className="flex flex-col items-center gap-2 py-16 text-center">
          <h2 className="text-lg font-semibold" style={{ color: 'var(--ink)' }}>
            Attempt not found
          </h2>
          <p className="text-sm" style={{ color: 'var(--text-soft)' }}>
            This OA attempt doesn&apos;t exist on this machine.
          </p>
          <Link to="/oa" className="text-sm font-medium" style={{ color: 'var(--blue)' }}>
            Back to OA Simulator
          </Link>
        </div>
      </PageShell>
    )
  if (isInProgress(loaded.attempt.status)) return <Navigate to={`/oa/${loaded.attempt.id}`} replace />
  return (
    <ResultView
      attempt={loaded.attempt}
      history={history}
      lectures={lectures}
      log={log}
      handle={handle}
      onReload={load}
    />
  )
}

function ResultView({
  attempt,
  history,
  lectures,
  log,
  handle,
  onReload,
}: {
  attempt: AttemptDoc
  history: HistoryPoint[]
  lectures: LectureIndex
  log: ReturnType<typeof useIntegrityLog>['log']
  handle: string
  onReload: () => void
}) {
  const { PageShell } = useFrameParts()
  const navigate = useNavigate()
  const { createAttempt } = useAttemptActions()
  const result = useMemo(() => shownResult(attempt), [attempt])
  // Penalties, risk and the summary all read the stored chain under the policy it was sealed with.
  const verify = log.state === 'ready' ? log.verify : null
  const judged = useMemo(() => judgedPolicy(attempt.proctoring, verify ?? []), [attempt.proctoring, verify])
  const policy = judged.policy
  const reported = log.state === 'ready' && hasIntegrityRecord(log.verify, attempt.integrityAnchors)
  const flaggedInLog = useMemo(() => reported && log.state === 'ready' && hasFlaggedEvents(log.events), [reported, log])
  // A log changed after the exam says nothing clean about it, whatever counters are left.
  const logAltered = useMemo(() => {
    if (!reported) return false
    const { badge } = chainVerdict(verify ?? [], attempt.integrityAnchors, judged.matches)
    return badge === 'Log tampered' || badge === 'Modified after submit'
  }, [reported, verify, attempt.integrityAnchors, judged.matches])
  const accuracyPct = useMemo(() => submissionAccuracy(attempt, result), [attempt, result])
  const [retrying, setRetrying] = useState(false)
  const retryLatch = useRef(false)

  const retry = async () => {
    if (retryLatch.current) return
    retryLatch.current = true
    setRetrying(true)
    try {
      const sections = await Promise.all(POOL_SECTIONS.map((s) => loadPoolSection(s).catch(() => [])))
      const plan = planRetry(attempt, result, sections.flat() as PoolQuestion[])
      if (plan) navigate(`/oa/${await createAttempt(plan)}`)
    } catch (e) {
      console.error('[OAResult] retry failed:', e)
    } finally {
      retryLatch.current = false
      setRetrying(false)
    }
  }

  return (
    <PageShell
      title={attempt.title || 'OA Result'}
      subtitle="OA results & analytics"
      backTo="/oa"
      backLabel="Back to OA Simulator"
      actions={
        <div className="flex flex-wrap items-center gap-2">
          <span className="rounded-full border px-2.5 py-1 text-xs font-medium" style={{ borderColor: 'var(--line)' }}>
            {examMode(attempt.mode).label} mode
          </span>
          {attempt.status === 'expired' && (
            <span
              className="rounded-full px-2.5 py-1 text-xs font-semibold"
              style={{ background: 'rgba(245, 158, 11, 0.15)', color: '#d97706' }}
            >
              Auto-submitted (time up)
            </span>
          )}
          <button
            type="button"
            className={`${primaryButtonClass} flex items-center gap-1.5`}
            style={primaryButtonStyle}
            disabled={retrying}
            onClick={() => void retry()}
          >
            {retrying ? <LoaderCircle className="animate-spin" size={15} /> : <RotateCcw size={15} />}
            Retry Weak Areas
          </button>
        </div>
      }
    >
      <div className="flex flex-col gap-6">
        <SummaryCards result={result} accuracyPct={accuracyPct} />
        <Breakdown result={result} lectures={lectures} />
        <div className="grid gap-6 lg:grid-cols-2">
          <TopicCard topics={result.topicBreakdown} />
          <DifficultyCard rows={result.difficultyBreakdown} />
          <TimeCard questions={result.perQuestion} />
          <HistoryCard points={history} />
        </div>
        <AiFeedback questions={result.perQuestion} />
        <Submissions attempt={attempt} />
        <CodeforcesRecheck attempt={attempt} result={result} handle={handle} onSolved={onReload} />
        <Section title="Integrity log" subtitle="Behaviour tracked during the exam" testId="oa-integrity-log">
          <IntegrityTiles antiCheat={attempt.antiCheat} flaggedInLog={flaggedInLog} logAltered={logAltered} />
        </Section>
        <IntegrityPenalties log={log} policy={policy} score={result.score} maxScore={result.maxScore} />
        <OAIntegrityReport
          attemptId={attempt.id}
          policy={policy}
          policyLabel={policy.label}
          anchors={attempt.integrityAnchors}
          log={log}
          policyMatches={judged.matches}
        />
      </div>
    </PageShell>
  )
}

function Card({ label, value, note, testId }: { label: string; value: string; note: string; testId: string }) {
  return (
    <div className={cardClass} style={cardStyle} data-testid={testId}>
      <div className="text-xs font-medium" style={{ color: 'var(--text-soft)' }}>
        {label}
      </div>
      <div className="mt-1 text-2xl font-bold" style={{ color: 'var(--ink)' }}>
        {value}
      </div>
      <div className="mt-1 text-xs" style={{ color: 'var(--text-soft)' }}>
        {note}
      </div>
    </div>
  )
}

function SummaryCards({ result, accuracyPct }: { result: ScoreRecord; accuracyPct: number | null }) {
  const m = result.marking
  const marking = m
    ? `Coding E${m.codingMarks.Easy}/M${m.codingMarks.Medium}/H${m.codingMarks.Hard} · MCQ −${m.negativeMarks}`
    : `${result.scorePct}% of max`
  return (
    <div className="grid gap-4 sm:grid-cols-2 lg:grid-cols-4">
      <Card label="Score" value={`${result.score} / ${result.maxScore}`} note={marking} testId="oa-card-score" />
      <Card
        label="Problems solved"
        value={`${result.solvedCount} / ${result.questionCount}`}
        note=""
        testId="oa-card-solved"
      />
      <Card
        label="Test cases passed"
        value={`${result.passedCases} / ${result.totalCases}`}
        note=""
        testId="oa-card-cases"
      />
      <Card
        label="Submission accuracy"
        value={accuracyPct === null ? '—' : `${accuracyPct}%`}
        note={accuracyPct === null ? 'no submissions' : 'AC ÷ all subs'}
        testId="oa-card-accuracy"
      />
    </div>
  )
}

function Breakdown({ result, lectures }: { result: ShownResult; lectures: LectureIndex }) {
  const heads = ['Problem', 'Diff', 'Status', 'Cases', 'Wrong', 'First AC', 'Time']
  return (
    <Section title="Per-problem breakdown" testId="oa-breakdown">
      <div className="overflow-x-auto">
        <table className="w-full text-left text-sm" style={{ color: 'var(--ink)' }}>
          <thead>
            <tr className="text-xs" style={{ color: 'var(--text-soft)' }}>
              {heads.map((h) => (
                <th key={h} className="py-1.5 pr-3 font-medium">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {result.perQuestion.map((q) => (
              <tr key={q.slug} className="border-t" style={{ borderColor: 'var(--line)' }}>
                <td className="py-2 pr-3">
                  <Link
                    to={problemLink(q, lectures)}
                    className="font-medium hover:underline"
                    style={{ color: 'var(--blue)' }}
                  >
                    {q.title}
                  </Link>
                </td>
                <td className="py-2 pr-3">{q.difficulty}</td>
                <td className="py-2 pr-3" style={{ color: q.solved ? '#16a34a' : 'var(--text-soft)' }}>
                  {q.solved ? '● Solved' : '○ Unsolved'}
                </td>
                <td className="py-2 pr-3">{q.bestTotal > 0 ? `${q.bestPassed}/${q.bestTotal}` : '—'}</td>
                <td className="py-2 pr-3">{q.wrongSubmissions}</td>
                <td className="py-2 pr-3">{minSec(q.firstAcMs)}</td>
                <td className="py-2 pr-3">{q.timeSpentMs > 0 ? minSec(q.timeSpentMs) : '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Section>
  )
}
