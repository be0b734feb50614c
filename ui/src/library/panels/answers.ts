// Reading of typed answers. Aptitude answers come as people write them ("2.5 lakh", "₹1,20,000",
// "approx 12 (rounded)"), so the numeric reader takes the first number and its scale word and
// ignores the rest.

import { withinTolerance } from '@/core/tolerance'
import type { McqBlock, NumericAnswer } from '@/content'

// Tried in order, the first match winning; each word must follow a digit and end at a word boundary.
const SCALES: [RegExp, number][] = [
  [/(\d)\s*(?:crores|crore|cr)\b/, 10_000_000],
  [/(\d)\s*(?:lakhs|lakh|lacs|lac)\b/, 100_000],
  [/(\d)\s*(?:billion|bn)\b/, 1_000_000_000],
  [/(\d)\s*(?:million|mn)\b/, 1_000_000],
  [/(\d)\s*k\b/, 1_000],
  [/(\d)\s*m\b/, 1_000_000],
]

const CURRENCY = /[₹$€£]/g

export function parseNumericAnswer(text: string | null | undefined): number {
  if (text === null || text === undefined) return NaN
  let s = String(text).trim().toLowerCase()
  if (s === '') return NaN
  let scale = 1
  for (const [word, factor] of SCALES) {
    if (word.test(s)) {
      s = s.replace(word, '$1 ')
      scale = factor
      break
    }
  }
  s = s
    .replace(CURRENCY, '')
    .replace(/[,_]/g, '')
    .replace(/[a-z%()]/g, ' ')
    .trim()
  const number = /-?\d+(?:\.\d+)?/.exec(s)
  return number ? Number(number[0]) * scale : NaN
}

export function normalizeAnswerText(text: string | null | undefined): string {
  return String(text ?? '')
    .trim()
    .toLowerCase()
    .replace(CURRENCY, '')
    .replace(/[\s,_]/g, '')
}

export type AptitudeGrade =
  | { isCorrect: boolean; correctIndex: number; chosenIndex: number | null; method: 'mcq' }
  | { isCorrect: boolean; correctValue: number; userNum: number | null; method: 'numerical' }

/** A stored answer index that is not a number makes no option right. */
export const correctIndexOf = (mcq: McqBlock | null | undefined) =>
  typeof mcq?.answer === 'number' && Number.isFinite(mcq.answer) ? mcq.answer : -1

export function gradeChoice(mcq: McqBlock, chosenIndex: number | null): AptitudeGrade {
  const correctIndex = correctIndexOf(mcq)
  return { isCorrect: chosenIndex !== null && chosenIndex === correctIndex, correctIndex, chosenIndex, method: 'mcq' }
}

export function gradeNumericAnswer(numeric: NumericAnswer, text: string): AptitudeGrade {
  const parsed = parseNumericAnswer(text)
  const userNum = Number.isFinite(parsed) ? parsed : null
  const near = userNum !== null && withinTolerance(userNum, numeric.value, Number(numeric.tolerance))
  const typed = normalizeAnswerText(text)
  const named =
    typed !== '' &&
    [...numeric.aliases, String(numeric.value)].some((accepted) => normalizeAnswerText(accepted) === typed)
  return { isCorrect: near || named, correctValue: numeric.value, userNum, method: 'numerical' }
}

/** Option letters: A onwards up to `letters`, then the 1-based number. */
export const optionLabel = (index: number, letters: number) =>
  index < letters ? String.fromCharCode(65 + index) : String(index + 1)
