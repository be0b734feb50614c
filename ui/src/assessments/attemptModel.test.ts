import { describe, expect, it } from 'vitest'
import {
  buildAttempt,
  checkpoint,
  completeSection,
  countIntegrityEvent,
  forfeitQuestion,
  forfeitSection,
  lockedSlugsOf,
  markSubmitted,
  openQuestion,
  recordResult,
  sealAttempt,
  startExam,
  unitTiming,
  type AttemptDoc,
  type TemplateTiming,
} from './attemptModel'

const MIN = 60_000
const T0 = Date.UTC(2026, 0, 5, 9, 0, 0)

const q = (slug: string, section: string) => ({ slug, section, title: slug, difficulty: 'Medium', topic: 'Array' })

function attempt(timing: TemplateTiming = { mode: 'overall' }, extra: Partial<AttemptDoc> = {}): AttemptDoc {
  const doc = buildAttempt(
    { durationMins: 60, timing, questions: [q('a', 'cs'), q('b', 'cs'), q('d', 'dsa')] },
    'att',
    'n',
    T0,
  )
  return { ...doc, startedAtMs: T0, ...extra }
}

const sections: TemplateTiming = {
  mode: 'section',
  sectionMins: { cs: 20, dsa: 40 },
  sectionOrder: ['cs', 'dsa'],
  sectionNav: 'one-way',
  questionNav: 'free',
  questionMins: { a: 10, b: 10 },
}

describe('a finished attempt changes no more', () => {
  const sealed = attempt(sections, { status: 'submitted', startedAtMs: null })
  it.each<[string, (doc: AttemptDoc) => AttemptDoc]>([
    ['start', (d) => startExam(d, T0)],
    ['open a question', (d) => openQuestion(d, T0 + MIN, 'b', { slug: 'a', since: T0 })],
    ['record a result', (d) => recordResult(d, T0, 'a', { verdict: 'Accepted' })],
    ['forfeit a question', (d) => forfeitQuestion(d, T0, 'a', null)],
    ['count an integrity event', (d) => countIntegrityEvent(d, T0, { type: 'blur', t: T0 })],
    ['checkpoint', (d) => checkpoint(d, T0 + MIN, { counterMs: MIN, tracker: { slug: 'a', since: T0 }, log: [] })],
    ['seal again', (d) => sealAttempt(d, T0 + MIN, 'expired')],
  ])('%s answers the same document', (_name, change) => {
    expect(change(sealed)).toBe(sealed)
  })
})

describe('time spent and forfeits', () => {
  it.each<[string, TemplateTiming, (d: AttemptDoc) => AttemptDoc, Partial<AttemptDoc>]>([
    [
      'a question left after 4 minutes is credited 4 minutes',
      { mode: 'overall' },
      (d) => openQuestion(d, T0 + 4 * MIN, 'b', { slug: 'a', since: T0 }),
      { currentSlug: 'b', perProblem: { a: { timeSpentMs: 4 * MIN } } },
    ],
    [
      'a question given up after 4 of its 10 minutes forfeits 6, from the exam and its section',
      sections,
      (d) => forfeitQuestion(d, T0 + 4 * MIN, 'a', { slug: 'a', since: T0 }),
      { forfeitedMs: 6 * MIN, sectionForfeitedMs: { cs: 6 * MIN } },
    ],
    [
      'in question timing a forfeit touches no section',
      { mode: 'question', perQuestionMins: 10 },
      (d) => forfeitQuestion(d, T0 + 4 * MIN, 'a', { slug: 'a', since: T0 }),
      { forfeitedMs: 6 * MIN, sectionForfeitedMs: {} },
    ],
    [
      'a section left counts its questions time and what was forfeited before',
      sections,
      (d) =>
        forfeitSection(
          {
            ...d,
            perProblem: { a: { timeSpentMs: 3 * MIN } },
            sectionForfeitedMs: { cs: 5 * MIN },
            forfeitedMs: 5 * MIN,
          },
          T0 + 2 * MIN,
          'cs',
          { slug: 'b', since: T0 },
        ),
      { forfeitedMs: 15 * MIN, sectionForfeitedMs: { cs: 15 * MIN } },
    ],
  ])('%s', (_name, timing, change, expected) => {
    expect(change(attempt(timing))).toMatchObject(expected)
  })

  it.each<[string, TemplateTiming, (d: AttemptDoc) => AttemptDoc]>([
    [
      'an overrun question forfeits nothing',
      sections,
      (d) => forfeitQuestion(d, T0 + 12 * MIN, 'a', { slug: 'a', since: T0 }),
    ],
    ['a question without a budget forfeits nothing', sections, (d) => forfeitQuestion(d, T0, 'd', null)],
    ['overall timing has nothing to forfeit', { mode: 'overall' }, (d) => forfeitQuestion(d, T0, 'a', null)],
    [
      'a section spent in full forfeits nothing',
      sections,
      (d) => forfeitSection(d, T0 + 20 * MIN, 'cs', { slug: 'a', since: T0 }),
    ],
    [
      'a clock set back credits no time',
      sections,
      (d) => checkpoint(d, T0 - MIN, { counterMs: 0, tracker: { slug: 'a', since: T0 }, log: [] }),
    ],
  ])('%s', (_name, timing, change) => {
    const doc = attempt(timing)
    expect(change(doc)).toBe(doc)
  })

  it('the section budget counts the running question and the forfeits', () => {
    const doc = { ...attempt(sections), currentSlug: 'b', sectionForfeitedMs: { cs: 2 * MIN } }
    expect(unitTiming(doc, T0 + 3 * MIN, { slug: 'b', since: T0 })).toMatchObject({
      mode: 'section',
      key: 'cs',
      spentMs: 5 * MIN,
      remainingMs: 15 * MIN,
      question: { key: 'b', spentMs: 3 * MIN, remainingMs: 7 * MIN, expired: false },
    })
  })
})

describe('answers', () => {
  it.each<[string, (d: AttemptDoc) => AttemptDoc, object]>([
    [
      'the first acceptance keeps its time; a later wrong answer counts but keeps the best run',
      (d) =>
        recordResult(recordResult(d, T0 + MIN, 'a', { verdict: 'Accepted', passed: 5, total: 5 }), T0 + 2 * MIN, 'a', {
          verdict: 'Wrong Answer',
          passed: 2,
          total: 5,
        }),
      { solved: true, firstAcAtMs: T0 + MIN, wrongCount: 1, bestPassed: 5, bestTotal: 5 },
    ],
    [
      'a second acceptance keeps the first one time',
      (d) =>
        recordResult(recordResult(d, T0, 'a', { verdict: 'Accepted', timeMs: T0 + 7 }), T0 + MIN, 'a', {
          verdict: 'Accepted',
        }),
      { firstAcAtMs: T0 + 7 },
    ],
    [
      'a second submission keeps the first one time',
      (d) => markSubmitted(markSubmitted(d, T0 + MIN, 'a'), T0 + 2 * MIN, 'a'),
      { submitted: true, submittedAtMs: T0 + MIN },
    ],
  ])('%s', (_name, change, expected) => {
    expect(change(attempt()).perProblem.a).toMatchObject(expected)
  })

  it('a submitted question and the questions of a finished one-way section are locked', () => {
    const doc = completeSection(markSubmitted(attempt(sections), T0, 'd'), T0, 'cs')
    expect([...lockedSlugsOf(doc)].sort()).toEqual(['a', 'b', 'd'])
    expect(completeSection(doc, T0, 'cs')).toBe(doc)
  })
})

describe('checkpoint and seal', () => {
  it('takes the counted time, the running span and the newest 80 log entries into the document', () => {
    const log = Array.from({ length: 90 }, (_, i) => ({ type: 'blur', t: i }))
    const doc = countIntegrityEvent(attempt(), T0, { type: 'blur', t: T0 })
    const next = checkpoint(doc, T0 + MIN, { counterMs: 2 * MIN, tracker: { slug: 'a', since: T0 }, log })
    expect(next.elapsedGuardMs).toBe(2 * MIN)
    expect(next.perProblem.a.timeSpentMs).toBe(MIN)
    expect(next.antiCheat.blurCount).toBe(1)
    expect(next.antiCheat.log).toEqual(log.slice(10))
  })

  it('seals with the reason, the time and a score, and keeps the anchors it is given', () => {
    const anchors = [{ sessionId: 's', headSeq: 3, headHash: 'h' }]
    const sealed = sealAttempt(attempt(), T0 + MIN, 'expired', anchors)
    expect(sealed).toMatchObject({
      status: 'expired',
      submittedAtMs: T0 + MIN,
      finishedAtMs: T0 + MIN,
      judgingStatus: 'complete',
      integrityAnchors: anchors,
      result: { questionCount: 3 },
    })
    expect(sealAttempt(attempt(), T0, 'submitted').integrityAnchors).toBeNull()
  })
})
