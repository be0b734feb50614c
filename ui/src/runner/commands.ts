// The practice runtime's commands: toolchain detection, judged code runs and SQL practice sessions.

import type { NoArgs } from '@/core/ipc'

export interface ToolchainInfo {
  available: boolean
  /** What the build and run steps use; may hold an interpreter and its options. */
  command: string
  /** First line of the probe's output. */
  version: string
}

export type ToolchainLanguage =
  'c' | 'cpp' | 'python' | 'javascript' | 'typescript' | 'java' | 'pypy3' | 'go' | 'rust' | 'kotlin'

export type ToolchainStatus = Record<ToolchainLanguage, ToolchainInfo>

/** One test case; `hidden` defaults to false. */
export interface CaseSpec {
  stdin: string
  expected: string
  hidden?: boolean
}

export type Verdict = 'ok' | 'wrong_answer' | 'tle' | 'mle' | 'runtime_error' | 'compile_error'

/** One judged case; also the payload of the event "exec-case:<runId>". */
export interface CaseResult {
  index: number
  verdict: Verdict
  timeMs: number
  /** Peak resident memory in MiB. */
  memoryMb: number
  stdout: string
  hidden: boolean
}

/** "compile_error" with the build's text and no cases, else the first failing case's verdict. */
export interface ExecResult {
  verdict: Verdict
  compileOutput: string
  cases: CaseResult[]
}

/** The first result set of a query text (at most 500 rows kept; `row_count` counts them all). */
export interface SqlExecResult {
  columns: string[]
  rows: unknown[][]
  row_count: number
  truncated: boolean
  statements: number
}

declare module '@/core/ipc' {
  interface Commands {
    detect_toolchains: { args: NoArgs; result: ToolchainStatus }
    exec_run_cases: {
      args: {
        runId: string
        language: string
        source: string
        timeLimitMs: number
        memoryLimitMb: number
        cases: CaseSpec[]
      }
      result: ExecResult
    }
    /** Null, or the setup script's error text. */
    sql_session_open: { args: { id: string; setup: string }; result: string | null }
    sql_session_exec: { args: { id: string; query: string }; result: SqlExecResult }
    sql_session_close: { args: { id: string }; result: null }
  }
}
