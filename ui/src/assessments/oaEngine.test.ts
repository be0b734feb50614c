import { describe, expect, it } from 'vitest'

import { fixedRng, seededRng } from '@/test/rng'
import {
  candidateWeight,
  clampDuration,
  DEFAULT_MARKING,
  filterPool,
  isValidDuration,
  normalizeMarking,
  normalizeTopic,
  PRESETS,
  questionKind,
  scoreAttempt,
  selectQuestions,
  weakTopics,
  weightedIndex,
  type PerProblemState,
  type PoolQuestion,
} from './oaEngine'

function pool(counts: { Easy?: number; Medium?: number; Hard?: number }, extra: Partial<PoolQuestion> = {}) {
  const items: PoolQuestion[] = []
  for (const [difficulty, n] of Object.entries(counts)) {
    for (let i = 0; i < (n ?? 0); i++) items.push({ slug: `${difficulty}-${i}`, difficulty, topic: 'Array', ...extra })
  }
  return items
}

const tally = (items: PoolQuestion[]) =>
  items.reduce<Record<string, number>>((t, q) => ({ ...t, [q.difficulty!]: (t[q.difficulty!] ?? 0) + 1 }), {})

describe('marking and duration', () => {
  it.each([
    ['nothing', undefined, DEFAULT_MARKING],
    [
      'one number for every difficulty',
      { codingMarks: 10 },
      { ...DEFAULT_MARKING, codingMarks: { Easy: 10, Medium: 10, Hard: 10 } },
    ],
    ['a zero number falls back', { correctMarks: 0 }, DEFAULT_MARKING],
    ['a negative deduction counts by its size', { negativeMarks: -2 }, { ...DEFAULT_MARKING, negativeMarks: 2 }],
    ['a numeric text deduction', { negativeMarks: '1' }, { ...DEFAULT_MARKING, negativeMarks: 1 }],
    ['an unreadable deduction', { negativeMarks: 'abc' }, DEFAULT_MARKING],
    [
      'per difficulty, a bad entry takes its default and 0 stands',
      { codingMarks: { Easy: -1, Medium: 0, Hard: 50 } },
      { ...DEFAULT_MARKING, codingMarks: { Easy: 15, Medium: 0, Hard: 50 } },
    ],
  ])('normalizeMarking: %s', (_, given, expected) => {
    expect(normalizeMarking(given)).toEqual(expected)
  })

  it.each([
    [0, 1],
    [1000, 600],
    ['abc', 90],
    [45.6, 46],
    ['30', 30],
    [null, 90],
    [Number.NaN, 90],
  ])('clampDuration(%j) is %d', (value, minutes) => {
    expect(clampDuration(value)).toBe(minutes)
  })

  it.each([
    [1, true],
    [600, true],
    [601, false],
    [45.5, false],
    ['45', false],
  ])('isValidDuration(%j) is %s', (value, valid) => {
    expect(isValidDuration(value)).toBe(valid)
  })
})

describe('topics and kinds', () => {
  it.each([
    ['TREES', 'Tree'],
    ['dp', 'Dynamic Programming'],
    ['Graphs', 'Graph'],
    ['string', 'String'],
    ['', 'Other'],
    ['Heap', 'Heap'],
  ])('normalizeTopic(%j) is %j', (topic, expected) => {
    expect(normalizeTopic(topic)).toBe(expected)
  })

  it.each([
    [{ section: 'cp' }, 'cf'],
    [{ section: 'aptitude' }, 'concept'],
    [{ section: 'dsa-technical' }, 'concept'],
    [{ section: 'sql-practice' }, 'sql'],
    [{ section: 'dsa' }, 'judge'],
    [{ section: 'leetcode' }, 'leetcode'],
    [{ section: 'leetcode', kind: 'judge' }, 'leetcode'],
    [{ section: 'dsa', kind: 'sql' }, 'sql'],
  ])('questionKind(%j) is %s', (question, kind) => {
    expect(questionKind(question)).toBe(kind)
  })
})

describe('filterPool', () => {
  const items: PoolQuestion[] = [
    { slug: 'a', difficulty: 'Easy', topic: 'trees', companies: ['Amazon'], rating: 1200 },
    { slug: 'b', difficulty: 'Hard', topic: 'Graph', companies: ['Google'], rating: null },
    { slug: 'c', difficulty: 'Medium', topic: 'dp', companies: [], rating: 1800 },
  ]
  it.each([
    ['no filters', {}, ['a', 'b', 'c']],
    ['empty lists filter nothing', { difficulties: [], topics: [], companies: [] }, ['a', 'b', 'c']],
    ['difficulty', { difficulties: ['Hard', 'Medium'] }, ['b', 'c']],
    ['topic, both sides normalised', { topics: ['Tree', 'DP'] }, ['a', 'c']],
    ['company', { companies: ['Google'] }, ['b']],
    ['minimum rating drops unrated', { ratingMin: 1000 }, ['a', 'c']],
    ['maximum rating drops unrated', { ratingMax: 1500 }, ['a']],
  ])('%s', (_, filters, slugs) => {
    expect(filterPool(items, filters).map((q) => q.slug)).toEqual(slugs)
  })
})

describe('selectQuestions', () => {
  it.each([
    ['10 from plenty', { Easy: 8, Medium: 8, Hard: 8 }, 10, { Easy: 3, Medium: 5, Hard: 2 }],
    ['2 asks for one Easy and one Medium', { Easy: 8, Medium: 8, Hard: 8 }, 2, { Easy: 1, Medium: 1 }],
    ['a Hard shortfall is filled from the rest', { Easy: 8, Medium: 8, Hard: 1 }, 10, null],
    ['a pool smaller than the count gives all of it', { Easy: 1, Medium: 2 }, 5, { Easy: 1, Medium: 2 }],
  ])('quotas: %s', (_, counts, count, expected) => {
    for (const seed of [1, 2, 3]) {
      const { questions } = selectQuestions({ pool: pool(counts), count, rng: seededRng(seed) })
      const got = tally(questions)
      if (expected) expect(got).toEqual(expected)
      else {
        expect(questions).toHaveLength(10)
        expect(got.Hard).toBe(1)
      }
      expect(new Set(questions.map((q) => q.slug)).size).toBe(questions.length)
    }
  })

  it.each(['standard', 'no-such-mode'])('takes the mode by its key %j, the standard one when unknown', (mode) => {
    const { questions } = selectQuestions({
      pool: pool({ Easy: 8, Medium: 8, Hard: 8 }),
      count: 10,
      mode,
      rng: seededRng(4),
    })
    expect(tally(questions)).toEqual({ Easy: 3, Medium: 5, Hard: 2 })
  })

  it('sorts the exam easiest first and keeps the hardest leftovers as reserve', () => {
    const { questions, reserve } = selectQuestions({
      pool: pool({ Easy: 4, Medium: 4, Hard: 4 }),
      count: 5,
      reserveCount: 3,
      rng: seededRng(7),
    })
    expect(questions.map((q) => q.difficulty)).toEqual(['Easy', 'Easy', 'Medium', 'Medium', 'Hard'])
    expect(reserve.map((q) => q.difficulty)).toEqual(['Hard', 'Hard', 'Hard'])
    expect(reserve.some((r) => questions.includes(r))).toBe(false)
  })

  it('avoids slugs only while enough candidates remain', () => {
    const items = pool({ Medium: 3 })
    const avoidTwo = selectQuestions({ pool: items, count: 2, avoidSlugs: ['Medium-0', 'Medium-1'], rng: seededRng(1) })
    expect(avoidTwo.questions).toHaveLength(2)
    expect(avoidTwo.questions.some((q) => q.slug !== 'Medium-2')).toBe(true)

    const avoidOne = selectQuestions({ pool: items, count: 2, avoidSlugs: ['Medium-0'], rng: seededRng(1) })
    expect(avoidOne.questions.map((q) => q.slug).sort()).toEqual(['Medium-1', 'Medium-2'])
  })

  it('gives nothing from an empty or fully filtered pool', () => {
    expect(selectQuestions({ pool: [], count: 3 })).toEqual({ questions: [], reserve: [] })
    expect(selectQuestions({ pool: pool({ Easy: 2 }), count: 3, filters: { difficulties: ['Hard'] } })).toEqual({
      questions: [],
      reserve: [],
    })
  })

  it("draws by the preset's weights", () => {
    const items: PoolQuestion[] = [
      { slug: 'plain', difficulty: 'Medium', topic: 'Heap' },
      { slug: 'amazon', difficulty: 'Medium', topic: 'Heap', companies: ['Amazon'] },
    ]
    const amazon = PRESETS.find((p) => p.key === 'amazon')!
    // u = 0.5 × total: 1 of 2 without the preset lands on the first, 3 of 6 with it on the second
    expect(selectQuestions({ pool: items, count: 1, rng: fixedRng(0.5) }).questions[0].slug).toBe('plain')
    expect(selectQuestions({ pool: items, count: 1, preset: amazon, rng: fixedRng(0.5) }).questions[0].slug).toBe(
      'amazon',
    )
  })

  const preset = { companies: ['Amazon'], topics: ['Tree', 'Greedy'] }
  it.each([
    ['no preset', { slug: 'x', topic: 'Tree', companies: ['Amazon'] }, null, 0, 1],
    ['company', { slug: 'x', topic: 'Heap', companies: ['Amazon'] }, preset, 0, 5],
    ['topic, normalised', { slug: 'x', topic: 'trees' }, preset, 0, 3],
    ['company and topic', { slug: 'x', topic: 'Greedy', companies: ['Amazon'] }, preset, 0, 7],
    ['two of its topic drawn', { slug: 'x', topic: 'Heap' }, null, 2, 1 / 3],
    ['never below the floor', { slug: 'x', topic: 'Heap' }, null, 40, 0.05],
  ])('candidate weight: %s', (_, item, withPreset, drawn, weight) => {
    const drawnByTopic = new Map([[normalizeTopic(item.topic), drawn]])
    expect(candidateWeight(item, withPreset, drawnByTopic)).toBeCloseTo(weight, 10)
  })

  it.each([
    [[1, 4], 0.19, 0],
    [[1, 4], 0.21, 1],
    [[1, 4], 0.999, 1],
    [[0, 0, 0], 0.7, 2],
  ])('weighted choice of %j at %d is %d', (weights, u, index) => {
    expect(weightedIndex(weights, () => u)).toBe(index)
  })
})

describe('scoreAttempt', () => {
  const concept = { slug: 'c', section: 'cs', difficulty: 'Medium', topic: 'OS' }
  const coding = { slug: 'j', section: 'dsa', difficulty: 'Medium', topic: 'Array' }
  const leetcode = { slug: 'l', section: 'leetcode', difficulty: 'Medium', topic: 'Array' }
  const sqlQ = { slug: 's', section: 'sql-practice', difficulty: 'Medium', topic: 'Joins' }

  it.each<[string, PoolQuestion, PerProblemState | undefined, number, number]>([
    ['an unattempted concept question costs nothing', concept, undefined, 0, 2],
    ['an attempted ungraded concept question costs the deduction', concept, { answered: true }, -0.5, 2],
    ['a graded concept question earns its share', concept, { answered: true, aiScore: 50 }, 1, 2],
    ['3 of 4 cases earn three quarters', coding, { bestPassed: 3, bestTotal: 4 }, 18.75, 25],
    ['a solved question earns all', { ...coding, difficulty: 'Hard' }, { solved: true }, 35, 35],
    ['an unknown difficulty counts as Medium', { ...coding, difficulty: 'Insane' }, { solved: true }, 25, 25],
    ['LeetCode "partial" adds half its marks', leetcode, { selfStatus: 'partial' }, 12.5, 25],
    ['LeetCode "solved" counts as solved', leetcode, { selfStatus: 'solved' }, 25, 25],
  ])('%s', (_, question, state, score, maxScore) => {
    const result = scoreAttempt({ questions: [question], perProblem: state ? { [question.slug]: state } : {} })
    expect([result.score, result.maxScore]).toEqual([score, maxScore])
    expect(result.scorePct).toBe(Math.min(100, Math.max(0, Math.round((score / maxScore) * 100))))
  })

  // Judges and graders outside the scorer can store more than a question can earn.
  it.each<[string, PoolQuestion, PerProblemState, number]>([
    ['more cases passed than the question has', coding, { bestPassed: 9, bestTotal: 4 }, 25],
    ['a concept grade above 100', concept, { answered: true, aiScore: 250 }, 2],
    ['a concept grade of 1e308', concept, { answered: true, aiScore: 1e308 }, 2],
    ['a concept grade below 0 costs the deduction only', concept, { answered: true, aiScore: -40 }, -0.5],
    ['an SQL question with more rows passed than its total', sqlQ, { bestPassed: 7, bestTotal: 5 }, 25],
    ['LeetCode "partial" on top of most cases', leetcode, { selfStatus: 'partial', bestPassed: 3, bestTotal: 4 }, 25],
    [
      'LeetCode "partial" on top of a few cases',
      leetcode,
      { selfStatus: 'partial', bestPassed: 1, bestTotal: 4 },
      18.75,
    ],
  ])('earns no more than the marks: %s', (_, question, state, score) => {
    const result = scoreAttempt({ questions: [question], perProblem: { [question.slug]: state } })
    expect(result.score).toBe(score)
    expect(result.score).toBeLessThanOrEqual(result.maxScore)
  })

  it('marks self-reported LeetCode records and counts a reported solve', () => {
    const result = scoreAttempt({
      questions: [leetcode, coding],
      perProblem: { l: { selfStatus: 'solved' }, j: { bestPassed: 1, bestTotal: 2 } },
    })
    expect(result.perQuestion.map((q) => [q.slug, q.solved, q.attempted, q.selfStatus])).toEqual([
      ['l', true, true, 'solved'],
      ['j', false, true, undefined],
    ])
    expect([result.solvedCount, result.score, result.scorePct]).toEqual([1, 37.5, 75])
  })

  it('scores an empty exam 0 of 0 with no accuracy', () => {
    expect(scoreAttempt({ questions: [], perProblem: {}, submissions: [], startedAtMs: 0 })).toMatchObject({
      score: 0,
      maxScore: 0,
      scorePct: 0,
      accuracyPct: null,
      questionCount: 0,
      topicBreakdown: [],
      difficultyBreakdown: [],
    })
  })

  it('sums cases, times the first accept from the start and breaks down by topic and difficulty', () => {
    const result = scoreAttempt({
      questions: [
        { slug: 'a', section: 'dsa', difficulty: 'Easy', topic: 'trees', totalCases: 5 },
        { slug: 'b', section: 'dsa', difficulty: 'Hard', topic: 'Tree' },
        { slug: 'c', section: 'cs', difficulty: 'Easy', topic: 'dp' },
      ],
      perProblem: {
        a: { solved: true, bestPassed: 5, firstAcAtMs: 1_500, timeSpentMs: 900 },
        b: { bestPassed: 2, bestTotal: 8, firstAcAtMs: 500 },
      },
      startedAtMs: 1_000,
      marking: { codingMarks: 10 },
    })
    expect(result.perQuestion.map((q) => [q.topic, q.bestTotal, q.firstAcMs, q.timeSpentMs])).toEqual([
      ['Tree', 5, 500, 900],
      ['Tree', 8, 0, 0],
      ['Dynamic Programming', 0, null, 0],
    ])
    expect([result.passedCases, result.totalCases, result.score, result.maxScore]).toEqual([7, 13, 12.5, 21])
    expect(result.topicBreakdown).toEqual([
      { topic: 'Tree', total: 2, solved: 1, solveRate: 50 },
      { topic: 'Dynamic Programming', total: 1, solved: 0, solveRate: 0 },
    ])
    expect(result.difficultyBreakdown).toEqual([
      { difficulty: 'Easy', total: 2, solved: 1 },
      { difficulty: 'Hard', total: 1, solved: 0 },
    ])
  })

  it('reads submissions when given: accuracy over finished coding submissions', () => {
    const result = scoreAttempt({
      questions: [coding, { ...coding, slug: 'k' }],
      submissions: [
        { slug: 'j', verdict: 'Wrong Answer', passed: 1, total: 4 },
        { slug: 'j', verdict: 'Accepted', passed: 4, total: 4 },
        { slug: 'k', status: 'Finished', verdict: null, passed: 2, total: 4 },
        { slug: 'k', status: 'Queued' },
      ],
    })
    expect(result.perQuestion.map((q) => [q.solved, q.wrongSubmissions, q.submissionCount, q.bestPassed])).toEqual([
      [true, 1, 2, 4],
      [false, 0, 2, 2],
    ])
    expect(result.accuracyPct).toBe(33)
  })
})

describe('weakTopics', () => {
  const records = [
    { topic: 'Tree', solved: true },
    { topic: 'Tree', solved: false },
    { topic: 'Graph', solved: false },
    { topic: 'Array', solved: true },
    { topic: 'Heap', solved: false },
    { topic: 'Heap', solved: false },
    { topic: 'Heap', solved: true },
  ]
  it.each([
    [undefined, ['Graph', 'Heap', 'Tree']],
    [40, ['Graph', 'Heap']],
    [100, ['Graph', 'Heap', 'Tree', 'Array']],
  ])('at most %s percent', (maxRate, topics) => {
    expect(weakTopics(records, maxRate === undefined ? undefined : { maxRate })).toEqual(topics)
  })
})
