// "Submit": a recorded judgement of the code over every case, hidden ones and the side file's
// included. The record is made first and patched as the cases come in, so the Result tab and the
// Submissions list follow the judging; the runner's answer, not the events, settles it.

import { useState } from 'react'
import { errorText } from '@/core/errorText'
import type { SessionUser } from '@/core/session'
import type { TestCase } from '@/content'
import type { CaseResult, ExecResult } from './commands'
import { languages } from './languages'
import { clipOutput, runQuestionCases, type RunnableQuestion } from './run'
import {
  addSubmission,
  overallVerdict,
  patchSubmission,
  useSubmissions,
  type Submission,
  type SubmissionCase,
} from './submissions/store'

export const isToolchainError = (text: string) => /toolchain/i.test(text)

export interface SubmitOptions {
  user: SessionUser | null
  section: string
  question: RunnableQuestion & { title?: string }
  language: string
  code: string
  hasTests: boolean
  onAttempt?: () => void
  onSolved?: () => void
  /** Called as a submission starts, before the sign-in check: the runner shows its Result tab. */
  onStart: () => void
  onToolchainMissing: (missing: boolean) => void
}

export interface SubmitState {
  submissions: Submission[]
  /** The submission the Result tab shows: the chosen one, else the newest; null while one is made. */
  shown: Submission | null
  /** Between the click and the stored record. */
  awaiting: boolean
  submitting: boolean
  /** A submission is under way or the shown one is still queued or running. */
  judging: boolean
  choose: (id: string) => void
  submit: () => Promise<void>
}

/** What a submission keeps of one judged case; a hidden case keeps no input or output. */
function caseRecord(known: readonly TestCase[], c: CaseResult): SubmissionCase {
  const base: SubmissionCase = {
    index: c.index,
    pass: c.verdict === 'ok',
    hidden: Boolean(c.hidden),
    verdict: c.verdict,
    timeMs: c.timeMs,
    memoryMb: c.memoryMb,
  }
  if (c.hidden) return base
  const entry = known[c.index]
  return {
    ...base,
    stdin: entry?.stdin ?? entry?.input ?? '',
    expected: entry?.expected ?? entry?.output ?? '',
    got: clipOutput(c.stdout ?? ''),
  }
}

const finite = (values: (number | null | undefined)[]) =>
  values.filter((v): v is number => typeof v === 'number' && Number.isFinite(v))

/** The finished record, from the runner's answer. */
function finishedPatch(known: readonly TestCase[], answer: ExecResult): Partial<Submission> {
  const cases = [...(answer.cases ?? [])].sort((a, b) => a.index - b.index).map((c) => caseRecord(known, c))
  const passed = cases.filter((c) => c.pass).length
  const total = cases.length
  const verdict = answer.verdict === 'compile_error' ? 'Compilation Error' : overallVerdict({ cases, passed, total })
  const times = finite(cases.map((c) => c.timeMs))
  const mems = finite(cases.map((c) => c.memoryMb))
  return {
    status: 'Finished',
    phase: 'done',
    verdict,
    cases,
    passed,
    total,
    runtimeMs: times.length ? Math.round(Math.max(...times)) : null,
    memoryMb: mems.length ? Math.round(Math.max(...mems) * 10) / 10 : null,
    compileOutput: answer.compileOutput ?? '',
    finishedAt: Date.now(),
  }
}

export function useSubmit(options: SubmitOptions): SubmitState {
  const { user, section, question, language, code, hasTests } = options
  const slug = question.slug
  const { submissions } = useSubmissions(slug, section)
  const [submitting, setSubmitting] = useState(false)
  const [chosen, setChosen] = useState<string | null>(null)
  const [awaiting, setAwaiting] = useState(false)
  const shown = awaiting ? null : (submissions.find((s) => s.id === chosen) ?? submissions[0] ?? null)
  const judging = submitting || shown?.status === 'Queued' || shown?.status === 'Running'

  const submit = async () => {
    if (submitting || !hasTests) return
    options.onStart()
    if (!user) return
    const uid = user.uid
    options.onAttempt?.()
    options.onToolchainMissing(false)
    setSubmitting(true)
    setAwaiting(true)
    let id: string | null = null
    const known = [...(question.visibleTests ?? []), ...(question.hiddenTests ?? [])]
    // progress reads "passed / cases to judge", the side file's cases included
    const expectedTotal = known.length + Math.max(0, question.hiddenInSidecar ?? 0)
    try {
      id = await addSubmission(uid, {
        section,
        slug,
        title: question.title || slug,
        language,
        languageLabel: languages[language]?.label ?? language,
        source: code,
        timeLimitMs: question.timeLimitMs ?? null,
        memoryLimitMb: question.memoryLimitMb ?? null,
        total: expectedTotal,
      })
      if (!id) return
      const subId = id
      setChosen(subId)
      setAwaiting(false)
      await patchSubmission(uid, subId, { status: 'Running', phase: 'compiling' })
      const seen: SubmissionCase[] = []
      const answer = await runQuestionCases({
        language,
        source: code,
        question,
        onCase: (c) => {
          seen.push(caseRecord(known, c))
          void patchSubmission(uid, subId, {
            phase: 'judging',
            cases: [...seen],
            passed: seen.filter((x) => x.pass).length,
            total: Math.max(expectedTotal, seen.length),
          }).catch((error: unknown) => console.warn('[CodeRunner] progress write failed:', error))
        },
      })
      // the answer is the record of what was judged; events may have been lost on the way
      const finished = finishedPatch(known, answer)
      await patchSubmission(uid, subId, finished)
      if (finished.verdict === 'Accepted') options.onSolved?.()
    } catch (error) {
      const text = errorText(error)
      if (isToolchainError(text)) options.onToolchainMissing(true)
      if (id) await patchSubmission(uid, id, { status: 'Failed', phase: 'done', error: text }).catch(() => undefined)
      console.error('[CodeRunner] submit failed:', error)
    } finally {
      setSubmitting(false)
      setAwaiting(false)
    }
  }

  return { submissions, shown, awaiting, submitting, judging, choose: setChosen, submit }
}
