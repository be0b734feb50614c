// The assessment simulator's side-effect-free logic: marking and its normalisation, duration bounds,
// the exam mode, the quick-start presets, topics, the question-kind rules, pool filtering, weighted
// selection with difficulty quotas, and scoring. Randomness comes in as an argument, so a seeded
// source gives the same exam every time.

import { asRecord } from '@/core/record'

export const DIFFICULTIES = ['Easy', 'Medium', 'Hard'] as const
export type Difficulty = (typeof DIFFICULTIES)[number]

export type MarksByDifficulty = Record<Difficulty, number>

export interface MarkingScheme {
  /** Marks per difficulty for every question that is not a concept question. */
  codingMarks: MarksByDifficulty
  /** Marks per difficulty for concept questions. */
  correctMarks: MarksByDifficulty
  /** Taken off an attempted concept question that earned nothing. */
  negativeMarks: number
}

export const DEFAULT_MARKING: MarkingScheme = {
  codingMarks: { Easy: 15, Medium: 25, Hard: 35 },
  correctMarks: { Easy: 1, Medium: 2, Hard: 3 },
  negativeMarks: 0.5,
}

export const DURATION_BOUNDS = { min: 1, max: 600, fallback: 90 } as const

/** Easy 0, Medium 1, Hard 2, anything else between Medium and Hard. */
export function difficultyRank(difficulty: unknown): number {
  const index = DIFFICULTIES.indexOf(difficulty as Difficulty)
  return index < 0 ? 1.5 : index
}

function isDifficulty(value: unknown): value is Difficulty {
  return DIFFICULTIES.includes(value as Difficulty)
}

function marksOf(value: unknown, defaults: MarksByDifficulty): MarksByDifficulty {
  if (typeof value === 'number') {
    if (Number.isFinite(value) && value > 0) return { Easy: value, Medium: value, Hard: value }
    return { ...defaults }
  }
  const byDifficulty = asRecord(value)
  const marks = { ...defaults }
  if (!byDifficulty) return marks
  for (const difficulty of DIFFICULTIES) {
    const entry = byDifficulty[difficulty]
    if (typeof entry === 'number' && Number.isFinite(entry) && entry >= 0) marks[difficulty] = entry
  }
  return marks
}

/** A complete scheme from whatever a template or attempt holds; every gap takes its default. */
export function normalizeMarking(marking?: unknown): MarkingScheme {
  const given = asRecord(marking) ?? {}
  const negativeNumber = Number(given.negativeMarks)
  return {
    codingMarks: marksOf(given.codingMarks, DEFAULT_MARKING.codingMarks),
    correctMarks: marksOf(given.correctMarks, DEFAULT_MARKING.correctMarks),
    negativeMarks: Number.isFinite(negativeNumber) ? Math.abs(negativeNumber) : DEFAULT_MARKING.negativeMarks,
  }
}

function asNumber(value: unknown): number {
  if (typeof value === 'number') return value
  if (typeof value === 'string' && value.trim() !== '') return Number(value)
  return NaN
}

/** Exam minutes: rounded and kept within 1..600; 90 for anything that is not a number. */
export function clampDuration(value: unknown): number {
  const minutes = asNumber(value)
  if (!Number.isFinite(minutes)) return DURATION_BOUNDS.fallback
  return Math.min(DURATION_BOUNDS.max, Math.max(DURATION_BOUNDS.min, Math.round(minutes)))
}

export function isValidDuration(value: unknown): boolean {
  return (
    typeof value === 'number' && Number.isInteger(value) && value >= DURATION_BOUNDS.min && value <= DURATION_BOUNDS.max
  )
}

export type QuestionKind = 'cf' | 'concept' | 'sql' | 'judge' | 'leetcode'

/** The kind of a section's questions, without knowledge of LeetCode. */
export function baseSectionKind(section: unknown): QuestionKind {
  switch (section) {
    case 'cp':
      return 'cf'
    case 'cs':
    case 'aptitude':
    case 'dsa-technical':
      return 'concept'
    case 'sql-practice':
      return 'sql'
    default:
      return 'judge'
  }
}

/** The kind of a section's questions, LeetCode questions included. */
export function sectionKind(section: unknown): QuestionKind {
  return section === 'leetcode' ? 'leetcode' : baseSectionKind(section)
}

/** A LeetCode question is always one; otherwise the question's own kind, else its section's. */
export function questionKind(question: { section?: unknown; kind?: unknown }): QuestionKind {
  if (question.section === 'leetcode') return 'leetcode'
  if (typeof question.kind === 'string' && question.kind !== '') return question.kind as QuestionKind
  return sectionKind(question.section)
}

const TOPIC_ALIASES: Record<string, string> = {
  trees: 'Tree',
  tree: 'Tree',
  'dynamic programming': 'Dynamic Programming',
  dp: 'Dynamic Programming',
  graphs: 'Graph',
  graph: 'Graph',
  strings: 'String',
  string: 'String',
}

export function normalizeTopic(topic: unknown): string {
  if (typeof topic !== 'string' || topic === '') return 'Other'
  return TOPIC_ALIASES[topic.toLowerCase()] ?? topic
}

export interface ExamMode {
  key: string
  label: string
  description: string
  /** The share of Easy, Medium and Hard questions that selection aims at. */
  difficultyProfile: Record<Difficulty, number>
  /** Multiplies the exam duration and every timing budget when an attempt is created. */
  timeScale: number
  /** How many sample cases the exam shows for a coding question. */
  visibleSamples: number | 'all'
  /** Stop judging at the first failed case. Carried with the mode; the judge does not act on it. */
  failFast: boolean
}

export const STANDARD_MODE: ExamMode = {
  key: 'standard',
  label: 'Standard',
  description: 'A normal OA. Balanced difficulty, full time, first-failure stop.',
  difficultyProfile: { Easy: 0.3, Medium: 0.5, Hard: 0.2 },
  timeScale: 1,
  visibleSamples: 'all',
  failFast: true,
}

export const EXAM_MODES: readonly ExamMode[] = [STANDARD_MODE]

/** The named mode; the standard one for an unknown or missing key. */
export function examMode(key: unknown): ExamMode {
  return EXAM_MODES.find((mode) => mode.key === key) ?? STANDARD_MODE
}

export interface OAPreset {
  key: string
  label: string
  /** Sections to draw from; empty means "dsa". */
  sections: readonly string[]
  /** Preferred companies and topics: they weigh a question up, they do not filter. */
  companies: readonly string[]
  topics: readonly string[]
  questions: number
  minutes: number
  accent: string
}

export const PRESETS: readonly OAPreset[] = [
  {
    key: 'dsaTechnical',
    label: 'DSA Technical Sprint',
    sections: ['dsa-technical'],
    companies: [],
    topics: ['Array', 'Tree', 'Graph', 'Dynamic Programming', 'Linked List'],
    questions: 10,
    minutes: 30,
    accent: '#7C3AED',
  },
  {
    key: 'cisco',
    label: 'Cisco OA',
    sections: [],
    companies: ['Cisco'],
    topics: ['Array', 'String', 'Simulation', 'Greedy', 'Math'],
    questions: 2,
    minutes: 75,
    accent: '#16a34a',
  },
  {
    key: 'amazon',
    label: 'Amazon OA',
    sections: [],
    companies: ['Amazon'],
    topics: ['Dynamic Programming', 'Graph', 'Tree', 'Greedy', 'Array'],
    questions: 2,
    minutes: 90,
    accent: '#f59e0b',
  },
  {
    key: 'google',
    label: 'Google OA',
    sections: [],
    companies: ['Google'],
    topics: ['Graph', 'Dynamic Programming', 'Math', 'Binary Search', 'Geometry'],
    questions: 2,
    minutes: 90,
    accent: '#4f6bff',
  },
  {
    key: 'microsoft',
    label: 'Microsoft OA',
    sections: [],
    companies: ['Microsoft'],
    topics: ['Array', 'String', 'Tree', 'Dynamic Programming'],
    questions: 2,
    minutes: 90,
    accent: '#8b5cf6',
  },
  {
    key: 'uber',
    label: 'Uber OA',
    sections: [],
    companies: ['Uber'],
    topics: ['Graph', 'Dynamic Programming', 'Greedy', 'Intervals'],
    questions: 2,
    minutes: 75,
    accent: '#0ea5e9',
  },
]

/** The sections a preset draws from. */
export function presetSections(preset: Pick<OAPreset, 'sections'>): string[] {
  return preset.sections.length > 0 ? [...preset.sections] : ['dsa']
}

/** What the engine reads of a question list item. */
export interface PoolQuestion {
  slug: string
  section?: string
  title?: string
  difficulty?: string
  topic?: string
  companies?: readonly string[]
  rating?: number | null
  kind?: string
  totalCases?: number
}

export interface PoolFilters {
  difficulties?: readonly string[]
  topics?: readonly string[]
  companies?: readonly string[]
  ratingMin?: number | null
  ratingMax?: number | null
}

function given(value: number | null | undefined): value is number {
  return typeof value === 'number' && !Number.isNaN(value)
}

export function filterPool<Q extends PoolQuestion>(pool: readonly Q[], filters?: PoolFilters | null): Q[] {
  const difficulties = filters?.difficulties?.length ? new Set(filters.difficulties) : null
  const topics = filters?.topics?.length ? new Set(filters.topics.map(normalizeTopic)) : null
  const companies = filters?.companies?.length ? new Set(filters.companies) : null
  const ratingMin = filters?.ratingMin
  const ratingMax = filters?.ratingMax
  return pool.filter((item) => {
    if (difficulties && !difficulties.has(item.difficulty ?? '')) return false
    if (topics && !topics.has(normalizeTopic(item.topic))) return false
    if (companies && !(item.companies ?? []).some((company) => companies.has(company))) return false
    const rating = typeof item.rating === 'number' ? item.rating : null
    if (given(ratingMin) && (rating === null || rating < ratingMin)) return false
    if (given(ratingMax) && (rating === null || rating > ratingMax)) return false
    return true
  })
}

export type Rng = () => number

export interface SelectOptions<Q extends PoolQuestion> {
  pool: readonly Q[]
  count: number
  /** The mode or its key; the standard mode by default. */
  mode?: ExamMode | string
  preset?: Pick<OAPreset, 'companies' | 'topics'> | null
  filters?: PoolFilters | null
  avoidSlugs?: Iterable<string> | null
  reserveCount?: number
  rng?: Rng
}

/** Whole units per difficulty: floors of the shares, the rest to the largest fractions, one each. */
export function difficultyQuotas(profile: Record<Difficulty, number>, target: number): Record<Difficulty, number> {
  const exact = DIFFICULTIES.map((difficulty) => (profile[difficulty] ?? 0) * target)
  const quotas = exact.map(Math.floor)
  let left = target - quotas.reduce((sum, quota) => sum + quota, 0)
  const byFraction = DIFFICULTIES.map((_, index) => index).sort(
    (a, b) => exact[b] - quotas[b] - (exact[a] - quotas[a]) || a - b,
  )
  for (const index of byFraction) {
    if (left <= 0) break
    quotas[index] += 1
    left -= 1
  }
  return { Easy: quotas[0], Medium: quotas[1], Hard: quotas[2] }
}

/** Index drawn with probability proportional to its weight; uniform when no weight is positive. */
export function weightedIndex(weights: readonly number[], rng: Rng): number {
  const total = weights.reduce((sum, weight) => sum + weight, 0)
  if (total <= 0) return Math.min(weights.length - 1, Math.floor(rng() * weights.length))
  let u = rng() * total
  for (let i = 0; i < weights.length; i++) {
    u -= weights[i]
    if (u <= 0) return i
  }
  return weights.length - 1
}

/** How strongly a candidate is preferred, given the topics already drawn. */
export function candidateWeight(
  item: PoolQuestion,
  preset: Pick<OAPreset, 'companies' | 'topics'> | null | undefined,
  drawnByTopic: ReadonlyMap<string, number>,
): number {
  const topic = normalizeTopic(item.topic)
  let weight = 1
  if (preset) {
    if ((item.companies ?? []).some((company) => preset.companies.includes(company))) weight += 4
    if (preset.topics.some((preferred) => normalizeTopic(preferred) === topic)) weight += 2
  }
  weight *= 1 / (1 + (drawnByTopic.get(topic) ?? 0))
  return Math.max(0.05, weight)
}

function byRank<Q extends PoolQuestion>(items: Q[], descending = false): Q[] {
  const sign = descending ? -1 : 1
  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => sign * (difficultyRank(a.item.difficulty) - difficultyRank(b.item.difficulty)) || a.index - b.index)
    .map(({ item }) => item)
}

/**
 * Draws an exam from a pool: difficulty quotas from the mode's profile, each question by weighted
 * choice (preset companies and topics weigh up, topics already drawn weigh down), shortfalls filled
 * from the rest, then sorted easiest first. The reserve is the hardest of what was left.
 */
export function selectQuestions<Q extends PoolQuestion>(options: SelectOptions<Q>): { questions: Q[]; reserve: Q[] } {
  const { pool, preset = null, filters = null, reserveCount = 0, rng = Math.random } = options
  const mode = typeof options.mode === 'object' && options.mode !== null ? options.mode : examMode(options.mode)
  const count = Number.isFinite(options.count) ? Math.max(0, Math.floor(options.count)) : 0
  let candidates = filters ? filterPool(pool, filters) : [...pool]
  const avoid = new Set(options.avoidSlugs ?? [])
  if (avoid.size > 0) {
    const kept = candidates.filter((item) => !avoid.has(item.slug))
    if (kept.length >= count) candidates = kept
  }
  if (candidates.length === 0) return { questions: [], reserve: [] }

  const target = Math.min(count, candidates.length)
  const quotas = difficultyQuotas(mode.difficultyProfile, target)
  const drawn: Q[] = []
  const taken = new Set<number>()
  const drawnByTopic = new Map<string, number>()

  const drawFrom = (indices: number[]) => {
    const weights = indices.map((i) => candidateWeight(candidates[i], preset, drawnByTopic))
    const pick = indices[weightedIndex(weights, rng)]
    const item = candidates[pick]
    taken.add(pick)
    drawn.push(item)
    const topic = normalizeTopic(item.topic)
    drawnByTopic.set(topic, (drawnByTopic.get(topic) ?? 0) + 1)
  }
  const open = (accept: (item: Q) => boolean) =>
    candidates.map((_, i) => i).filter((i) => !taken.has(i) && accept(candidates[i]))

  for (const difficulty of DIFFICULTIES) {
    let quota = quotas[difficulty]
    for (let left = open((item) => item.difficulty === difficulty); quota > 0 && left.length > 0; quota--) {
      drawFrom(left)
      left = open((item) => item.difficulty === difficulty)
    }
  }
  for (let left = open(() => true); drawn.length < target && left.length > 0; left = open(() => true)) drawFrom(left)

  const reserve =
    reserveCount > 0
      ? byRank(
          candidates.filter((_, i) => !taken.has(i)),
          true,
        ).slice(0, reserveCount)
      : []
  return { questions: byRank(drawn), reserve }
}

/** A question as an exam document lists it. */
export interface QuestionEntry {
  slug: string
  section: string
  title: string
  difficulty: string
  topic: string
  companies: string[]
  tags: string[]
  kind: QuestionKind
  rating: number | null
  problemUrl: string | null
  totalCases?: number
}

/** A list item (or a stored entry) rebuilt as an exam document's question entry. */
export function toQuestionEntry(item: PoolQuestion & { tags?: readonly string[]; problemUrl?: string | null }) {
  const section = item.section || 'dsa'
  const entry: QuestionEntry = {
    slug: item.slug,
    section,
    title: item.title ?? item.slug,
    difficulty: item.difficulty ?? 'Medium',
    topic: item.topic || 'Other',
    companies: [...(item.companies ?? [])],
    tags: [...(item.tags ?? [])],
    kind: questionKind({ ...item, section }),
    rating: typeof item.rating === 'number' ? item.rating : null,
    problemUrl: item.problemUrl ?? null,
  }
  return entry
}

/** The attempt's record of one question; every field is optional. */
export interface PerProblemState {
  timeSpentMs?: number
  code?: Record<string, string>
  language?: string
  runCount?: number
  submitCount?: number
  lastSubmissionId?: string
  answered?: boolean
  submitted?: boolean
  submittedAtMs?: number
  bestPassed?: number
  bestTotal?: number
  solved?: boolean
  firstAcAtMs?: number
  wrongCount?: number
  aiScore?: number | null
  aiMethod?: string | null
  aiFeedback?: string | null
  aiMatched?: unknown
  aiMissed?: unknown
  selfStatus?: string
  solvedAtMs?: number
}

export interface SubmissionRecord {
  slug: string
  verdict?: string | null
  status?: string | null
  passed?: number | null
  total?: number | null
}

export interface ScoredQuestion {
  slug: string
  section: string
  title: string
  difficulty: string
  topic: string
  kind: QuestionKind
  solved: boolean
  attempted: boolean
  wrongSubmissions: number
  submissionCount: number
  bestPassed: number
  bestTotal: number
  timeSpentMs: number
  firstAcMs: number | null
  aiScore: number | null
  aiMethod: string | null
  aiFeedback: string | null
  aiMatched: unknown
  aiMissed: unknown
  selfStatus?: string
}

export interface TopicRow {
  topic: string
  total: number
  solved: number
  solveRate: number
}

export interface DifficultyRow {
  difficulty: Difficulty
  total: number
  solved: number
}

export interface ScoreRecord {
  perQuestion: ScoredQuestion[]
  solvedCount: number
  questionCount: number
  passedCases: number
  totalCases: number
  accuracyPct: number | null
  marking: MarkingScheme
  score: number
  maxScore: number
  scorePct: number
  topicBreakdown: TopicRow[]
  difficultyBreakdown: DifficultyRow[]
}

export interface ScoreInput {
  questions: readonly PoolQuestion[]
  perProblem?: Readonly<Record<string, PerProblemState | undefined>> | null
  submissions?: readonly SubmissionRecord[] | null
  startedAtMs?: number | null
  marking?: unknown
}

const round2 = (value: number) => Math.round(value * 100) / 100
const clampPct = (value: number) => Math.min(100, Math.max(0, value))
const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null)
const present = (value: unknown) => value !== null && value !== undefined
/** A fraction of a question's marks, within 0..1. */
const share = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0)

/** The marks a question is worth under a scheme. */
export function questionMarks(question: PoolQuestion, marking: MarkingScheme): number {
  const table = questionKind(question) === 'concept' ? marking.correctMarks : marking.codingMarks
  return table[isDifficulty(question.difficulty) ? question.difficulty : 'Medium']
}

interface Tally {
  record: ScoredQuestion
  marks: number
  earned: number
  finished: number
}

function scoreOne(
  question: PoolQuestion,
  state: PerProblemState,
  submissions: readonly SubmissionRecord[],
  startedAtMs: number | null,
  marking: MarkingScheme,
): Tally {
  const kind = questionKind(question)
  const own = submissions.filter((submission) => submission.slug === question.slug)
  const finished = own.filter((submission) => submission.status === 'Finished' || !!submission.verdict)
  const wrong = finished.filter((submission) => !!submission.verdict && submission.verdict !== 'Accepted')
  const bestPassed = Math.max(0, ...own.map((s) => finite(s.passed) ?? 0), finite(state.bestPassed) ?? 0)
  const bestTotal = Math.max(
    0,
    ...own.map((s) => finite(s.total) ?? 0),
    finite(state.bestTotal) ?? 0,
    finite(question.totalCases) ?? 0,
  )
  const solved = state.solved === true || own.some((submission) => submission.verdict === 'Accepted')
  const attempted =
    solved ||
    finished.length > 0 ||
    bestPassed > 0 ||
    state.answered === true ||
    present(state.aiMethod) ||
    present(state.aiScore)
  const marks = questionMarks(question, marking)
  const aiScore = finite(state.aiScore)
  // Stored counts and grades come from judges and graders outside this module; a share above the
  // whole (more cases passed than the question has, a grade above 100) still earns at most the marks.
  let earned = 0
  if (!attempted) earned = 0
  else if (solved) earned = marks
  else if (kind !== 'concept') earned = bestTotal > 0 ? marks * share(bestPassed / bestTotal) : 0
  else earned = aiScore !== null && aiScore > 0 ? marks * share(aiScore / 100) : -marking.negativeMarks
  const firstAc = finite(state.firstAcAtMs)
  const record: ScoredQuestion = {
    slug: question.slug,
    section: question.section ?? 'dsa',
    title: question.title ?? question.slug,
    difficulty: question.difficulty ?? 'Medium',
    topic: normalizeTopic(question.topic),
    kind,
    solved,
    attempted,
    wrongSubmissions: wrong.length,
    submissionCount: own.length,
    bestPassed,
    bestTotal,
    timeSpentMs: finite(state.timeSpentMs) ?? 0,
    firstAcMs: firstAc !== null && startedAtMs !== null ? Math.max(0, firstAc - startedAtMs) : null,
    aiScore: aiScore,
    aiMethod: state.aiMethod ?? null,
    aiFeedback: state.aiFeedback ?? null,
    aiMatched: state.aiMatched ?? null,
    aiMissed: state.aiMissed ?? null,
  }
  return { record, marks, earned, finished: kind === 'concept' ? 0 : finished.length }
}

function topicBreakdown(records: readonly Pick<ScoredQuestion, 'topic' | 'solved'>[]): TopicRow[] {
  const rows = new Map<string, TopicRow>()
  for (const { topic, solved } of records) {
    const row = rows.get(topic) ?? { topic, total: 0, solved: 0, solveRate: 0 }
    row.total += 1
    if (solved) row.solved += 1
    rows.set(topic, row)
  }
  return [...rows.values()].map((row) => ({ ...row, solveRate: Math.round((row.solved / row.total) * 100) }))
}

function plainScore(input: ScoreInput, marking: MarkingScheme): { tallies: Tally[]; result: ScoreRecord } {
  const perProblem = input.perProblem ?? {}
  const submissions = input.submissions ?? []
  const startedAtMs = finite(input.startedAtMs)
  const tallies = input.questions.map((question) =>
    scoreOne(question, perProblem[question.slug] ?? {}, submissions, startedAtMs, marking),
  )
  const records = tallies.map((tally) => tally.record)
  const max = tallies.reduce((sum, tally) => sum + tally.marks, 0)
  const earned = tallies.reduce((sum, tally) => sum + tally.earned, 0)
  const finishedCoding = tallies.reduce((sum, tally) => sum + tally.finished, 0)
  const solvedCoding = records.filter((r) => r.kind !== 'concept' && r.solved).length
  return {
    tallies,
    result: {
      perQuestion: records,
      solvedCount: records.filter((r) => r.solved).length,
      questionCount: records.length,
      passedCases: records.reduce((sum, r) => sum + r.bestPassed, 0),
      totalCases: records.reduce((sum, r) => sum + r.bestTotal, 0),
      accuracyPct: finishedCoding > 0 ? Math.round((solvedCoding / finishedCoding) * 100) : null,
      marking,
      score: round2(earned),
      maxScore: round2(max),
      scorePct: max > 0 ? clampPct(Math.round((earned / max) * 100)) : 0,
      topicBreakdown: topicBreakdown(records),
      difficultyBreakdown: DIFFICULTIES.map((difficulty) => {
        const of = records.filter((r) => r.difficulty === difficulty)
        return { difficulty, total: of.length, solved: of.filter((r) => r.solved).length }
      }).filter((row) => row.total > 0),
    },
  }
}

/**
 * Scores an exam. A LeetCode question the user reported on is counted as answered (and as solved when
 * reported "solved"); one reported "partial" and still unsolved adds half its coding marks.
 */
export function scoreAttempt(input: ScoreInput): ScoreRecord {
  const marking = normalizeMarking(input.marking)
  const perProblem = input.perProblem ?? {}
  const reported = input.questions.filter((question) => {
    const status = perProblem[question.slug]?.selfStatus
    return questionKind(question) === 'leetcode' && typeof status === 'string' && status !== ''
  })
  if (reported.length === 0) return plainScore(input, marking).result

  const adjusted: Record<string, PerProblemState | undefined> = { ...perProblem }
  for (const question of reported) {
    const state = perProblem[question.slug] ?? {}
    adjusted[question.slug] = {
      ...state,
      answered: true,
      solved: state.solved === true || state.selfStatus === 'solved',
    }
  }
  const { tallies, result } = plainScore({ ...input, perProblem: adjusted }, marking)
  let bonus = 0
  tallies.forEach((tally, index) => {
    const question = input.questions[index]
    if (!reported.includes(question)) return
    const selfStatus = adjusted[question.slug]?.selfStatus as string
    tally.record.selfStatus = selfStatus
    // The bonus tops up what the question earned, never past its marks.
    if (!tally.record.solved && selfStatus === 'partial')
      bonus += Math.max(0, Math.min(tally.marks / 2, tally.marks - tally.earned))
  })
  if (bonus === 0) return result
  const earned = tallies.reduce((sum, tally) => sum + tally.earned, 0) + bonus
  const max = tallies.reduce((sum, tally) => sum + tally.marks, 0)
  return {
    ...result,
    score: round2(earned),
    scorePct: max > 0 ? clampPct(Math.round((earned / max) * 100)) : 0,
  }
}

/** Topics solved at no more than `maxRate` percent, weakest first. */
export function weakTopics(
  perQuestion: readonly Pick<ScoredQuestion, 'topic' | 'solved'>[],
  { maxRate = 60 }: { maxRate?: number } = {},
): string[] {
  return topicBreakdown(perQuestion)
    .map((row, index) => ({ row, index }))
    .filter(({ row }) => row.total > 0 && row.solveRate <= maxRate)
    .sort((a, b) => a.row.solveRate - b.row.solveRate || a.index - b.index)
    .map(({ row }) => row.topic)
}
