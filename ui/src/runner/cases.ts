// The runner's test cases as one immutable state: the question's shown cases (read-only), the
// user's own cases (editable, remembered per question), which case is on screen, the result each
// case got from the code that ran last, and which run is under way. Every change is a transition
// (state → next state); the runner wires them to a store, the runs and storage.

import type { TestCase } from '@/content'
import { normalizeOutput } from './languages'
import { clipOutput, type SingleRun } from './run'

export interface EditorCase {
  id: string
  stdin: string
  expected: string
  /** The user's own: editable, removable, remembered. */
  custom: boolean
}

export interface CaseRunResult {
  verdict: string
  statusText?: string
  stdout: string
  stderr?: string
  compileOutput?: string
  timeMs: number | null
  memoryMb: number | null
  pass: boolean | null
  expected: string
  stdin: string
}

export interface CasesState {
  cases: readonly EditorCase[]
  /** The case on screen; null only when there are none. */
  selected: string | null
  results: Readonly<Record<string, CaseRunResult>>
  /** The case running now. */
  running: string | null
  /** "Run All" is going through the cases. */
  runningAll: boolean
  /** Numbers the cases added here, so two of them never share an id. */
  added: number
}

export type CaseField = 'stdin' | 'expected'

export type CaseTransition = (state: CasesState) => CasesState

export const casesKey = (section: string, slug: string) => `quarn.cases.${section}.${slug}`

/** The user's cases as they were remembered; anything unreadable is no case or an empty field. */
export function parseStoredCases(text: string | null): EditorCase[] {
  try {
    const parsed = JSON.parse(text ?? '[]') as unknown
    if (!Array.isArray(parsed)) return []
    return parsed.map((c: { stdin?: unknown; expected?: unknown } | null, i) => ({
      id: `p${i}`,
      stdin: typeof c?.stdin === 'string' ? c.stdin : '',
      expected: typeof c?.expected === 'string' ? c.expected : '',
      custom: true,
    }))
  } catch {
    return []
  }
}

/** What to remember of `cases`: the user's own, or null when there are none (forget the key). */
export function storedCasesText(cases: readonly EditorCase[]): string | null {
  const custom = cases.filter((c) => c.custom).map(({ stdin, expected }) => ({ stdin, expected }))
  return custom.length === 0 ? null : JSON.stringify(custom)
}

export function initialCases(shown: readonly TestCase[], stored: readonly EditorCase[]): CasesState {
  const cases = [
    ...shown.map((t, i) => ({
      id: `s${i}`,
      stdin: t.stdin ?? t.input ?? '',
      expected: t.expected ?? t.output ?? '',
      custom: false,
    })),
    ...stored,
  ]
  return { cases, selected: cases[0]?.id ?? null, results: {}, running: null, runningAll: false, added: 0 }
}

export const isBusy = (s: CasesState) => s.runningAll || s.running !== null

export const selectedCase = (s: CasesState) => s.cases.find((c) => c.id === s.selected) ?? null

/** "Clear custom" is offered once there is more than one case to clear. */
export const canClearCustom = (s: CasesState) => s.cases.filter((c) => c.custom).length > 1

// ---- edits ----------------------------------------------------------------------------------------

/** A new custom case, empty or a copy of `from`, which goes on screen. */
export const addCase =
  (from?: EditorCase): CaseTransition =>
  (s) => {
    const id = `c${s.added}`
    const c: EditorCase = { id, stdin: from?.stdin ?? '', expected: from?.expected ?? '', custom: true }
    return { ...s, cases: [...s.cases, c], selected: id, added: s.added + 1 }
  }

const keepSelection = (s: CasesState, cases: readonly EditorCase[]): CasesState => ({
  ...s,
  cases,
  selected: cases.some((c) => c.id === s.selected) ? s.selected : (cases[0]?.id ?? null),
})

export const removeCase =
  (id: string): CaseTransition =>
  (s) =>
    keepSelection(
      s,
      s.cases.filter((c) => c.id !== id || !c.custom),
    )

export const clearCustom: CaseTransition = (s) =>
  keepSelection(
    s,
    s.cases.filter((c) => !c.custom),
  )

/** Only the user's own cases are edited; the question's are read-only. */
export const editCase =
  (id: string, field: CaseField, value: string): CaseTransition =>
  (s) => ({ ...s, cases: s.cases.map((c) => (c.id === id && c.custom ? { ...c, [field]: value } : c)) })

export const selectCase =
  (id: string): CaseTransition =>
  (s) =>
    s.cases.some((c) => c.id === id) ? { ...s, selected: id } : s

// ---- runs -----------------------------------------------------------------------------------------

/** Run All begins: the verdicts on screen belong to the code that made them, so none are kept. */
export const allStarted: CaseTransition = (s) => ({ ...s, runningAll: true, results: {} })

export const allEnded: CaseTransition = (s) => ({ ...s, runningAll: false })

export const caseStarted =
  (id: string): CaseTransition =>
  (s) => ({ ...s, running: id })

/** The case's run ended, with its result or (a run that could not start) none. */
export const caseEnded =
  (id: string, result: CaseRunResult | null): CaseTransition =>
  (s) => ({ ...s, running: null, results: result ? { ...s.results, [id]: result } : s.results })

const isBlank = (text: string) => text.trim() === ''

/**
 * A case passes only when the program ran cleanly and printed the expected text; an output that
 * matched before a time-out or a crash is still a failure. A case without expected text is not judged.
 */
export function judgeRun(c: EditorCase, run: SingleRun): CaseRunResult {
  const pass = isBlank(c.expected)
    ? null
    : run.verdict === 'ok' && normalizeOutput(run.stdout) === normalizeOutput(c.expected)
  return { ...run, stdout: clipOutput(run.stdout), pass, expected: c.expected.trim(), stdin: c.stdin }
}

/** A run that failed before the program could answer. */
export function failedRun(c: EditorCase, text: string): CaseRunResult {
  return {
    verdict: 'error',
    stdout: '',
    stderr: text,
    timeMs: null,
    memoryMb: null,
    pass: isBlank(c.expected) ? null : false,
    expected: c.expected.trim(),
    stdin: c.stdin,
  }
}

// ---- reading a result -----------------------------------------------------------------------------

/** The colour of a case's tab: green passed, red failed or crashed, none when not judged. */
export function caseTabColor(r: CaseRunResult | undefined): string | undefined {
  if (!r) return undefined
  if (r.pass === true) return 'var(--green)'
  if (r.pass === false || r.verdict !== 'ok') return 'var(--red)'
  return undefined
}

export function statusOf(r: CaseRunResult): string {
  if (r.expected !== '') return r.pass ? 'Passed' : 'Failed'
  if (r.verdict === 'ok') return 'Ran successfully'
  return r.statusText || 'Error'
}
