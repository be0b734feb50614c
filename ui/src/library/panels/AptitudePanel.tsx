import { useState } from 'react'
import { coachAptitudeAnswer, MarkdownView, type AptitudeCoaching, type Question } from '@/content'
import { gradeChoice, gradeNumericAnswer, type AptitudeGrade } from './answers'
import { OptionList, PanelFrame, PanelHeading, PRIMARY_BUTTON, QUIET_BUTTON } from './parts'
import { messageOf, useLatestRequest } from './useLatestRequest'

export interface PanelProps {
  question: Question
  onCorrect?: () => void
  onAttempt?: () => void
}

type Coaching =
  | { state: 'idle' }
  | { state: 'loading' }
  | { state: 'done'; record: AptitudeCoaching }
  | { state: 'failed'; error: string }

const scoreColor = (score: number) => (score >= 70 ? 'var(--green)' : score >= 40 ? 'var(--orange)' : 'var(--red)')

function Md({ text }: { text: string }) {
  return <MarkdownView>{text}</MarkdownView>
}

function List({ items, numbered }: { items: string[]; numbered?: boolean }) {
  const Tag = numbered ? 'ol' : 'ul'
  return (
    <Tag className={`${numbered ? 'list-decimal' : 'list-disc'} flex flex-col gap-1 pl-5 text-sm`}>
      {items.map((item, i) => (
        <li key={i}>
          <Md text={item} />
        </li>
      ))}
    </Tag>
  )
}

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string' && v.trim() !== '') : []

// The interviewer's note comes as prose or as a small record of named remarks.
function reportText(report: unknown): string {
  if (typeof report === 'string') return report
  if (typeof report !== 'object' || report === null) return ''
  return Object.entries(report as Record<string, unknown>)
    .filter(([, v]) => v !== null && v !== undefined && v !== '')
    .map(([k, v]) => `**${k.replace(/_/g, ' ')}:** ${typeof v === 'string' ? v : JSON.stringify(v)}`)
    .join('\n\n')
}

function Block({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <h4 className="text-xs font-semibold tracking-wide text-[var(--text-soft)] uppercase">{title}</h4>
      {children}
    </div>
  )
}

export function CoachingCard({ record }: { record: AptitudeCoaching }) {
  const score = typeof record.score === 'number' && Number.isFinite(record.score) ? record.score : null
  const steps = texts(record.approach_steps)
  const mistakes = texts(record.common_mistakes)
  const tips = texts(record.tips)
  const gaps = texts(record.concept_gaps)
  const report = reportText(record.interview_report)
  return (
    <div
      aria-label="AI evaluation"
      className="flex flex-col gap-3 rounded-xl border border-[var(--line)] bg-[var(--surface-2)] p-3"
    >
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold text-[var(--text-h)]">AI evaluation</h3>
        {score !== null && (
          <span className="text-sm font-semibold" style={{ color: scoreColor(score) }}>
            {score}/100
          </span>
        )}
      </div>
      {record.explanation && (
        <Block title="What happened">
          <Md text={record.explanation} />
        </Block>
      )}
      {record.why_correct && (
        <Block title="Why the correct answer is best">
          <Md text={record.why_correct} />
        </Block>
      )}
      {record.reasoning_feedback && (
        <Block title="On your working">
          <Md text={record.reasoning_feedback} />
        </Block>
      )}
      {steps.length > 0 && (
        <Block title="Correct approach">
          <List items={steps} numbered />
        </Block>
      )}
      {mistakes.length > 0 && (
        <Block title="Common mistakes">
          <List items={mistakes} />
        </Block>
      )}
      {tips.length > 0 && (
        <Block title="Tips & shortcuts">
          <List items={tips} />
        </Block>
      )}
      {gaps.length > 0 && (
        <Block title="Concepts to revise">
          <div className="flex flex-wrap gap-1">
            {gaps.map((gap, i) => (
              <span key={i} className="rounded-full border border-[var(--line)] px-2 py-0.5 text-xs">
                <Md text={gap} />
              </span>
            ))}
          </div>
        </Block>
      )}
      {report && (
        <Block title="Interviewer's note">
          <Md text={report} />
        </Block>
      )}
      {record.provider && <p className="text-[11px] text-[var(--text-soft)]">graded by {record.provider}</p>}
    </div>
  )
}

export function AptitudePanel({ question, onCorrect, onAttempt }: PanelProps) {
  const mcq = question.mcq && question.mcq.options.length > 0 ? question.mcq : null
  const numeric = question.numeric
  const [chosen, setChosen] = useState<number | null>(null)
  const [text, setText] = useState('')
  const [working, setWorking] = useState('')
  const [grade, setGrade] = useState<AptitudeGrade | null>(null)
  const [coaching, setCoaching] = useState<Coaching>({ state: 'idle' })
  const request = useLatestRequest()

  const canSubmit = grade === null && (mcq ? chosen !== null : text.trim() !== '')

  const submit = () => {
    // the ref, not the state: a second click in the same tick must see the first submission
    if (request.busy.current || grade !== null || !canSubmit) return
    const local = mcq ? gradeChoice(mcq, chosen) : numeric ? gradeNumericAnswer(numeric, text) : null
    if (!local) return
    const ticket = request.start()
    setGrade(local)
    // solved first: the attempt then finds the question marked and writes nothing, so two writes
    // of one status can never land in the wrong order
    if (local.isCorrect) onCorrect?.()
    onAttempt?.()
    setCoaching({ state: 'loading' })
    coachAptitudeAnswer(
      question,
      {
        isCorrect: local.isCorrect,
        ...(mcq ? { chosenIndex: chosen } : { userAnswer: text }),
        ...(working.trim() ? { reasoning: working } : {}),
      },
      ticket.signal,
    ).then(
      (record) => ticket.current() && setCoaching({ state: 'done', record }),
      (error: unknown) => ticket.current() && setCoaching({ state: 'failed', error: messageOf(error) }),
    )
  }

  const reset = () => {
    request.cancel()
    setChosen(null)
    setText('')
    setWorking('')
    setGrade(null)
    setCoaching({ state: 'idle' })
  }

  return (
    <PanelFrame label="Your answer">
      <PanelHeading title={mcq ? 'Choose the correct answer' : 'Enter your answer'} mark="AI-coached" />
      {mcq ? (
        <OptionList
          options={mcq.options}
          letters={6}
          chosen={chosen}
          submitted={grade !== null}
          correct={grade?.method === 'mcq' ? grade.correctIndex : -1}
          onChoose={setChosen}
        />
      ) : (
        <div className="flex items-center gap-2">
          <input
            type="text"
            inputMode="decimal"
            aria-label="Your answer"
            placeholder="Type your numeric answer…"
            value={text}
            disabled={grade !== null}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault()
                submit()
              }
            }}
            className="min-w-0 flex-1 rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-2 text-sm"
          />
          {numeric?.unit && <span className="text-sm text-[var(--text-soft)]">{numeric.unit}</span>}
        </div>
      )}
      {grade === null && (
        <label className="flex flex-col gap-1 text-sm">
          <span className="text-[var(--text-h)]">
            Show your working{' '}
            <span className="text-xs text-[var(--text-soft)]">(optional — the AI will critique it)</span>
          </span>
          <textarea
            rows={4}
            value={working}
            onChange={(e) => setWorking(e.target.value)}
            placeholder="Jot how you got your answer. If you're wrong, this lets the AI pinpoint exactly where your reasoning slipped."
            className="rounded-lg border border-[var(--line)] bg-[var(--surface)] px-3 py-2 text-sm"
          />
        </label>
      )}
      {grade === null ? (
        <button type="button" className={`${PRIMARY_BUTTON} self-start`} disabled={!canSubmit} onClick={submit}>
          Submit answer
        </button>
      ) : (
        <div className="flex flex-wrap items-center gap-3">
          <p
            role="status"
            className="text-sm font-semibold"
            style={{ color: grade.isCorrect ? 'var(--green)' : 'var(--red)' }}
          >
            {grade.isCorrect ? 'Correct!' : 'Not quite.'}
            {grade.method === 'numerical' && (
              <span className="ml-2 font-normal text-[var(--text)]">
                answer: {grade.correctValue}
                {numeric?.unit ? ` ${numeric.unit}` : ''}
              </span>
            )}
          </p>
          <button type="button" className={QUIET_BUTTON} onClick={reset}>
            Try again
          </button>
        </div>
      )}
      {coaching.state === 'loading' && (
        <p className="text-sm text-[var(--text-soft)]">Generating personalised feedback…</p>
      )}
      {coaching.state === 'failed' && (
        <div role="alert" className="flex flex-col gap-1 rounded-lg border border-[var(--line)] p-3 text-sm">
          <p className="font-medium text-[var(--text-h)]">AI coaching is unavailable right now.</p>
          <p>
            Your answer was still graded above. Open the <b>Solution</b> tab for the full worked explanation.
          </p>
          {coaching.error && <p className="text-xs text-[var(--text-soft)]">{coaching.error}</p>}
        </div>
      )}
      {coaching.state === 'done' && <CoachingCard record={coaching.record} />}
    </PanelFrame>
  )
}
