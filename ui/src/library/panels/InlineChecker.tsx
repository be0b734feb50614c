import { useState } from 'react'
import { MarkdownView, type Question } from '@/content'
import { gradeNumeric } from '@/runner'
import { PanelHeading, PRIMARY_BUTTON, QUIET_BUTTON } from './parts'

type Result = { correct: boolean; text: string } | null

/** A self-check under the statement; what the user marks here stays out of the bank's statuses. */
export function InlineChecker({ question }: { question: Pick<Question, 'numeric' | 'expected' | 'solution'> }) {
  const [answer, setAnswer] = useState('')
  const [revealed, setRevealed] = useState(false)
  const [result, setResult] = useState<Result>(null)
  const model = question.expected || question.solution

  const reset = () => {
    setAnswer('')
    setRevealed(false)
    setResult(null)
  }

  const check = () => {
    if (!question.numeric || answer.trim() === '') return
    const graded = gradeNumeric(question.numeric, answer)
    setResult({ correct: graded.correct, text: graded.feedback })
  }

  if (!question.numeric && !model) return null
  return (
    <div aria-label="Check your answer" className="mt-6 flex flex-col gap-3 rounded-xl border border-[var(--line)] p-4">
      <PanelHeading title="Check your answer" />
      {question.numeric ? (
        <div className="flex items-center gap-2">
          <input
            type="text"
            inputMode="decimal"
            aria-label="Your answer"
            placeholder="Type your numeric answer..."
            value={answer}
            disabled={result !== null}
            onChange={(e) => setAnswer(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault()
                check()
              }
            }}
            className="min-w-0 flex-1 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-2 text-sm"
          />
          {question.numeric.unit && <span className="text-sm text-[var(--text-soft)]">{question.numeric.unit}</span>}
          <button
            type="button"
            className={PRIMARY_BUTTON}
            disabled={result !== null || answer.trim() === ''}
            onClick={check}
          >
            Submit
          </button>
        </div>
      ) : (
        <>
          <textarea
            rows={5}
            aria-label="Your answer"
            placeholder="Type your answer..."
            value={answer}
            readOnly={revealed}
            onChange={(e) => setAnswer(e.target.value)}
            className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-2 text-sm"
          />
          {!revealed ? (
            <button
              type="button"
              className="self-start rounded-lg border border-dashed border-[var(--line-strong)] px-3 py-2 text-sm"
              onClick={() => setRevealed(true)}
            >
              Reveal model answer
            </button>
          ) : (
            <>
              <p className="text-xs text-[var(--text-soft)]">
                AI grading needs an internet connection — unavailable offline. Compare against the model answer and
                grade yourself.
              </p>
              <MarkdownView>{model}</MarkdownView>
              {result === null && (
                <div className="flex gap-2">
                  <button
                    type="button"
                    className={QUIET_BUTTON}
                    onClick={() => setResult({ correct: true, text: 'Marked correct.' })}
                  >
                    I got it right
                  </button>
                  <button
                    type="button"
                    className={QUIET_BUTTON}
                    onClick={() => setResult({ correct: false, text: 'Marked incorrect.' })}
                  >
                    I got it wrong
                  </button>
                </div>
              )}
            </>
          )}
        </>
      )}
      {result && (
        <div className="flex items-center gap-3">
          <p
            role="status"
            className="text-sm font-medium"
            style={{ color: result.correct ? 'var(--green)' : 'var(--red)' }}
          >
            {result.text}
          </p>
          <button type="button" className={QUIET_BUTTON} onClick={reset}>
            Try again
          </button>
        </div>
      )}
    </div>
  )
}
