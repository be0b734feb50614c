// The verdict of one submission: the badge, the per-case chips with their details, and, for a
// failed one, a checklist to think through before the failing case is revealed.

import { useState } from 'react'
import { Check, Loader2, X } from 'lucide-react'
import { OutputDiff } from './OutputDiff'
import { memoryText } from '../memoryText'
import { VERDICT_COLORS, verdictLabel, type Submission, type SubmissionCase } from './store'

const CHECKLIST = [
  'Boundary conditions (first/last element, min/max constraint values)',
  'Empty or single-element inputs',
  'Duplicate or repeated values',
  'Negative numbers and zero',
  'Very large inputs — is your complexity good enough?',
  'Integer overflow on sums/products',
  'Output format: extra spaces, trailing newline, wrong separator',
]

// Verdicts after which there is no failing case to think about or reveal: a build that failed ran none.
const NO_FAILING_CASE: string[] = ['Accepted', 'Pending', 'Compilation Error']

function Panel({ label, text }: { label: string; text: string | undefined }) {
  return (
    <div className="flex flex-col gap-1">
      <div className="text-xs font-semibold text-[var(--text-soft)]">{label}</div>
      <pre
        className="overflow-auto rounded-lg border border-[var(--line)] bg-[var(--surface-2,var(--surface))] p-2 font-mono text-xs whitespace-pre-wrap"
        style={{ maxHeight: 180 }}
      >
        {text ? text : '(empty)'}
      </pre>
    </div>
  )
}

export function CaseIo({ c }: { c: SubmissionCase }) {
  return (
    <div className="flex flex-col gap-2">
      <Panel label="Input" text={c.stdin} />
      {c.expected && c.expected.trim() !== '' ? (
        <OutputDiff expected={c.expected} actual={c.got ?? ''} />
      ) : (
        <Panel label="Your Output" text={c.got} />
      )}
    </div>
  )
}

function TimeMemory({ timeMs, memoryMb }: { timeMs?: number | null; memoryMb?: number | null }) {
  return (
    <>
      {typeof timeMs === 'number' && <span>{timeMs} ms</span>}
      {typeof memoryMb === 'number' && <span>{memoryText(memoryMb)} MB</span>}
    </>
  )
}

export function SubmissionResult({
  submission,
  running = false,
}: {
  submission: Submission | null | undefined
  running?: boolean
}) {
  const [open, setOpen] = useState<number | null>(null)
  const [revealed, setRevealed] = useState(false)
  const [shownId, setShownId] = useState<string | undefined>(submission?.id)
  if (shownId !== submission?.id) {
    setShownId(submission?.id)
    setOpen(null)
    setRevealed(false)
  }

  if (!submission && !running)
    return (
      <p className="p-4 text-sm text-[var(--text-soft)]">
        Submit to judge against all test cases (sample + hidden). You can keep solving while it runs.
      </p>
    )
  const s = submission
  const queued = s?.status === 'Queued' && !running
  if (queued || running || s?.status === 'Running') {
    const text = queued ? 'Queued…' : s?.phase === 'judging' ? `Judging… ${s.passed}/${s.total}` : 'Compiling…'
    return (
      <div className="flex items-center gap-2 p-4 text-sm" role="status">
        <Loader2 size={16} className="animate-spin" />
        <span>{text}</span>
      </div>
    )
  }
  if (!s) return null
  const cases = s.cases ?? []
  const failed = s.status === 'Failed'
  const failing = [...cases].filter((c) => !c.pass).sort((a, b) => a.index - b.index)[0]
  const position = (c: SubmissionCase) => cases.indexOf(c) + 1

  return (
    <div className="flex flex-col gap-3 p-4 text-sm" data-testid="submission-result">
      {s.verdict !== 'Pending' && !failed && (
        <div
          className="flex items-center gap-2 text-lg font-semibold"
          style={{ color: VERDICT_COLORS[s.verdict] }}
          data-testid="verdict"
        >
          {s.verdict === 'Accepted' ? <Check size={20} /> : <X size={20} />}
          {s.verdict}
        </div>
      )}
      {cases.length > 0 && (
        <div className="flex flex-wrap gap-3 text-[var(--text-soft)]">
          <span data-testid="passed-count">
            {s.passed}/{s.total} passed
          </span>
          <TimeMemory timeMs={s.runtimeMs} memoryMb={s.memoryMb} />
        </div>
      )}
      {failed && <p className="text-[var(--red)]">{s.error || 'Judging failed.'}</p>}
      {s.verdict === 'Compilation Error' && s.compileOutput && <Panel label="Compiler Output" text={s.compileOutput} />}
      {cases.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {cases.map((c, i) => (
            <button
              key={i}
              type="button"
              className="h-7 min-w-7 rounded-md px-2 text-xs font-semibold text-white"
              style={{
                background: c.pass ? 'var(--green-fill)' : 'var(--red-fill)',
                outline: open === i ? '2px solid var(--blue)' : undefined,
              }}
              title={`Case ${i + 1}${c.hidden ? ' (hidden)' : ''} — ${c.pass ? 'passed' : c.verdict}`}
              onClick={() => setOpen(open === i ? null : i)}
            >
              {i + 1}
            </button>
          ))}
        </div>
      )}
      {open !== null && cases[open] && (
        <div className="flex flex-col gap-2 rounded-lg border border-[var(--line)] p-3" data-testid="case-detail">
          <div className="flex flex-wrap items-center gap-3">
            <strong>
              Case {open + 1}
              {cases[open].hidden ? ' (hidden)' : ''}
            </strong>
            <span>{cases[open].pass ? 'Passed' : verdictLabel(cases[open].verdict)}</span>
            <TimeMemory timeMs={cases[open].timeMs} memoryMb={cases[open].memoryMb} />
          </div>
          {cases[open].hidden ? (
            <p className="text-[var(--text-soft)]">Inputs and expected output for hidden cases are kept secret.</p>
          ) : (
            <CaseIo c={cases[open]} />
          )}
        </div>
      )}
      {!failed && s.phase === 'done' && !NO_FAILING_CASE.includes(s.verdict) && (
        <div className="flex flex-col gap-2 rounded-lg border border-[var(--line)] p-3" data-testid="failed-box">
          <p>Your solution failed. Think about possible edge cases before revealing the failing test case.</p>
          <ul className="list-disc pl-5 text-[var(--text-soft)]">
            {CHECKLIST.map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
          {!revealed ? (
            <button
              type="button"
              className="self-start rounded-lg border border-[var(--line)] px-3 py-1.5 text-xs font-semibold"
              onClick={() => setRevealed(true)}
            >
              Reveal failed test case
            </button>
          ) : failing ? (
            failing.hidden ? (
              <p data-testid="revealed">
                Failing on a <strong>hidden</strong> test case (#{position(failing)}) — its inputs are kept secret.
                Verdict: <strong>{verdictLabel(failing.verdict)}</strong>. Re-check the debugging checklist above; the
                visible samples may not cover this edge.
              </p>
            ) : (
              <div className="flex flex-col gap-2" data-testid="revealed">
                <p>
                  Failing on sample case #{position(failing)} — {verdictLabel(failing.verdict)}
                </p>
                <CaseIo c={failing} />
              </div>
            )
          ) : null}
        </div>
      )}
    </div>
  )
}
