// The console's Testcase tab: a tab per case coloured by its last result, the case on screen with
// its input and expected output (editable only for the user's own cases), and what its run gave.

import { Copy, Loader2, Play, Plus, X } from 'lucide-react'
import {
  addCase,
  canClearCustom,
  caseTabColor,
  clearCustom,
  editCase,
  isBusy,
  removeCase,
  selectCase,
  selectedCase,
  statusOf,
  type CaseField,
  type CaseRunResult,
  type CasesState,
  type CaseTransition,
  type EditorCase,
} from './cases'
import { memoryText } from './memoryText'

export interface CasesTabProps {
  state: CasesState
  apply: (transition: CaseTransition) => void
  onRun: (c: EditorCase) => void
}

export function CasesTab({ state, apply, onRun }: CasesTabProps) {
  const busy = isBusy(state)
  const shown = selectedCase(state)
  return (
    <div className="flex min-h-0 flex-col gap-3 p-3" data-testid="testcase-tab">
      <div className="flex flex-wrap items-center gap-1.5">
        {state.cases.map((c, i) => (
          <div
            key={c.id}
            className="flex items-center rounded-lg border border-[var(--line)] text-xs"
            style={{ borderColor: state.selected === c.id ? 'var(--blue)' : undefined }}
          >
            <button
              type="button"
              className="px-2 py-1 font-medium"
              style={{ color: caseTabColor(state.results[c.id]) }}
              onClick={() => apply(selectCase(c.id))}
              data-case-tab={c.id}
            >
              Case {i + 1}
            </button>
            <button
              type="button"
              title="Run this case"
              aria-label={`Run case ${i + 1}`}
              className="px-1 py-1 disabled:opacity-40"
              disabled={busy}
              onClick={() => onRun(c)}
            >
              {state.running === c.id ? <Loader2 size={12} className="animate-spin" /> : <Play size={12} />}
            </button>
            {c.custom && (
              <button
                type="button"
                title="Remove case"
                aria-label={`Remove case ${i + 1}`}
                className="px-1 py-1"
                onClick={() => apply(removeCase(c.id))}
              >
                <X size={12} />
              </button>
            )}
          </div>
        ))}
        <button
          type="button"
          className="flex items-center gap-1 rounded-lg border border-dashed border-[var(--line)] px-2 py-1 text-xs"
          onClick={() => apply(addCase())}
        >
          <Plus size={12} /> Add case
        </button>
        {canClearCustom(state) && (
          <button
            type="button"
            className="rounded-lg px-2 py-1 text-xs text-[var(--text-soft)]"
            onClick={() => apply(clearCustom)}
          >
            Clear custom
          </button>
        )}
      </div>
      {state.cases.length === 0 ? (
        <p className="text-sm text-[var(--text-soft)]">No test cases yet. Add a custom one to try your code.</p>
      ) : shown ? (
        <CaseView
          c={shown}
          result={state.results[shown.id]}
          running={state.running === shown.id}
          onEdit={(field, value) => apply(editCase(shown.id, field, value))}
          onDuplicate={() => apply(addCase(shown))}
        />
      ) : null}
    </div>
  )
}

function IoPanel({ label, text, tone }: { label: string; text: string; tone?: 'good' | 'bad' }) {
  const border = tone === 'good' ? '#16a34a' : tone === 'bad' ? '#ef4444' : 'var(--line)'
  return (
    <div className="flex flex-col gap-1" data-panel={label} data-tone={tone}>
      <div className="text-xs font-semibold text-[var(--text-soft)]">{label}</div>
      <pre
        className="max-h-[180px] overflow-auto rounded-lg border p-2 font-mono text-xs whitespace-pre-wrap"
        style={{
          borderColor: border,
          background: tone === 'bad' ? 'rgba(239,68,68,0.08)' : tone === 'good' ? 'rgba(22,163,74,0.08)' : undefined,
        }}
      >
        {text === '' ? '(empty)' : text}
      </pre>
    </div>
  )
}

function CaseView({
  c,
  result,
  running,
  onEdit,
  onDuplicate,
}: {
  c: EditorCase
  result: CaseRunResult | undefined
  running: boolean
  onEdit: (field: CaseField, value: string) => void
  onDuplicate: () => void
}) {
  const field = (label: string, key: CaseField) => (
    <label className="flex flex-col gap-1 text-xs font-semibold text-[var(--text-soft)]">
      {label}
      <textarea
        aria-label={`${label} of this case`}
        className="min-h-16 rounded-lg border border-[var(--line)] bg-[var(--surface)] p-2 font-mono text-xs font-normal text-[var(--ink)]"
        readOnly={!c.custom}
        value={c[key]}
        onChange={(e) => onEdit(key, e.target.value)}
      />
    </label>
  )
  const ok = result ? result.verdict === 'ok' && result.pass !== false : false
  return (
    <div className="flex flex-col gap-3">
      <div className="grid gap-3 md:grid-cols-2">
        {field('Input', 'stdin')}
        {field('Expected Output', 'expected')}
      </div>
      <div>
        <button type="button" className="flex items-center gap-1 text-xs text-[var(--text-soft)]" onClick={onDuplicate}>
          <Copy size={12} /> Duplicate case
        </button>
      </div>
      {running ? (
        <p className="text-sm">Running…</p>
      ) : !result ? (
        <p className="text-sm text-[var(--text-soft)]">
          Run this case to see input, expected output, your output, and status.
        </p>
      ) : (
        <div className="flex flex-col gap-2" data-testid="case-result">
          <div className="flex flex-wrap items-center gap-3 text-sm">
            <strong
              data-testid="case-status"
              style={{
                color:
                  result.pass === true || (result.pass === null && result.verdict === 'ok')
                    ? 'var(--green)'
                    : 'var(--red)',
              }}
            >
              {statusOf(result)}
            </strong>
            {result.timeMs !== null && <span data-testid="case-time">{result.timeMs} ms</span>}
            {result.memoryMb !== null && <span data-testid="case-memory">{memoryText(result.memoryMb)} MB</span>}
          </div>
          <IoPanel label="Input" text={result.stdin} />
          {result.expected !== '' && <IoPanel label="Expected Output" text={result.expected} />}
          <IoPanel
            label="Your Output"
            text={result.stdout || result.stderr || result.compileOutput || '(no output)'}
            tone={!ok ? 'bad' : result.pass === true ? 'good' : undefined}
          />
        </div>
      )}
    </div>
  )
}
