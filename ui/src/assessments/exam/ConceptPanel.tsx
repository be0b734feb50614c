// The concept answer panel of the exam: a multiple-choice or numeric answer graded on this machine
// when submitted, or a free-text answer that the candidate marks against the model answer. Scores
// only appear on the report once the exam ends.

import { forwardRef, useImperativeHandle, useRef, useState, type ReactNode } from 'react'
import { CheckCircle2, Send, XCircle } from 'lucide-react'
import { now as clockNow } from '@/core/clock'
import { MarkdownView } from '@/content'
import { gradeMcq, gradeNumeric } from '@/runner'
import type { PanelHandle, PanelProps } from './panelTypes'

const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
const NO_MODEL_ANSWER = '_No model answer authored for this question._'

const primaryButton =
  'flex items-center gap-1.5 self-start rounded-lg px-4 py-1.5 text-sm font-semibold text-white disabled:opacity-50'

export const ConceptPanel = forwardRef<PanelHandle, PanelProps>(function ConceptPanel(props, ref) {
  return <ConceptPanelBody key={props.question.slug} {...props} ref={ref} />
})

const ConceptPanelBody = forwardRef<PanelHandle, PanelProps>(function ConceptPanelBody(props, ref) {
  const { question, locked, getCode, saveCode, recordResult, onSubmitted } = props
  const slug = question.slug
  const mcq = question.mcq && question.mcq.options.length > 0 ? question.mcq : null
  const numeric = mcq ? null : question.numeric
  const graded = Boolean(mcq || numeric)

  const [choice, setChoice] = useState<number | null>(() => {
    const stored = getCode(slug, 'mcq')
    const index = stored !== null && /^\d+$/.test(stored) ? Number(stored) : NaN
    return mcq && index < mcq.options.length ? index : null
  })
  const [value, setValue] = useState(() => getCode(slug, 'numeric') ?? '')
  const [text, setText] = useState(() => getCode(slug, 'answer') ?? '')
  const [submitted, setSubmitted] = useState(false)
  const [revealed, setRevealed] = useState(false)
  const [assessed, setAssessed] = useState(false)
  // a second click before the re-render must not record twice
  const done = useRef(false)

  const hasAnswer = mcq ? choice !== null : numeric ? value.trim() !== '' : text.trim() !== ''

  const submitGraded = (): Promise<unknown> | null => {
    if (locked || done.current || !hasAnswer) return null
    done.current = true
    const grade = mcq ? gradeMcq(question, choice) : gradeNumeric(numeric, value)
    const verdict = grade.correct ? 'Accepted' : 'Wrong Answer'
    recordResult(slug, { verdict, timeMs: clockNow(), aiScore: grade.score, aiMethod: grade.method })
    setSubmitted(true)
    onSubmitted(slug, { verdict })
    return Promise.resolve()
  }

  const reveal = () => {
    if (!locked) setRevealed(true)
  }

  const assess = (right: boolean) => {
    if (locked || done.current) return
    done.current = true
    const verdict = right ? 'Accepted' : 'Wrong Answer'
    recordResult(slug, { verdict, timeMs: clockNow() })
    setAssessed(true)
    onSubmitted(slug, { verdict })
  }

  useImperativeHandle(ref, () => ({
    submit: () => {
      if (graded) return submitGraded()
      reveal()
      return null
    },
    hasContent: () => hasAnswer,
    kind: 'concept' as const,
    slug,
  }))

  const choose = (index: number) => {
    if (locked || submitted) return
    setChoice(index)
    saveCode(slug, 'mcq', String(index))
  }

  let body: ReactNode
  if (mcq)
    body = (
      <div role="radiogroup" aria-label="Options" className="flex flex-col gap-2">
        {mcq.options.map((option, i) => {
          const chosen = choice === i
          return (
            <button
              key={i}
              type="button"
              role="radio"
              aria-checked={chosen}
              disabled={locked || submitted}
              className="flex items-start gap-2 rounded-lg border px-3 py-2 text-left text-sm disabled:cursor-default"
              style={{
                borderColor: chosen ? 'var(--blue)' : 'var(--line)',
                background: chosen ? 'color-mix(in srgb, var(--blue) 10%, transparent)' : undefined,
              }}
              onClick={() => choose(i)}
            >
              <span className="font-semibold">{LETTERS[i] ?? i + 1}.</span>
              <span className="min-w-0 whitespace-pre-wrap">{option}</span>
            </button>
          )
        })}
      </div>
    )
  else if (numeric)
    body = (
      <label className="flex items-center gap-2 text-sm">
        <input
          type="text"
          inputMode="decimal"
          aria-label="Your numeric answer"
          className="w-48 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-1.5 text-[var(--ink)]"
          value={value}
          disabled={locked || submitted}
          onChange={(e) => {
            setValue(e.target.value)
            saveCode(slug, 'numeric', e.target.value)
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') submitGraded()
          }}
        />
        {numeric.unit && <span className="text-[var(--text-soft)]">{numeric.unit}</span>}
      </label>
    )
  else
    body = (
      <textarea
        aria-label="Your answer"
        className="min-h-40 w-full flex-1 resize-y rounded-lg border border-[var(--line)] bg-[var(--surface)] p-3 text-sm text-[var(--ink)]"
        placeholder="Write your answer…"
        value={text}
        readOnly={revealed}
        disabled={locked}
        onChange={(e) => {
          setText(e.target.value)
          saveCode(slug, 'answer', e.target.value)
        }}
      />
    )

  return (
    <div
      className="flex h-full min-h-0 flex-col gap-4 overflow-auto rounded-xl border border-[var(--line)] bg-[var(--surface)] p-4"
      data-testid="concept-panel"
      inert={props.covered}
    >
      <h3 className="text-sm font-semibold">
        Your answer
        <span className="font-normal text-[var(--text-soft)]">
          {graded ? ' Auto-graded — results after the OA' : ' Self-assessed · no auto-judge'}
        </span>
      </h3>
      {body}
      {graded ? (
        submitted ? (
          <p className="text-sm text-[var(--text-soft)]" role="status">
            Submitted. You&apos;ll see your score once you finish the OA — move on to the next question whenever
            you&apos;re ready.
          </p>
        ) : (
          <button
            type="button"
            className={primaryButton}
            style={{ background: 'var(--blue-fill)' }}
            disabled={locked || !hasAnswer}
            onClick={() => submitGraded()}
          >
            <Send size={14} /> Submit answer
          </button>
        )
      ) : !revealed ? (
        <button
          type="button"
          className={primaryButton}
          style={{ background: 'var(--blue-fill)' }}
          disabled={locked || !hasAnswer}
          onClick={reveal}
        >
          <Send size={14} /> Submit &amp; reveal model answer
        </button>
      ) : (
        <div className="flex flex-col gap-3">
          <section className="rounded-lg border border-[var(--line)] p-3" data-testid="model-answer">
            <h4 className="mb-2 text-sm font-semibold">Model answer</h4>
            <MarkdownView>{question.solution?.trim() ? question.solution : NO_MODEL_ANSWER}</MarkdownView>
          </section>
          {assessed ? (
            <p className="text-sm text-[var(--text-soft)]" role="status">
              Recorded — you can move to the next question.
            </p>
          ) : (
            <div className="flex flex-wrap items-center gap-2">
              <span className="text-sm font-medium">How did you do?</span>
              <button
                type="button"
                className="flex items-center gap-1 rounded-lg border border-[#16a34a] px-3 py-1 text-sm text-[var(--green)] disabled:opacity-50"
                disabled={locked}
                onClick={() => assess(true)}
              >
                <CheckCircle2 size={14} /> I got it right
              </button>
              <button
                type="button"
                className="flex items-center gap-1 rounded-lg border border-[#ef4444] px-3 py-1 text-sm text-[var(--red)] disabled:opacity-50"
                disabled={locked}
                onClick={() => assess(false)}
              >
                <XCircle size={14} /> I missed it
              </button>
            </div>
          )}
        </div>
      )}
    </div>
  )
})
