import type { Question } from '@/content'
import type { ResultInput } from '@/assessments/useOAAttempt'

/** The answer panels of the exam, by question kind. */
export type PanelKind = 'judge' | 'concept' | 'sql' | 'cf' | 'leetcode'

/** What a panel exposes to the exam page (through its ref). */
export interface PanelHandle {
  /** Starts the panel's submission and answers its promise, or null when there is nothing to submit. */
  submit(): Promise<unknown> | null
  /** Whether the candidate has put anything into the panel that counts as an attempt. */
  hasContent(): boolean
  readonly kind: PanelKind
  readonly slug: string
}

export interface SubmittedOptions {
  /** The verdict the panel recorded with the submission, when it has one. */
  verdict?: string | null
}

/** What the exam page hands every panel. */
export interface PanelProps {
  question: Question
  section: string
  attemptId: string
  /** The attempt's start (epoch ms); the outside-site checks look no further back than this. */
  startedAtMs: number | null
  locked: boolean
  /** True while a page dialog or overlay is open: embedded site views hide under it. */
  covered: boolean
  /** Whether the LeetCode panel's toolbar is shown (the navigator's tools toggle). */
  toolsOpen?: boolean
  getCode(slug: string, lang: string): string | null
  saveCode(slug: string, lang: string, source: string): void
  setLanguage(slug: string, language: string): void
  recordRun(slug: string): void
  recordSubmit(slug: string, submissionId: string): void
  recordResult(slug: string, result: ResultInput): void
  onSubmitted(slug: string, options?: SubmittedOptions): void
  trackGrading(promise: Promise<unknown>): void
}
