// The assessment pool: the sections exam questions are drawn from, their loader, the attempt's save,
// the score of a stored attempt, and the chart components the result page draws with.

import { dbListSection, dbSaveOaAttempt } from '@/core/lib/db'
import { toListItem, type QuestionListItem } from '@/library'
import { scoreAttempt, type PerProblemState, type PoolQuestion, type ScoreRecord } from './oaEngine'

export {
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  Legend,
  Line,
  LineChart,
  PolarAngleAxis,
  PolarGrid,
  PolarRadiusAxis,
  Radar,
  RadarChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts'

/** Where a retry draws its questions from, in this order. */
export const POOL_SECTIONS = ['dsa', 'cp', 'leetcode', 'dsa-technical', 'cs', 'aptitude', 'sql-practice'] as const

export async function loadPoolSection(section: string): Promise<QuestionListItem[]> {
  const rows = await dbListSection(section)
  return rows.map((row) => toListItem(section, row))
}

export function persistAttempt(attempt: { id: string }): Promise<null> {
  return dbSaveOaAttempt(attempt.id, attempt)
}

/** What the scorer reads of a stored attempt; anything else may be missing or damaged. */
export interface StoredAttemptScoreFields {
  questions?: unknown
  perProblem?: unknown
  startedAtMs?: unknown
  marking?: unknown
}

function isQuestion(value: unknown): value is PoolQuestion {
  return typeof value === 'object' && value !== null && typeof (value as PoolQuestion).slug === 'string'
}

/** The score of a stored attempt from its own record, with no submissions. */
export function scoreStoredAttempt(attempt: StoredAttemptScoreFields | null | undefined): ScoreRecord {
  const questions = Array.isArray(attempt?.questions) ? attempt.questions.filter(isQuestion) : []
  const perProblem =
    typeof attempt?.perProblem === 'object' && attempt.perProblem !== null && !Array.isArray(attempt.perProblem)
      ? (attempt.perProblem as Record<string, PerProblemState | undefined>)
      : {}
  return scoreAttempt({
    questions,
    perProblem,
    submissions: [],
    startedAtMs: typeof attempt?.startedAtMs === 'number' ? attempt.startedAtMs : null,
    marking: attempt?.marking,
  })
}
