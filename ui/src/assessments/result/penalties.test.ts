import { describe, expect, it } from 'vitest'
import { resolvePolicy } from '../policies'
import { computePenalties, penaltySettings, scoreAfterPenalties, type PenaltyInputEvent } from './penalties'

const S = 1000
const MIN = 60 * S
const T0 = 1_700_000_000_000
const company = resolvePolicy({ integrity: 'company' })
const certification = resolvePolicy({ integrity: 'certification' })

/** Tab switches at the given offsets (ms after T0), with an optional confidence each. */
const switches = (offsets: number[], confidence: (i: number) => number = () => 1): PenaltyInputEvent[] =>
  offsets.map((offset, i) => ({ ts: T0 + offset, type: 'tab_switch', confidence: confidence(i) }))

const appSwitch = (events: PenaltyInputEvent[], policy = company) =>
  computePenalties(events, policy).categories.find((c) => c.key === 'app_switch')

describe('computePenalties', () => {
  it('leaves the first four switches free and escalates the fifth, sixth and seventh', () => {
    const result = computePenalties(switches([0, 10 * S, 20 * S, 30 * S, 70 * S, 2 * MIN, 3 * MIN]), company)
    const cat = result.categories[0]
    expect(cat.events.map((e) => [e.occurrence, e.reason, e.deductionPct])).toEqual([
      [1, 'free_warning', 0],
      [2, 'free_warning', 0],
      [3, 'free_warning', 0],
      [4, 'free_warning', 0],
      [5, null, 2],
      [6, null, 3],
      [7, null, 4],
    ])
    expect(cat).toMatchObject({ count: 7, freeUsed: 4, freeWarnings: 4, penalizedCount: 3, deductionPct: 9 })
    expect(result).toMatchObject({ enabled: true, totalPct: 9, cappedTotalPct: 9, maxTotalPct: 50 })
  })

  it.each([
    ['full confidence', 1, null, 2],
    ['confidence 0.6 counts half', 0.6, null, 1],
    ['confidence 0.5 is below the minimum', 0.5, 'low_confidence', 0],
  ])('weighs a fifth switch by its confidence: %s', (_, confidence, reason, pct) => {
    const fifth = appSwitch(switches([0, S, 2 * S, 3 * S, 70 * S], (i) => (i === 4 ? confidence : 1)))!.events[4]
    expect(fifth.reason).toBe(reason)
    expect(fifth.deductionPct).toBe(pct)
    expect(fifth.warning).toBe(reason !== null)
  })

  it('gives a grace period counted from the first event, whatever its category', () => {
    const events = [{ ts: T0, type: 'copy', confidence: 1 }, ...switches([S, 2 * S, 3 * S, 4 * S, 50 * S, 61 * S])]
    const cat = appSwitch(events)!
    expect(cat.events.map((e) => e.reason)).toEqual([
      'free_warning',
      'free_warning',
      'free_warning',
      'free_warning',
      'grace_period',
      null,
    ])
    // the grace-period warning did not raise the level: the next one is charged as the first
    expect(cat.events[5].deductionPct).toBe(2)
  })

  it.each([
    ['under five quiet minutes keeps the level', 4 * MIN + 59 * S, 4],
    ['five quiet minutes lower the level by one', 5 * MIN, 3],
    ['ten quiet minutes lower it by two', 10 * MIN, 2],
    ['a long pause never goes below the first step', 60 * MIN, 2],
  ])('%s', (_, gap, pct) => {
    // two deductions at 2 % and 3 %, then one more after the gap
    const base = [0, S, 2 * S, 3 * S, 70 * S, 80 * S]
    const cat = appSwitch(switches([...base, 80 * S + gap]))!
    expect(cat.events.map((e) => e.deductionPct).slice(4)).toEqual([2, 3, pct])
  })

  it('never deducts more than the category maximum, and the total never more than the policy maximum', () => {
    const many = switches([0, S, 2 * S, 3 * S, ...Array.from({ length: 16 }, (_, i) => 70 * S + i * S)])
    const cat = appSwitch(many)!
    expect(cat.deductionPct).toBe(20)
    expect(cat.events.map((e) => e.deductionPct).filter((p) => p > 0)).toEqual([2, 3, 4, 5, 6])
    expect(cat.penalizedCount).toBe(16)

    const pastes = Array.from({ length: 10 }, (_, i) => ({ ts: T0 + 70 * S + i * S, type: 'paste_external' }))
    const phones = Array.from({ length: 10 }, (_, i) => ({ ts: T0 + 70 * S + i * S, type: 'vision_phone_in_hand' }))
    const result = computePenalties([...many, ...pastes, ...phones], company)
    expect(result.totalPct).toBe(80)
    expect(result.cappedTotalPct).toBe(50)
  })

  it('uses the certification policy’s own app-switch category', () => {
    const cat = appSwitch(switches([0, S, 70 * S, 80 * S, 90 * S]), certification)!
    expect(cat.freeWarnings).toBe(2)
    expect(cat.events.map((e) => e.deductionPct)).toEqual([0, 0, 3, 5.3, 7.5])
    // certification does not turn penalties on by itself
    expect(computePenalties([], certification).maxTotalPct).toBe(70)
  })

  it('lets the later category take a type two categories name', () => {
    const policy = {
      penalties: {
        enabled: true,
        categories: {
          extra: { label: 'Blur only', types: ['blur'], freeWarnings: 0, basePct: 1, escalation: 0, maxPct: 5 },
        },
      },
    }
    const result = computePenalties(
      [
        { ts: T0, type: 'copy', confidence: 1 },
        { ts: T0 + 70 * S, type: 'blur', confidence: 1 },
        { ts: T0 + 71 * S, type: 'tab_switch', confidence: 1 },
      ],
      policy,
    )
    expect(Object.fromEntries(result.categories.map((c) => [c.key, c.count]))).toEqual({ app_switch: 1, extra: 1 })
    expect(result.categories.find((c) => c.key === 'extra')!.deductionPct).toBe(1)
  })

  it('reads defaults for a policy without penalties and skips events of no category', () => {
    expect(penaltySettings({ penalties: { enabled: false } })).toMatchObject({
      enabled: false,
      maxTotalPct: 100,
      graceMs: 60_000,
      minConfidence: 0.55,
      fullConfidence: 0.75,
      decayAfterMs: 300_000,
    })
    const result = computePenalties(
      [
        { ts: T0, type: 'copy' },
        { ts: T0 + S, type: 'focus' },
      ],
      resolvePolicy(null),
    )
    expect(result).toEqual({ enabled: false, categories: [], totalPct: 0, cappedTotalPct: 0, maxTotalPct: 100 })
  })
})

describe('scoreAfterPenalties', () => {
  it.each([
    [60, 75, 5, { deductedMarks: 3.8, finalScore: 56.3, rawPct: 80, finalPct: 75 }],
    [2, 40, 50, { deductedMarks: 20, finalScore: 0, rawPct: 5, finalPct: 0 }],
    [0, 0, 10, { deductedMarks: 0, finalScore: 0, rawPct: 0, finalPct: 0 }],
  ])('score %d of %d less %d %%', (score, max, pct, expected) => {
    expect(scoreAfterPenalties(score, max, pct)).toMatchObject(expected)
  })
})
