// Numeric answers are written in decimal and compared in binary floating point, where 2.6 − 2.5 comes
// out a hair above 0.1. Every grader that takes a tolerance compares through here, so an answer on
// the edge of the tolerance as written counts as right in all of them.

/** A few units in the last place of the numbers compared: the representation error, nothing more. */
const SLACK_ULPS = 4

/** Whether `answer` lies within `tolerance` (its absolute value; unreadable reads as 0) of `value`. */
export function withinTolerance(answer: number, value: number, tolerance: number): boolean {
  if (!Number.isFinite(answer) || !Number.isFinite(value)) return false
  const allowed = Number.isFinite(tolerance) ? Math.abs(tolerance) : 0
  const scale = Math.max(Math.abs(answer), Math.abs(value), allowed)
  return Math.abs(answer - value) <= allowed + SLACK_ULPS * Number.EPSILON * scale
}
