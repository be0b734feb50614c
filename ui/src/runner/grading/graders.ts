// Answer graders that need no network (SQL against the reference query, multiple choice, numeric),
// and the client of the maker's SQL grading service for when local grading cannot decide.

import type { McqBlock, NumericAnswer } from '@/content'
import { SITE_BASE } from '@/content'
import type { SqlExecResult } from '../commands'
import { sqlSessionClose, sqlSessionExec, sqlSessionOpen } from './sqlSession'
import { errorText } from '@/core/errorText'
import { withinTolerance } from '@/core/tolerance'

export interface GradeResult {
  correct: boolean
  score: number
  feedback: string
  method: 'ai-sql' | 'mcq' | 'numeric'
}

export interface SqlQuestion {
  slug?: string
  statement?: string
  setup?: string
  solution?: string
  difficulty?: string
  topic?: string
}

export function hasSqlCode(text: string | null | undefined): boolean {
  return (
    (text ?? '')
      .replace(/\/\*[\s\S]*?\*\//g, '')
      .replace(/--[^\n]*/g, '')
      .trim() !== ''
  )
}

/** The first ```sql block of the solution text, trimmed; "" without one. */
export function referenceQuery(solution: string | null | undefined): string {
  const m = /```[ \t]*sql[^\n]*\n([\s\S]*?)```/i.exec(solution ?? '')
  return m ? m[1].trim() : ''
}

function sampleOutput(solution: string | null | undefined): string {
  const run: string[] = []
  for (const line of (solution ?? '').split('\n')) {
    const table = line.startsWith('|') && line.indexOf('|', 1) > 0
    if (table) run.push(line)
    else if (run.length > 0) break
  }
  return run.join('\n')
}

const scratchId = (slug: string, role: 'ref' | 'ans') =>
  `oa-sql-grade:${slug}:${role}:${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`

async function runScratch(slug: string, role: 'ref' | 'ans', setup: string, query: string): Promise<SqlExecResult> {
  const id = scratchId(slug, role)
  try {
    const seeded = await sqlSessionOpen(id, setup)
    if (seeded) throw new Error(`setup failed: ${seeded}`)
    return await sqlSessionExec(id, query)
  } finally {
    void sqlSessionClose(id)
  }
}

const round6 = (v: unknown) => (typeof v === 'number' && !Number.isInteger(v) ? Math.round(v * 1e6) / 1e6 : v)
const rowTexts = (r: SqlExecResult) => (r.rows ?? []).map((row) => JSON.stringify(row.map(round6)))

/**
 * Compares the answer's result set with the reference query's. Null when it cannot decide: no
 * reference, a blank answer, a reference that fails, or a result cut at the row cap (the rows that
 * decide may be the ones not returned).
 */
export async function gradeSqlLocally(question: SqlQuestion, answer: string): Promise<GradeResult | null> {
  const ref = referenceQuery(question.solution)
  if (!ref || !answer || answer.trim() === '') return null
  const slug = question.slug || 'unknown'
  let expected: SqlExecResult
  try {
    expected = await runScratch(slug, 'ref', question.setup ?? '', ref)
  } catch (error) {
    console.warn('[sqlGrading] reference query failed — cannot grade locally:', error)
    return null
  }
  let got: SqlExecResult
  try {
    got = await runScratch(slug, 'ans', question.setup ?? '', answer)
  } catch (error) {
    return { correct: false, score: 0, feedback: `Your query failed to execute: ${errorText(error)}`, method: 'ai-sql' }
  }
  if (expected.truncated || got.truncated) return null
  const a = rowTexts(expected)
  const b = rowTexts(got)
  if (a.length !== b.length)
    return {
      correct: false,
      score: 0,
      feedback: `Result mismatch: expected ${a.length} row(s), got ${b.length}.`,
      method: 'ai-sql',
    }
  const ordered = /\border\s+by\b/i.test(ref)
  const columns = (r: SqlExecResult) => r.columns?.length ?? 0
  const x = ordered ? a : [...a].sort()
  const y = ordered ? b : [...b].sort()
  const same = columns(expected) === columns(got) && x.every((t, i) => t === y[i])
  return same
    ? { correct: true, score: 100, feedback: 'Output matches the reference result set.', method: 'ai-sql' }
    : {
        correct: false,
        score: 0,
        feedback: 'Result mismatch: row values differ from the reference result set.',
        method: 'ai-sql',
      }
}

export interface RemoteSqlGrade {
  verdict: 'correct' | 'partially_correct' | 'incorrect' | string
  score: number
  feedback: string
  matched_criteria?: string[]
  missed_criteria?: string[]
  provider?: string
  [key: string]: unknown
}

export async function gradeSqlRemotely(question: SqlQuestion, answer: string): Promise<RemoteSqlGrade> {
  const response = await fetch(`${SITE_BASE}/grade-sql-practice`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      statement: (question.statement ?? '').trim(),
      setup: question.setup ?? '',
      referenceQuery: referenceQuery(question.solution),
      sampleOutput: sampleOutput(question.solution),
      solutionText: question.solution ?? '',
      difficulty: question.difficulty ?? '',
      topic: question.topic ?? '',
      answer,
    }),
  })
  const text = await response.text()
  if (!response.ok) throw new Error(`Grading failed (${response.status}): ${text.slice(0, 200)}`)
  return JSON.parse(text) as RemoteSqlGrade
}

const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'

export function gradeMcq(
  question: { mcq?: McqBlock | null; options?: string[]; answer?: unknown },
  answer: unknown,
): GradeResult {
  const options = question.mcq?.options ?? question.options ?? []
  const key = question.mcq ? question.mcq.answer : question.answer
  const correctIndex = typeof key === 'number' ? key : null
  let chosen = -1
  if (typeof answer === 'number') chosen = answer
  else if (typeof answer === 'string' && /^\d+$/.test(answer.trim())) chosen = parseInt(answer.trim(), 10)
  else if (typeof answer === 'string')
    chosen = options.findIndex((o) => o.trim().toLowerCase() === answer.trim().toLowerCase())
  const correct = correctIndex !== null && chosen >= 0 && chosen < options.length && chosen === correctIndex
  const letter =
    correctIndex !== null && correctIndex >= 0 && correctIndex < LETTERS.length ? LETTERS[correctIndex] : '?'
  return {
    correct,
    score: correct ? 100 : 0,
    feedback: correct ? 'Correct.' : `Incorrect. The correct option was (${letter}).`,
    method: 'mcq',
  }
}

const simplify = (text: string) => text.trim().toLowerCase().replace(/,/g, '').replace(/\s+/g, ' ')

export function gradeNumeric(
  key: NumericAnswer | null | undefined,
  answer: string | number | null | undefined,
): GradeResult {
  if (!key) return { correct: false, score: 0, feedback: 'No answer key.', method: 'numeric' }
  const text = String(answer ?? '')
  const value = Number(text.trim().replace(/,/g, ''))
  const correct = Number.isFinite(value)
    ? withinTolerance(value, key.value, key.tolerance ?? 0)
    : (key.aliases ?? []).some((a) => simplify(a) === simplify(text))
  return {
    correct,
    score: correct ? 100 : 0,
    feedback: correct ? 'Correct.' : `Incorrect. Expected ${key.value}${key.unit ? ` ${key.unit}` : ''}.`,
    method: 'numeric',
  }
}
