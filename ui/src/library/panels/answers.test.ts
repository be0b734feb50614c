import { describe, expect, it } from 'vitest'
import { gradeNumeric } from '@/runner'
import { gradeChoice, gradeNumericAnswer, normalizeAnswerText, parseNumericAnswer } from './answers'

describe('parseNumericAnswer', () => {
  it.each([
    ['2.5 lakh', 250000],
    ['₹1,20,000', 120000],
    ['3k', 3000],
    ['45%', 45],
    ['-7.5', -7.5],
    ['approx 12 (rounded)', 12],
    ['1.5 m', 1500000],
    ['2 crores', 20000000],
    ['4bn', 4000000000],
    ['1_000', 1000],
    // "m" scales only after a digit and as a word of its own
    ['12 metres', 12],
    ['$3.25', 3.25],
  ])('%s reads as %d', (text, value) => {
    expect(parseNumericAnswer(text)).toBe(value)
  })

  it.each([['no digits here'], [''], ['   '], [null], [undefined]])('%j reads as NaN', (text) => {
    expect(parseNumericAnswer(text)).toBeNaN()
  })
})

describe('normalizeAnswerText', () => {
  it.each([
    ['  One Hundred ', 'onehundred'],
    ['₹ 1,20,000', '120000'],
    ['a_b\tc', 'abc'],
  ])('%j → %j', (text, normal) => {
    expect(normalizeAnswerText(text)).toBe(normal)
  })
})

describe('aptitude grading', () => {
  const key = (value: number, tolerance = 0, aliases: string[] = []) => ({ value, tolerance, unit: '', aliases })

  it.each([
    ['1.5 m', key(1500000), true],
    // the letter m after a digit scales by a million, so this is not 1.5
    ['1.5 m', key(1.5), false],
    ['100.4', key(100, 0.5), true],
    ['100.6', key(100, 0.5), false],
    ['99.6', key(100, -0.5), true],
    ['One Hundred', key(100, 0, ['one hundred']), true],
    ['one hundred and one', key(100, 0, ['one hundred']), false],
    ['   ', key(0), false],
  ])('%j against %j is %s', (answer, numeric, correct) => {
    expect(gradeNumericAnswer(numeric, answer).isCorrect).toBe(correct)
  })

  it('never accepts a choice when the stored answer is not a number', () => {
    const mcq = { options: ['a', 'b'], answer: null }
    expect([0, 1].map((i) => gradeChoice(mcq, i).isCorrect)).toEqual([false, false])
    expect(gradeChoice({ options: ['a', 'b'], answer: 1 }, 1).isCorrect).toBe(true)
    expect(gradeChoice({ options: ['a', 'b'], answer: 1 }, null).isCorrect).toBe(false)
  })
})

// 2.6 − 2.5 is a hair above 0.1 in binary floating point; an answer on the edge as written is right
const TOLERANCE_EDGES: [number, number, string, boolean][] = [
  [0.3, 0.1, '0.4', true],
  [0.7, 0.1, '0.8', true],
  [2.5, 0.1, '2.6', true],
  [2.5, 0.1, '2.4', true],
  [2.5, 0.1, '2.61', false],
  [2.5, 0.1, '2.6000001', false],
  [0.3, 0.1, '0.41', false],
  [-2.5, 0.1, '-2.6', true],
  [1.2, 0.1, '1.3', true],
]

describe.each([
  [
    'aptitude panel',
    (value: number, tolerance: number, answer: string) =>
      gradeNumericAnswer({ value, tolerance, unit: '', aliases: [] }, answer).isCorrect,
  ],
  [
    'numeric grader (inline checker, exam)',
    (value: number, tolerance: number, answer: string) =>
      gradeNumeric({ value, tolerance, unit: '', aliases: [] }, answer).correct,
  ],
])('%s at the edge of the tolerance', (_name, grade) => {
  it.each(TOLERANCE_EDGES)('%d ± %d with %j is %s', (value, tolerance, answer, correct) => {
    expect(grade(value, tolerance, answer)).toBe(correct)
  })
})
