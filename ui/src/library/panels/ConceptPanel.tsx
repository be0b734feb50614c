import { useState } from 'react'
import { gradeConceptAnswer, type ConceptVerdict } from '@/content'
import type { PanelProps } from './AptitudePanel'
import { PanelFrame, PanelHeading, PRIMARY_BUTTON, QUIET_BUTTON } from './parts'
import { messageOf, useLatestRequest } from './useLatestRequest'

type Grading =
  | { state: 'idle' }
  | { state: 'grading' }
  | { state: 'done'; verdict: ConceptVerdict }
  | { state: 'failed'; error: string }

export function verdictLabel(verdict: unknown): string {
  return verdict === 'correct' ? 'Correct' : verdict === 'partially_correct' ? 'Partially correct' : 'Incorrect'
}

const verdictColor = (verdict: unknown) =>
  verdict === 'correct' ? 'var(--green)' : verdict === 'partially_correct' ? 'var(--orange)' : 'var(--red)'

const criteria = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : [])

export function ConceptPanel({ question, onCorrect, onAttempt }: PanelProps) {
  const [answer, setAnswer] = useState('')
  const [grading, setGrading] = useState<Grading>({ state: 'idle' })
  const request = useLatestRequest()
  const locked = grading.state === 'grading' || grading.state === 'done'

  const submit = () => {
    if (request.busy.current || locked || answer.trim() === '') return
    const ticket = request.start()
    onAttempt?.()
    setGrading({ state: 'grading' })
    gradeConceptAnswer(question, answer, ticket.signal).then(
      (verdict) => {
        if (!ticket.current()) return
        request.finish(ticket)
        setGrading({ state: 'done', verdict })
        if (verdict.is_correct === true) onCorrect?.()
      },
      (error: unknown) => {
        if (!ticket.current()) return
        request.finish(ticket)
        setGrading({ state: 'failed', error: messageOf(error) })
      },
    )
  }

  const reset = () => {
    request.cancel()
    setAnswer('')
    setGrading({ state: 'idle' })
  }

  return (
    <PanelFrame label="Your answer">
      <PanelHeading title="Write your answer" mark="AI-graded" />
      <textarea
        rows={8}
        aria-label="Your answer"
        value={answer}
        readOnly={locked}
        onChange={(e) => setAnswer(e.target.value)}
        placeholder="Type your answer here — a few sentences is plenty."
        className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-2 text-sm read-only:opacity-80"
      />
      {locked ? (
        <button type="button" className={`${QUIET_BUTTON} self-start`} onClick={reset}>
          Try another answer
        </button>
      ) : (
        <button
          type="button"
          className={`${PRIMARY_BUTTON} self-start`}
          disabled={answer.trim() === ''}
          onClick={submit}
        >
          Submit
        </button>
      )}
      {grading.state === 'grading' && (
        <p className="text-sm text-[var(--text-soft)]">The AI grader is reading your answer against the rubric…</p>
      )}
      {grading.state === 'failed' && (
        <p role="alert" className="rounded-lg border border-[var(--line)] p-3 text-sm">
          AI grading is unavailable right now ({grading.error || 'unknown error'}). Check the <b>Solution</b> tab and
          self-assess for now — you can retry submitting anytime.
        </p>
      )}
      {grading.state === 'done' && <VerdictCard verdict={grading.verdict} />}
    </PanelFrame>
  )
}

function VerdictCard({ verdict }: { verdict: ConceptVerdict }) {
  const matched = criteria(verdict.matched_criteria)
  const missed = criteria(verdict.missed_criteria)
  const score = typeof verdict.score === 'number' && Number.isFinite(verdict.score) ? verdict.score : null
  return (
    <div
      aria-label="Verdict"
      className="flex flex-col gap-2 rounded-xl border border-[var(--line)] bg-[var(--surface-2)] p-3 text-sm"
    >
      <p className="font-semibold" style={{ color: verdictColor(verdict.verdict) }}>
        {verdictLabel(verdict.verdict)}
        {score !== null && ` · ${score}/100`}
      </p>
      {verdict.feedback && <p className="whitespace-pre-wrap text-[var(--text-h)]">{verdict.feedback}</p>}
      {matched.length > 0 && <p>Hit: {matched.join(' · ')}</p>}
      {missed.length > 0 && <p>Missed: {missed.join(' · ')}</p>}
    </div>
  )
}
