import { describe, expect, it } from 'vitest'
import { buildAttemptTiming, type QuestionEntry, type TemplateTiming } from '@/assessments/attemptModel'
import { toQuestionEntry } from '@/assessments/oaEngine'
import {
  alarmStep,
  examFlags,
  expiryAction,
  flagsText,
  formatClock,
  jumpDecision,
  lockedWith,
  navButton,
  NO_ALARM,
  nextSectionStart,
  nextWithinSection,
  type AlarmState,
  type NavState,
} from './examFlow'

const MIN = 60_000

const entry = (slug: string, section: string) => toQuestionEntry({ slug, section, title: slug, difficulty: 'Easy' })
const questions: QuestionEntry[] = [
  entry('d1', 'dsa'),
  entry('d2', 'dsa'),
  entry('c1', 'cs'),
  entry('c2', 'cs'),
  entry('s1', 'sql-practice'),
]

function nav(timing: TemplateTiming, current: string, extra: Partial<NavState> = {}): NavState {
  const attemptTiming = buildAttemptTiming(timing, 60 * MIN, questions, 1)
  return {
    questions,
    currentSlug: current,
    locked: new Set(),
    completedSections: [],
    sectionOrder: attemptTiming.mode === 'section' ? attemptTiming.sectionOrder : [],
    flags: examFlags(attemptTiming),
    ...extra,
  }
}

const sections = (sectionNav: 'free' | 'one-way', questionNav: 'free' | 'sequential'): TemplateTiming => ({
  mode: 'section',
  sectionMins: { dsa: 20, cs: 10, 'sql-practice': 10 },
  sectionOrder: ['dsa', 'cs', 'sql-practice'],
  sectionNav,
  questionNav,
})

describe('the flags chip', () => {
  it.each([
    [0, 'low', '0 flags'],
    [1, 'low', '1 flag'],
    [1, 'medium', '1 flag · medium'],
    [2, 'high', '2 flags · high'],
  ])('%d at %s risk reads "%s"', (flags, level, text) => {
    expect(flagsText(flags, level)).toBe(text)
  })
})

describe('opening a question', () => {
  it.each([
    ['overall: any other question', { mode: 'overall' } as TemplateTiming, 'd1', 'c2', {}, 'open'],
    ['the current one only remounts', { mode: 'overall' } as TemplateTiming, 'd1', 'd1', {}, 'remount'],
    ['question-timed: nothing else', { mode: 'question' } as TemplateTiming, 'd1', 'd2', {}, 'refuse'],
    ['sequential questions: nothing else', sections('free', 'sequential'), 'd1', 'd2', {}, 'refuse'],
    ['one-way: an earlier section', sections('one-way', 'free'), 'c1', 'd1', {}, 'refuse'],
    ['one-way: the same section', sections('one-way', 'free'), 'c1', 'c2', {}, 'open'],
    ['free sections: a locked question', sections('free', 'free'), 'd1', 'c1', { locked: new Set(['c1']) }, 'refuse'],
  ])('%s', (_name, timing, current, target, extra, decision) => {
    expect(jumpDecision(nav(timing, current, extra), target)).toBe(decision)
  })

  it.each([
    [
      'sequential, a submitted one',
      { mode: 'question' } as TemplateTiming,
      ['d1'],
      'd1',
      true,
      'd1 · Easy · submitted',
    ],
    [
      'sequential, a later one',
      { mode: 'question' } as TemplateTiming,
      [],
      'c1',
      true,
      'c1 · Easy · submit the current question first',
    ],
    ['free, a locked one', sections('free', 'free'), ['c1'], 'c1', true, 'c1 · Easy · time expired'],
    ['one-way, another section', sections('one-way', 'free'), [], 'c1', true, 'c1 · Easy'],
    ['free, an open one', sections('free', 'free'), [], 'c1', false, 'c1 · Easy'],
  ])('navigator button: %s', (_name, timing, locked, target, disabled, tooltip) => {
    const state = nav(timing, 'd2', { locked: new Set(locked) })
    expect(
      navButton(
        state,
        questions.find((q) => q.slug === target)!,
      ),
    ).toEqual({ disabled, tooltip })
  })
})

describe('advancing', () => {
  it.each([
    ['the section has an open question', sections('free', 'sequential'), 'd1', [], { type: 'open', slug: 'd2' }],
    [
      'one-way and the section is done',
      sections('one-way', 'sequential'),
      'd2',
      ['d1'],
      { type: 'leave', section: 'dsa' },
    ],
    [
      'free: wraps to the first open question',
      sections('free', 'sequential'),
      's1',
      ['c1', 'c2'],
      { type: 'open', slug: 'd1' },
    ],
    ['free: nothing left ends', sections('free', 'sequential'), 's1', ['d1', 'd2', 'c1', 'c2'], { type: 'end' }],
  ])('within a section: %s', (_name, timing, slug, alsoLocked, step) => {
    const state = lockedWith(nav(timing, slug), { submitted: [slug, ...alsoLocked] })
    expect(nextWithinSection(state, slug)).toEqual(step)
  })

  it.each([
    ['the next section in the order', [], 'dsa', [], { section: 'cs', slug: 'c1' }],
    [
      'skips a section whose questions are all locked',
      [],
      'dsa',
      ['c1', 'c2'],
      { section: 'sql-practice', slug: 's1' },
    ],
    ['the last section ends the exam', ['dsa', 'cs'], 'sql-practice', [], null],
  ])('leaving a section: %s', (_name, done, section, submitted, next) => {
    const state = lockedWith(nav(sections('one-way', 'free'), 'd1', { completedSections: done }), {
      submitted,
      completed: [section],
    })
    expect(nextSectionStart(state, section)).toEqual(next)
  })
})

describe('time warnings', () => {
  // remaining times (s) of successive beats of one unit → what sounded
  function run(unit: string, seconds: number[], start: AlarmState = NO_ALARM) {
    let state = start
    const sounds: string[] = []
    for (const s of seconds) {
      const step = alarmStep(state, unit, s * 1000)
      state = step.state
      if (step.alarm) sounds.push(`alarm@${s}`)
      else if (step.beep) sounds.push(`beep@${s}`)
    }
    return { sounds, state }
  }

  it.each([
    [
      'each threshold once, then the alarm once',
      [400, 301, 300, 299, 121, 120, 60, 30, 29, 1, 0, 0],
      ['beep@300', 'beep@120', 'beep@30', 'alarm@0'],
    ],
    ['a unit first seen late counts passed thresholds as sounded', [100, 90, 30, 0], ['beep@30', 'alarm@0']],
    ['a beat that skips thresholds beeps once', [400, 100], ['beep@100']],
    ['a jump to zero is only the alarm', [40, 0], ['alarm@0']],
  ])('%s', (_name, seconds, sounds) => {
    expect(run('q:a', seconds).sounds).toEqual(sounds)
  })

  it('a new unit starts over', () => {
    const first = run('q:a', [400, 200, 0])
    expect(run('q:b', [400, 250], first.state).sounds).toEqual(['beep@250'])
  })
})

describe('expiry', () => {
  const unit = (
    mode: 'question' | 'section',
    key: string,
    expired: boolean,
    questionKey: string | null = null,
    questionExpired = false,
  ) => ({
    mode,
    key,
    expired,
    questionKey,
    questionExpired,
  })
  const oneWay = examFlags({
    mode: 'section',
    sectionMs: {},
    questionMs: {},
    sectionOrder: [],
    sectionNav: 'one-way',
    questionNav: 'free',
  })
  const free = examFlags({
    mode: 'section',
    sectionMs: {},
    questionMs: {},
    sectionOrder: [],
    sectionNav: 'free',
    questionNav: 'free',
  })
  const timed = examFlags({ mode: 'question', questionMs: {} })

  it.each([
    ['the whole exam', timed, unit('question', 'a', true), true, { type: 'end', handle: 'exam' }],
    [
      'a question budget',
      timed,
      unit('question', 'a', true),
      false,
      { type: 'advance-question', slug: 'a', handle: 'q:a' },
    ],
    [
      'a question inside a live section',
      free,
      unit('section', 'cs', false, 'c1', true),
      false,
      { type: 'advance-in-section', slug: 'c1', handle: 'q:c1' },
    ],
    [
      'a one-way section',
      oneWay,
      unit('section', 'cs', true, 'c1', true),
      false,
      { type: 'leave-section', section: 'cs', handle: 's:cs' },
    ],
    ['a free section only shows in the timer', free, unit('section', 'cs', true), false, null],
    ['nothing expired', timed, unit('question', 'a', false), false, null],
  ])('%s', (_name, flags, u, examExpired, action) => {
    expect(expiryAction(flags, u, examExpired, new Set())).toEqual(action)
  })

  it('acts on each unit once', () => {
    expect(expiryAction(timed, unit('question', 'a', true), false, new Set(['q:a']))).toBeNull()
  })
})

it.each([
  [0, '00:00'],
  [59_999, '00:59'],
  [5 * MIN + 7_000, '05:07'],
  [60 * MIN, '01:00:00'],
  [-5, '00:00'],
])('clock text of %i ms', (ms, text) => {
  expect(formatClock(ms)).toBe(text)
})
