// Ending an exam: grading what the candidate left unsubmitted, then anchoring the integrity chains
// and sealing. The integrity monitor is held quiet from the moment the heads are about to be read
// until the seal is saved, so no observation lands in a chain after its anchored head.

import type { Question } from '@/content'
import {
  defaultLanguage,
  gradeMcq,
  gradeNumeric,
  gradeSqlLocally,
  hasSqlCode,
  runQuestionCases,
  starterComment,
} from '@/runner'
import { questionKind } from '@/assessments/oaEngine'
import { TAKEN_OVER_MESSAGE } from '@/assessments/useOAAttempt'
import { now as clockNow } from '@/core/clock'
import { errorText } from '@/core/errorText'
import type {
  AttemptDoc,
  IntegrityAnchor,
  PerProblemState,
  QuestionEntry,
  ResultInput,
} from '@/assessments/useOAAttempt'

export interface CollectDeps {
  questions: readonly QuestionEntry[]
  /** The question's state as it stands now. */
  stateOf(slug: string): PerProblemState | undefined
  /** The full question record (with statement, cases and answer keys), or null when it cannot load. */
  fullQuestion(entry: QuestionEntry): Promise<Question | null>
  getCode(slug: string, lang: string): string | null
  recordResult(slug: string, result: ResultInput): void
  markAnswered(slug: string): void
}

async function collectOne(entry: QuestionEntry, deps: CollectDeps): Promise<void> {
  const kind = questionKind(entry)
  if (kind === 'cf' || kind === 'leetcode') return
  const state = deps.stateOf(entry.slug)
  if (kind === 'judge') {
    if ((state?.submitCount ?? 0) > 0) return
    const question = await deps.fullQuestion(entry)
    if (!question) return
    const language = state?.language || defaultLanguage(question)
    const source = deps.getCode(entry.slug, language) ?? ''
    if (source.trim() === '' || source === starterComment(language)) return
    const run = await runQuestionCases({ language, source, question })
    deps.recordResult(entry.slug, {
      verdict: run.verdict === 'ok' ? 'Accepted' : 'Wrong Answer',
      passed: run.cases.filter((c) => c.verdict === 'ok').length,
      total: run.cases.length,
      timeMs: clockNow(),
    })
    deps.markAnswered(entry.slug)
    return
  }
  if (state?.answered) return
  if (kind === 'sql') {
    const query = deps.getCode(entry.slug, 'sql') ?? ''
    if (!hasSqlCode(query)) return
    const question = await deps.fullQuestion(entry)
    if (!question) return
    const grade = await gradeSqlLocally(question, query)
    if (grade)
      deps.recordResult(entry.slug, {
        verdict: grade.correct ? 'Accepted' : 'Wrong Answer',
        aiScore: grade.score,
        aiMethod: grade.method,
        aiFeedback: grade.feedback,
      })
    deps.markAnswered(entry.slug)
    return
  }
  const mcq = deps.getCode(entry.slug, 'mcq')
  const numeric = deps.getCode(entry.slug, 'numeric')
  if (!mcq && !numeric) return
  const question = await deps.fullQuestion(entry)
  if (!question) return
  let grade
  if (question.mcq && mcq) grade = gradeMcq(question, mcq)
  else if (question.numeric && numeric) grade = gradeNumeric(question.numeric, numeric)
  else return
  deps.recordResult(entry.slug, {
    verdict: grade.correct ? 'Accepted' : 'Wrong Answer',
    aiScore: grade.score,
    aiMethod: grade.method,
  })
  deps.markAnswered(entry.slug)
}

/** Grades, in exam order, every answer that was left unsubmitted; one failure does not stop the rest. */
export async function collectUnsubmitted(deps: CollectDeps): Promise<void> {
  for (const entry of deps.questions) {
    try {
      await collectOne(entry, deps)
    } catch (e) {
      console.error('[OAExam] final collection failed for', entry.slug, e)
    }
  }
}

/** Waits until the set is empty, including promises added while waiting; rejections are ignored. */
export async function settleAll(pending: Set<Promise<unknown>>): Promise<void> {
  while (pending.size > 0) await Promise.allSettled([...pending])
}

export interface EndSteps {
  settlePending(): Promise<void>
  flush(): Promise<void>
  collect(): Promise<void>
  /** Stops the monitor's observations and waits for its log calls in flight. */
  quiesce(): Promise<void>
  /** Observation again, in the same session. */
  resume(): void
  readHeads(): Promise<IntegrityAnchor[]>
  seal(anchors: IntegrityAnchor[] | undefined): Promise<AttemptDoc | null>
}

export type EndOutcome = { ok: true; attempt: AttemptDoc | null } | { ok: false; error: string; takenOver: boolean }

export async function runEnd(steps: EndSteps): Promise<EndOutcome> {
  await steps.settlePending()
  await steps.flush()
  await steps.collect()
  // a grading that the collection itself started (none today) is still awaited
  await steps.settlePending()
  await steps.quiesce()
  let anchors: IntegrityAnchor[] | undefined
  try {
    anchors = await steps.readHeads()
  } catch (e) {
    console.warn('[OAExam] integrity heads unavailable:', e)
    anchors = undefined
  }
  try {
    const attempt = await steps.seal(anchors)
    return { ok: true, attempt }
  } catch (e) {
    console.error('[OAExam] seal failed:', e)
    steps.resume()
    const error = errorText(e)
    return { ok: false, error, takenOver: error === TAKEN_OVER_MESSAGE }
  }
}
