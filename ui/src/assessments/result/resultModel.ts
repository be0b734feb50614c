// The result page's rules that need no screen: which result is shown, the history line, where a
// question's title links to, the drafts worth showing, the Codeforces re-check and the follow-up
// exam on the weakest topics.

import { asRecord } from '@/core/record'
import { findAcceptedSubmission, leetCodeSlugFromUrl, parseProblemUrl } from '@/sites'
import { loadPlaylist, type Lecture } from '@/content'
import { persistAttempt, scoreStoredAttempt } from '../oa'
import {
  sectionKind,
  selectQuestions,
  weakTopics,
  type PoolQuestion,
  type ScoreRecord,
  type ScoredQuestion,
} from '../oaEngine'
import type { AttemptDoc, LaunchRequest, PerProblemState, QuestionEntry } from '../attemptModel'

export const isInProgress = (status: unknown) => status === 'in-progress' || status === 'in_progress'

export type ShownQuestion = ScoredQuestion & { problemUrl: string | null }
export type ShownResult = Omit<ScoreRecord, 'perQuestion'> & { perQuestion: ShownQuestion[] }

/** The stored result, else the attempt scored from its own record; questions keep their problem links. */
export function shownResult(attempt: Partial<AttemptDoc>): ShownResult {
  const stored = asRecord(attempt.result)
  const result = (stored && Array.isArray(stored.perQuestion) ? stored : scoreStoredAttempt(attempt)) as ScoreRecord
  const urls = new Map((attempt.questions ?? []).map((q) => [q.slug, q.problemUrl]))
  return {
    ...result,
    perQuestion: result.perQuestion.map((q) => {
      const own = (q as Partial<ShownQuestion>).problemUrl
      return { ...q, problemUrl: own || (urls.get(q.slug) ?? null) }
    }),
  }
}

export interface HistoryPoint {
  idx: number
  label: string
  score: number
  isThis: boolean
}

type Listed = Partial<AttemptDoc> & { id: string }

function hasScore(attempt: Listed): boolean {
  const perProblem = asRecord(attempt.perProblem)
  return asRecord(attempt.result) !== null || (perProblem !== null && Object.keys(perProblem).length > 0)
}

/**
 * Finished attempts that hold a score, oldest first by when they finished (else were created), so
 * an attempt saved again later (a re-check) keeps its place on the line.
 */
export function historyPoints(attempts: readonly Listed[], thisId: string): HistoryPoint[] {
  const when = (a: Listed) => a.finishedAtMs ?? a.createdAtMs ?? 0
  return attempts
    .filter((a) => !isInProgress(a.status) && a.deleted !== true && hasScore(a))
    .map((a, index) => ({ a, index }))
    .sort((x, y) => when(x.a) - when(y.a) || x.index - y.index)
    .map(({ a }, i) => {
      // an attempt sealed without a stored result is scored from its record, as its own page shows it
      const pct = asRecord(a.result) ? asRecord(a.result)?.scorePct : scoreStoredAttempt(a).scorePct
      return {
        idx: i + 1,
        label: a.id === thisId ? 'This' : `#${i + 1}`,
        score: typeof pct === 'number' ? pct : 0,
        isThis: a.id === thisId,
      }
    })
}

/** The two problem playlists, in the order that settles a problem both explain. */
export const LEETCODE_PLAYLISTS = ['leetcode-essential', 'extra-leetcode'] as const

export type LectureIndex = Map<string, { playlist: string; lecture: string }>

/** Problem slug → the first lecture that explains it. */
export function indexLectures(playlists: readonly { id: string; lectures: readonly Lecture[] }[]): LectureIndex {
  const index: LectureIndex = new Map()
  for (const { id, lectures } of playlists)
    for (const lecture of lectures) {
      const slug = leetCodeSlugFromUrl(lecture.problemUrl)
      if (slug && !index.has(slug)) index.set(slug, { playlist: id, lecture: lecture.id })
    }
  return index
}

export async function loadLectureIndex(): Promise<LectureIndex> {
  const playlists = await Promise.all(
    LEETCODE_PLAYLISTS.map(async (id) => ({ id, lectures: await loadPlaylist(id).catch(() => [] as Lecture[]) })),
  )
  return indexLectures(playlists)
}

/** Where a question's title leads. */
export function problemLink(
  q: { slug: string; section: string; kind: string; problemUrl?: string | null },
  lectures: LectureIndex,
): string {
  if (q.kind === 'cf' || q.section === 'cp') return `/cp-sheet/${q.slug}`
  if (q.kind === 'leetcode') {
    const slug = leetCodeSlugFromUrl(q.problemUrl)
    const found = slug ? lectures.get(slug) : undefined
    if (found) return `/subjects/${found.playlist}?lecture=${encodeURIComponent(found.lecture)}`
  }
  return `/section/${q.section}/${q.slug}`
}

const DRAFT_LABELS: Record<string, string> = {
  mcq: 'Selected option',
  numeric: 'Numeric answer',
  answer: 'Written answer',
  sql: 'SQL',
}

export interface DraftEntry {
  kind: string
  label: string
  text: string
}

/** The non-empty drafts of a question, each named for the list. */
export function draftsOf(state: PerProblemState | undefined): DraftEntry[] {
  return Object.entries(asRecord(state?.code) ?? {})
    .filter((entry): entry is [string, string] => typeof entry[1] === 'string' && entry[1].trim() !== '')
    .map(([kind, text]) => ({ kind, label: DRAFT_LABELS[kind] ?? kind, text }))
}

/**
 * "Submission accuracy": of the questions listed under "Your submissions" that were submitted or
 * graded, the percentage solved; null when none was.
 */
export function submissionAccuracy(
  attempt: Pick<AttemptDoc, 'questions' | 'perProblem'>,
  result: Pick<ScoreRecord, 'perQuestion'>,
): number | null {
  const solved = new Set(result.perQuestion.filter((q) => q.solved).map((q) => q.slug))
  const submitted = attempt.questions.filter((q) => {
    const state = attempt.perProblem?.[q.slug]
    if (draftsOf(state).length === 0) return false
    return state?.submitted === true || state?.answered === true || (state?.submitCount ?? 0) > 0
  })
  if (submitted.length === 0) return null
  return Math.round((submitted.filter((q) => solved.has(q.slug)).length / submitted.length) * 100)
}

/** "m:ss" of rounded seconds, or "—". */
export function minSec(ms: number | null | undefined): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '—'
  const total = Math.round(ms / 1000)
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`
}

export const RECHECK_SLACK_MS = 1_200_000

export type RecheckOutcome = { found: false } | { found: true; attempt: AttemptDoc }

/**
 * Looks for an accepted Codeforces submission of the question between the attempt's start and
 * 20 minutes after it finished; when one is found, the question is marked solved, the result
 * recomputed and the attempt saved.
 */
export async function recheckCodeforces(
  attempt: AttemptDoc,
  slug: string,
  handle: string,
  now = Date.now(),
): Promise<RecheckOutcome> {
  if (!handle.trim()) throw new Error('Add your Codeforces handle in Settings first.')
  const question = attempt.questions.find((q) => q.slug === slug)
  const problem = parseProblemUrl(question?.problemUrl)
  if (!problem) throw new Error("This problem's Codeforces link couldn't be parsed.")
  const found = await findAcceptedSubmission(handle.trim(), problem, {
    afterMs: attempt.startedAtMs ?? 0,
    beforeMs: (attempt.finishedAtMs ?? now) + RECHECK_SLACK_MS,
  })
  if (!found.accepted) return { found: false }
  const perProblem = {
    ...attempt.perProblem,
    [slug]: { ...attempt.perProblem?.[slug], solved: true, solvedAtMs: found.whenMs ?? now },
  }
  const next = { ...attempt, perProblem }
  const saved: AttemptDoc = { ...next, result: scoreStoredAttempt(next) }
  await persistAttempt(saved)
  return { found: true, attempt: saved }
}

/**
 * The follow-up exam: questions of the weak topics not solved this time, as many as this attempt
 * had (2 to 4), for 80 % of its time but never under 30 minutes. Null when the pool has nothing.
 */
export function planRetry(
  attempt: Partial<AttemptDoc>,
  result: ScoreRecord,
  pool: readonly PoolQuestion[],
  rng: () => number = Math.random,
): LaunchRequest | null {
  const topics = weakTopics(result.perQuestion)
  const solved = result.perQuestion.filter((q) => q.solved).map((q) => q.slug)
  const count = Math.max(2, Math.min(attempt.questions?.length || 3, 4))
  const { questions } = selectQuestions({
    pool,
    count,
    mode: 'standard',
    filters: topics.length > 0 ? { topics } : null,
    avoidSlugs: solved,
    rng,
  })
  if (questions.length === 0) return null
  const minutes = typeof attempt.durationMs === 'number' && attempt.durationMs > 0 ? attempt.durationMs / 60_000 : 60
  const title = topics.length > 0 ? `Retry · Weak Areas (${topics.slice(0, 2).join(', ')})` : 'Retry · Weak Areas'
  return {
    title,
    mode: 'standard',
    durationMins: Math.max(30, Math.round(0.8 * minutes)),
    marking: attempt.marking,
    questions: questions.map((q) => ({ ...q, kind: sectionKind(q.section) })) as QuestionEntry[],
  }
}
