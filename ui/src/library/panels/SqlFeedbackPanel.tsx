import { CheckCircle2, CircleAlert, XCircle } from 'lucide-react'
import { useRef, useState } from 'react'
import type { Question } from '@/content'
import { gradeSqlRemotely, SqlRunner } from '@/runner'
import { PRIMARY_BUTTON, QUIET_BUTTON } from './parts'
import { messageOf, useLatestRequest } from './useLatestRequest'

type RemoteSqlGrade = Awaited<ReturnType<typeof gradeSqlRemotely>>
type Feedback =
  | { state: 'idle' }
  | { state: 'loading' }
  | { state: 'done'; grade: RemoteSqlGrade }
  | { state: 'failed'; error: string }

const VERDICTS = {
  correct: { label: 'Correct', color: 'var(--green)', Icon: CheckCircle2 },
  partially_correct: { label: 'Partially Correct', color: '#f59e0b', Icon: CircleAlert },
  incorrect: { label: 'Incorrect', color: 'var(--red)', Icon: XCircle },
}

export const sqlVerdictStyle = (verdict: unknown) =>
  verdict === 'correct'
    ? VERDICTS.correct
    : verdict === 'partially_correct'
      ? VERDICTS.partially_correct
      : VERDICTS.incorrect

const list = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : [])

export function SqlFeedbackPanel({
  question,
  section,
  onCorrect,
  onAttempt,
}: {
  question: Question
  section: string
  onCorrect?: () => void
  onAttempt?: () => void
}) {
  const query = useRef('')
  const [ran, setRan] = useState(false)
  const [feedback, setFeedback] = useState<Feedback>({ state: 'idle' })
  const [details, setDetails] = useState(false)
  const request = useLatestRequest()

  const ask = () => {
    const text = query.current
    if (request.busy.current || !ran || text.trim() === '') return
    const ticket = request.start()
    setFeedback({ state: 'loading' })
    setDetails(false)
    gradeSqlRemotely(question, text).then(
      (grade) => {
        if (!ticket.current()) return
        request.finish(ticket)
        setFeedback({ state: 'done', grade })
        if (grade?.verdict === 'correct') onCorrect?.()
      },
      (error: unknown) => {
        if (!ticket.current()) return
        request.finish(ticket)
        setFeedback({ state: 'failed', error: messageOf(error) || 'Failed to get AI feedback.' })
      },
    )
  }

  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="min-h-0 flex-1">
        <SqlRunner
          question={question}
          section={section}
          onAttempt={() => {
            setRan(true)
            onAttempt?.()
          }}
          onQueryChange={(text) => {
            query.current = text
          }}
        />
      </div>
      <div className="border-t border-[var(--line)] p-3" aria-label="AI feedback">
        {feedback.state === 'idle' && (
          <div className="flex flex-wrap items-center gap-3">
            <button
              type="button"
              className={PRIMARY_BUTTON}
              disabled={!ran}
              title={ran ? 'Get AI-powered feedback on your query' : 'Run your query first, then request AI feedback'}
              onClick={ask}
            >
              Get AI Feedback
            </button>
            <span className="text-xs text-[var(--text-soft)]">Optional — compare with the Solution tab first</span>
          </div>
        )}
        {feedback.state === 'loading' && <p className="text-sm text-[var(--text-soft)]">Analysing your query…</p>}
        {feedback.state === 'failed' && (
          <div role="alert" className="flex items-center gap-3 text-sm">
            <span className="text-[var(--red)]">{feedback.error}</span>
            <button type="button" className={QUIET_BUTTON} onClick={ask}>
              Retry
            </button>
          </div>
        )}
        {feedback.state === 'done' && (
          <SqlVerdictCard
            grade={feedback.grade}
            details={details}
            onToggleDetails={() => setDetails((d) => !d)}
            onDismiss={() => setFeedback({ state: 'idle' })}
          />
        )}
      </div>
    </div>
  )
}

function SqlVerdictCard({
  grade,
  details,
  onToggleDetails,
  onDismiss,
}: {
  grade: RemoteSqlGrade
  details: boolean
  onToggleDetails: () => void
  onDismiss: () => void
}) {
  const { label, color, Icon } = sqlVerdictStyle(grade?.verdict)
  const matched = list(grade?.matched_criteria)
  const missed = list(grade?.missed_criteria)
  return (
    <div aria-label="SQL verdict" className="flex max-h-72 flex-col gap-2 overflow-auto text-sm">
      <div className="flex items-center gap-2">
        <Icon size={18} style={{ color }} aria-hidden />
        <span className="font-semibold" style={{ color }}>
          {label}
        </span>
        {typeof grade?.score === 'number' && <span className="text-[var(--text-h)]">{grade.score}/100</span>}
        <button type="button" className="ml-auto text-xs text-[var(--text-soft)] underline" onClick={onDismiss}>
          Dismiss
        </button>
      </div>
      {grade?.feedback && <p className="whitespace-pre-wrap text-[var(--text-h)]">{grade.feedback}</p>}
      {matched.length + missed.length > 0 && (
        <>
          <button type="button" className="self-start text-xs text-[var(--blue)]" onClick={onToggleDetails}>
            {details ? 'Hide details' : 'Show details'}
          </button>
          {details && (
            <div className="flex flex-col gap-2">
              {matched.length > 0 && (
                <div>
                  <p className="font-medium text-[var(--green)]">✓ What you got right</p>
                  <ul className="list-disc pl-5">
                    {matched.map((c, i) => (
                      <li key={i}>{c}</li>
                    ))}
                  </ul>
                </div>
              )}
              {missed.length > 0 && (
                <div>
                  <p className="font-medium text-[var(--red)]">✗ What to improve</p>
                  <ul className="list-disc pl-5">
                    {missed.map((c, i) => (
                      <li key={i}>{c}</li>
                    ))}
                  </ul>
                </div>
              )}
            </div>
          )}
        </>
      )}
      {grade?.provider && <p className="text-[11px] text-[var(--text-soft)]">graded by {grade.provider}</p>}
    </div>
  )
}
