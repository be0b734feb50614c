// The functions between the pages and `exec_run_cases`: per-language limits, a question's cases
// (with the hidden ones of its side file), one ad-hoc run, and a judged run of every case.

import { invoke, listen } from '@/core/ipc'
import { dbGetFile } from '@/core/lib/db'
import { testCasesOf, type TestCase } from '@/content'
import type { CaseResult, ExecResult, Verdict } from './commands'

export const DEFAULT_TIME_LIMIT_MS = 1000
export const DEFAULT_MEMORY_LIMIT_MB = 256

export const TIME_MULTIPLIERS: Record<string, number> = {
  c: 1,
  cpp: 1,
  cpp17: 1,
  cpp20: 1,
  cpp23: 1,
  rust: 1,
  go: 1.2,
  java: 1.5,
  kotlin: 1.5,
  javascript: 2,
  typescript: 2,
  python: 2,
  pypy3: 1.3,
  pypy3_64: 1.3,
}

export const MEMORY_OVERHEAD_MB: Record<string, number> = {
  c: 0,
  cpp: 0,
  cpp17: 0,
  cpp20: 0,
  cpp23: 0,
  rust: 16,
  go: 48,
  java: 300,
  kotlin: 320,
  javascript: 128,
  typescript: 128,
  python: 64,
  pypy3: 90,
  pypy3_64: 90,
}

export interface EffectiveLimits {
  timeLimitMs: number
  memoryLimitMb: number
  baseTimeLimitMs: number
  baseMemoryLimitMb: number
  timeMultiplier: number
  memoryOverheadMb: number
}

// Only a missing limit takes the default; a question that says 0 means 0.
const orDefault = (value: number | null | undefined, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback

export function effectiveLimits(
  timeLimitMs: number | null | undefined,
  memoryLimitMb: number | null | undefined,
  language: string,
): EffectiveLimits {
  const baseTimeLimitMs = orDefault(timeLimitMs, DEFAULT_TIME_LIMIT_MS)
  const baseMemoryLimitMb = orDefault(memoryLimitMb, DEFAULT_MEMORY_LIMIT_MB)
  const timeMultiplier = Object.hasOwn(TIME_MULTIPLIERS, language) ? TIME_MULTIPLIERS[language] : 1
  const memoryOverheadMb = Object.hasOwn(MEMORY_OVERHEAD_MB, language) ? MEMORY_OVERHEAD_MB[language] : 0
  return {
    timeLimitMs: Math.round(baseTimeLimitMs * timeMultiplier),
    memoryLimitMb: baseMemoryLimitMb + memoryOverheadMb,
    baseTimeLimitMs,
    baseMemoryLimitMb,
    timeMultiplier,
    memoryOverheadMb,
  }
}

export function limitsLabel(
  timeLimitMs: number | null | undefined,
  memoryLimitMb: number | null | undefined,
): { timeLabel: string; memoryLabel: string } {
  const seconds = orDefault(timeLimitMs, DEFAULT_TIME_LIMIT_MS) / 1000
  return {
    timeLabel: seconds === 1 ? '1 second' : `${seconds.toLocaleString()} seconds`,
    memoryLabel: `${orDefault(memoryLimitMb, DEFAULT_MEMORY_LIMIT_MB)} MB`,
  }
}

/** What the run functions read of a question model. */
export interface RunnableQuestion {
  section?: string
  slug: string
  visibleTests?: TestCase[]
  hiddenTests?: TestCase[]
  hiddenInSidecar?: number
  timeLimitMs?: number | null
  memoryLimitMb?: number | null
}

export const sidecarPath = (section: string | undefined, slug: string) => `content/${section ?? ''}/${slug}.tests.json`

/** Visible, then inline hidden, then the side file's cases. A failed file read rejects. */
export async function loadQuestionCases(question: RunnableQuestion): Promise<TestCase[]> {
  const cases = [...(question.visibleTests ?? []), ...(question.hiddenTests ?? [])]
  if (!((question.hiddenInSidecar ?? 0) > 0)) return cases
  const path = sidecarPath(question.section, question.slug)
  const bytes = await dbGetFile(path)
  if (!bytes) return cases
  try {
    const parsed = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes))) as { cases?: unknown } | null
    cases.push(...testCasesOf(parsed?.cases))
  } catch (error) {
    console.warn('[exec] bad tests sidecar:', path, error)
  }
  return cases
}

export function newRunId(): string {
  const c = (globalThis as { crypto?: Crypto }).crypto
  if (c && typeof c.randomUUID === 'function') return c.randomUUID()
  const b = new Uint8Array(16)
  if (c?.getRandomValues) c.getRandomValues(b)
  else for (let i = 0; i < 16; i++) b[i] = Math.floor(Math.random() * 256)
  b[6] = (b[6] & 0x0f) | 0x40
  b[8] = (b[8] & 0x3f) | 0x80
  const hex = [...b].map((x) => x.toString(16).padStart(2, '0')).join('')
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`
}

export interface SingleRun {
  verdict: Verdict
  statusText?: string
  stdout: string
  compileOutput: string
  timeMs: number | null
  memoryMb: number | null
}

const RUN_FAILURES: Verdict[] = ['tle', 'mle', 'runtime_error']

/**
 * One ad-hoc case. The native judge compares against an empty expected text, so its "wrong_answer"
 * only means the program printed something: that is "ok" here, and the page judges the output.
 */
export async function runSingleCase(opts: {
  language: string
  source: string
  stdin?: string
  timeLimitMs?: number | null
  memoryLimitMb?: number | null
}): Promise<SingleRun> {
  const limits = effectiveLimits(opts.timeLimitMs, opts.memoryLimitMb, opts.language)
  const result = await invoke('exec_run_cases', {
    runId: newRunId(),
    language: opts.language,
    source: opts.source,
    timeLimitMs: limits.timeLimitMs,
    memoryLimitMb: limits.memoryLimitMb,
    cases: [{ stdin: opts.stdin ?? '', expected: '', hidden: false }],
  })
  if (result.verdict === 'compile_error')
    return {
      verdict: 'compile_error',
      stdout: '',
      compileOutput: result.compileOutput ?? '',
      timeMs: null,
      memoryMb: null,
    }
  const first: Partial<CaseResult> = result.cases?.[0] ?? {}
  const failed = first.verdict !== undefined && RUN_FAILURES.includes(first.verdict)
  return {
    verdict: failed ? first.verdict! : 'ok',
    ...(failed ? { statusText: first.verdict!.replace(/_/g, ' ') } : {}),
    stdout: first.stdout ?? '',
    compileOutput: result.compileOutput ?? '',
    timeMs: first.timeMs ?? null,
    memoryMb: first.memoryMb ?? null,
  }
}

export const NO_CASES_TEXT = 'This question has no test cases synced — nothing to run against.'

/** Every case of the question in one judged call; `onCase` sees each case as it finishes. */
export async function runQuestionCases(opts: {
  language: string
  source: string
  question: RunnableQuestion
  visibleOnly?: boolean
  onCase?: (result: CaseResult) => void
}): Promise<ExecResult> {
  const cases = opts.visibleOnly ? [...(opts.question.visibleTests ?? [])] : await loadQuestionCases(opts.question)
  if (cases.length === 0) throw new Error(NO_CASES_TEXT)
  const limits = effectiveLimits(opts.question.timeLimitMs, opts.question.memoryLimitMb, opts.language)
  const runId = newRunId()
  const onCase = opts.onCase
  // subscribed before the call, so no early case is missed
  const unlisten = onCase ? await listen<CaseResult>(`exec-case:${runId}`, (e) => onCase(e.payload)) : null
  try {
    return await invoke('exec_run_cases', {
      runId,
      language: opts.language,
      source: opts.source,
      timeLimitMs: limits.timeLimitMs,
      memoryLimitMb: limits.memoryLimitMb,
      cases: cases.map((c) => ({
        stdin: c.stdin ?? c.input ?? '',
        expected: c.expected ?? c.output ?? '',
        hidden: Boolean(c.hidden),
      })),
    })
  } finally {
    unlisten?.()
  }
}

export const OUTPUT_KEEP_CHARS = 65_536
export const OUTPUT_CUT_LINE = '… output cut at 64 KiB'

/** A program may print megabytes; what is kept and drawn stops at 64 KiB characters. */
export function clipOutput(text: string): string {
  return text.length <= OUTPUT_KEEP_CHARS ? text : `${text.slice(0, OUTPUT_KEEP_CHARS)}\n${OUTPUT_CUT_LINE}`
}
