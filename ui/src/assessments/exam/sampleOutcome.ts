import { normalizeOutput, type SingleRun } from '@/runner'

export interface SampleOutcome {
  mark: 'Passed' | 'Failed' | 'Ran'
  /** Why a run failed when it was not the output ("tle", "runtime error", "compile error", "error"). */
  statusText?: string
  /** What the program printed, or the compiler's or the runner's error text. */
  output: string
}

/**
 * The mark of one shown sample. Only a run that finished normally can pass, and only with the
 * expected text; a program that printed the right answer and then timed out or crashed has failed.
 * A sample without expected text gets no verdict.
 */
export function sampleOutcome(
  run: SingleRun | { verdict: 'error'; error: string },
  expected: string | null | undefined,
): SampleOutcome {
  if ('error' in run) return { mark: 'Failed', statusText: 'error', output: run.error }
  if (run.verdict === 'compile_error') return { mark: 'Failed', statusText: 'compile error', output: run.compileOutput }
  if (run.verdict !== 'ok')
    return { mark: 'Failed', statusText: run.statusText ?? run.verdict.replace(/_/g, ' '), output: run.stdout }
  const want = (expected ?? '').trim()
  if (want === '') return { mark: 'Ran', output: run.stdout }
  return { mark: normalizeOutput(run.stdout) === normalizeOutput(want) ? 'Passed' : 'Failed', output: run.stdout }
}
