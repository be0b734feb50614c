// The assessment pool: the sections exam questions are drawn from, their loader, the attempt's save,
// the score of a stored attempt, and the chart components the result page draws with.

import { dbListSection, dbSaveOaAttempt } from '@/core/lib/db'
import { asRecord } from '@/core/record'
import { toListItem, type QuestionListItem } from '@/content'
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

function isQuestion(value: unknown): value is PoolQuestion {
  return typeof value === 'object' && value !== null && typeof (value as PoolQuestion).slug === 'string'
}

/**
 * The score of a stored attempt from its own record (questions, per-question state, start, marking),
 * with no submissions. A stored document is read as it comes: damaged parts count as missing.
 */
export function scoreStoredAttempt(attempt: unknown): ScoreRecord {
  const { questions, perProblem, startedAtMs, marking } = asRecord(attempt) ?? {}
  return scoreAttempt({
    questions: Array.isArray(questions) ? questions.filter(isQuestion) : [],
    perProblem: (asRecord(perProblem) ?? {}) as Record<string, PerProblemState | undefined>,
    submissions: [],
    startedAtMs: typeof startedAtMs === 'number' ? startedAtMs : null,
    marking,
  })
}
