// Clients of the maker's site services that need the network: the assistant and the two graders.
// They carry no identity, never retry, and turn every failure into an error whose message the
// panels show as it is.

import type { McqBlock, NumericAnswer } from '../frontmatter'
import { SITE_BASE } from '../site'

export interface ChatMessage {
  role: 'user' | 'assistant'
  text: string
}

export interface AssistantAnswer {
  reply: string
  provider?: string
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const looksLikeHtml = (body: string) => /^\s*(<!doctype|<html)/i.test(body)

interface Reading {
  ok: boolean
  status: number
  body: string
  json: unknown
}

async function post(path: string, payload: unknown, signal?: AbortSignal): Promise<Reading> {
  const response = await fetch(SITE_BASE + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(payload),
    signal,
  })
  const body = await response.text()
  let json: unknown = null
  try {
    json = JSON.parse(body) as unknown
  } catch {
    // a body that is not JSON counts as none
  }
  return { ok: response.ok, status: response.status, body, json }
}

/**
 * The reading's JSON object when it is the answer `valid` expects; otherwise the error `html` when a
 * page came back in its place (the function is not deployed or routed), or `shape`.
 */
function answerOf<T>(r: Reading, valid: (json: Record<string, unknown>) => boolean, html: string, shape: string): T {
  if (isObject(r.json) && valid(r.json)) return r.json as unknown as T
  throw new Error(looksLikeHtml(r.body) ? html : shape)
}
const isVerdict = (json: Record<string, unknown>) => typeof json.is_correct === 'boolean'

const errorOf = (json: unknown) => (isObject(json) && typeof json.error === 'string' && json.error ? json.error : null)

async function callAssistant(payload: unknown): Promise<AssistantAnswer> {
  const r = await post('/ai-code-review', payload)
  if (!r.ok) throw new Error(errorOf(r.json) ?? `AI assistant returned ${r.status}`)
  return answerOf<AssistantAnswer>(
    r,
    () => true,
    "AI assistant endpoint returned HTML, not JSON — the deployed site's /ai-code-review Function is not routed.",
    'AI assistant returned an unexpected response shape.',
  )
}

export interface ChatRequest {
  title?: string
  difficulty?: string
  statement?: string
  hints?: string | string[]
  solution?: string
  language?: string
  source?: string
  messages?: ChatMessage[]
}

export function chatAboutProblem(req: ChatRequest): Promise<AssistantAnswer> {
  return callAssistant({
    mode: 'chat',
    title: req.title ?? '',
    difficulty: req.difficulty ?? '',
    statement: req.statement ?? '',
    hints: Array.isArray(req.hints) ? req.hints.join('\n') : (req.hints ?? ''),
    solution: req.solution ?? '',
    language: req.language ?? '',
    source: req.source ?? '',
    messages: req.messages ?? [],
  })
}

export function askAboutTopic(req: { subject?: string; topic?: string; messages?: ChatMessage[] }) {
  return callAssistant({
    mode: 'ask',
    subject: req.subject ?? '',
    topic: req.topic ?? '',
    messages: req.messages ?? [],
  })
}

/** What the graders read of a question. */
export interface GradedQuestion {
  evaluationMethod?: string | null
  questionType?: string | null
  topic?: string
  difficulty?: string
  statement?: string
  setup?: string
  expected?: string
  solution?: string
  rubric?: string
  mcq?: McqBlock | null
  numeric?: NumericAnswer | null
}

export interface ConceptVerdict {
  is_correct: boolean
  verdict?: 'correct' | 'partially_correct' | 'incorrect'
  score?: number
  feedback?: string
  matched_criteria?: string[]
  missed_criteria?: string[]
}

export async function gradeConceptAnswer(
  q: GradedQuestion,
  answer: string,
  signal?: AbortSignal,
): Promise<ConceptVerdict> {
  const r = await post(
    '/grade-concept',
    {
      evaluationMethod: (q.evaluationMethod || 'ai').toLowerCase(),
      questionType: q.questionType ?? null,
      topic: q.topic ?? '',
      difficulty: q.difficulty ?? '',
      statement: q.statement ?? '',
      setup: q.setup ?? '',
      expected: q.expected || q.solution || '',
      rubric: q.rubric ?? '',
      answer: answer.trim(),
    },
    signal,
  )
  if (!r.ok) throw new Error(errorOf(r.json) ?? `Grading failed (HTTP ${r.status})`)
  return answerOf<ConceptVerdict>(
    r,
    isVerdict,
    "Grader returned HTML, not a verdict — the /grade-concept Function isn't deployed or routed.",
    'Grader returned an unexpected response shape.',
  )
}

export interface AptitudeAttempt {
  isCorrect: boolean
  chosenIndex?: number | null
  userAnswer?: string
  reasoning?: string
}

export interface AptitudeCoaching {
  is_correct: boolean
  score?: number
  explanation?: string
  why_correct?: string
  reasoning_feedback?: string
  approach_steps?: string[]
  common_mistakes?: string[]
  tips?: string[]
  concept_gaps?: string[]
  interview_report?: unknown
  provider?: string
}

export async function coachAptitudeAnswer(
  q: GradedQuestion,
  attempt: AptitudeAttempt,
  signal?: AbortSignal,
): Promise<AptitudeCoaching> {
  const choices = q.mcq && q.mcq.options.length > 0 ? q.mcq : null
  const base = {
    questionType: q.questionType ? q.questionType.toLowerCase() : choices ? 'mcq' : 'numerical',
    topic: q.topic ?? '',
    difficulty: q.difficulty ?? '',
    statement: q.statement ?? '',
    expected: q.expected || q.solution || '',
    rubric: q.rubric ?? '',
    solution: q.solution ?? '',
    isCorrect: attempt.isCorrect,
    ...(attempt.reasoning ? { reasoning: attempt.reasoning } : {}),
  }
  const extra = choices
    ? { options: choices.options, correctIndex: choices.answer ?? -1, chosenIndex: attempt.chosenIndex ?? -1 }
    : { correctValue: q.numeric?.value, unit: q.numeric?.unit ?? '', userAnswer: attempt.userAnswer ?? '' }
  const r = await post('/evaluate-aptitude', { ...base, ...extra }, signal)
  if (!r.ok) {
    const provider = isObject(r.json) && typeof r.json.provider === 'string' && r.json.provider ? r.json.provider : null
    const message = errorOf(r.json) ?? `Aptitude evaluator returned ${r.status}`
    throw new Error(provider ? `${message} [${provider}]` : message)
  }
  return answerOf<AptitudeCoaching>(
    r,
    isVerdict,
    'Aptitude evaluator returned HTML, not feedback — the /evaluate-aptitude Function is not deployed or not routed.',
    'Aptitude evaluator returned an unexpected response shape.',
  )
}
