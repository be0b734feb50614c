import '@/test/timeZone'
import { describe, expect, it } from 'vitest'
import { DAY_MS } from './dates'
import {
  addPinnedSlot,
  applyScheduleSettings,
  buildSchedule,
  completeNextSlot,
  normalizeIntervals,
  normalizeTargetCount,
  pinSlot,
  reflowSchedule,
  removeSlotFromSchedule,
  setSlotStatus,
  undoLastSlot,
  type RevisionSchedule,
} from './schedule'

const S = Date.parse('2026-03-01T15:00:00.000Z')
const at = (days: number) => new Date(S + days * DAY_MS).toISOString()
/** Days after S of each slot, in plan order, with its status. */
const layout = (schedule: RevisionSchedule) =>
  schedule.plan.map((slot) => `${slot.status}@${(Date.parse(slot.dueAt) - S) / DAY_MS}`)
const pendingDays = (schedule: RevisionSchedule) =>
  schedule.plan.filter((s) => s.status === 'pending').map((s) => (Date.parse(s.dueAt) - S) / DAY_MS)

describe('normalizeIntervals and normalizeTargetCount', () => {
  it.each([
    [
      ['7', 0.4, -3, 4000, 2.6],
      [7, 3],
    ],
    [[], [1, 3, 7, 14, 30]],
    [10, [10]],
    [undefined, [1, 3, 7, 14, 30]],
    [[3650, 3651, 'x', null], [3650]],
  ])('%j gives %j', (input, expected) => {
    expect(normalizeIntervals(input)).toEqual(expected)
  })

  it('answers a fresh copy of the defaults', () => {
    const a = normalizeIntervals([])
    a.push(99)
    expect(normalizeIntervals([])).toEqual([1, 3, 7, 14, 30])
  })

  it.each([
    [3.4, 3],
    ['x', 5],
    [Number.POSITIVE_INFINITY, 5],
    [0, 1],
    [80, 50],
  ])('target %j gives %j', (input, expected) => {
    expect(normalizeTargetCount(input)).toBe(expected)
  })
})

describe('buildSchedule', () => {
  it('with the defaults lays out A+1, A+4, A+11, A+25, A+55 days, pending and unpinned', () => {
    const s = buildSchedule(new Date(S))
    expect(s).toMatchObject({ mode: 'spaced', intervals: [1, 3, 7, 14, 30], targetCount: 5 })
    expect(layout(s)).toEqual(['pending@1', 'pending@4', 'pending@11', 'pending@25', 'pending@55'])
    expect(s.plan.map((slot) => [slot.intervalDays, slot.pinned])).toEqual([
      [1, false],
      [3, false],
      [7, false],
      [14, false],
      [30, false],
    ])
    expect(new Set(s.plan.map((slot) => slot.id)).size).toBe(5)
    expect(s.plan[0].id).toMatch(/^slot-[0-9a-z]+-\d+-[0-9a-z]{0,4}$/)
  })

  it('keeps the anchor time of day in UTC across the change to daylight saving', () => {
    const s = buildSchedule('2026-03-07T14:00:00.000Z', 'spaced', [1])
    expect(s.plan[0].dueAt).toBe('2026-03-08T14:00:00.000Z')
  })

  it('target 0 gives an empty plan; 80 gives 50 slots; intervals [2] and target 4 step by 2 days', () => {
    expect(buildSchedule(new Date(S), 'custom', undefined, 0)).toMatchObject({ targetCount: 0, plan: [] })
    expect(buildSchedule(new Date(S), 'spaced', undefined, 80).plan).toHaveLength(50)
    expect(pendingDays(buildSchedule(new Date(S), 'spaced', [2], 4))).toEqual([2, 4, 6, 8])
  })

  it('repeats the last interval beyond the list; an unreadable anchor counts as now', () => {
    expect(pendingDays(buildSchedule(new Date(S), 'spaced', [1, 2], 4))).toEqual([1, 3, 5, 7])
    const before = Date.now()
    const s = buildSchedule('not a time', 'spaced', [1], 1)
    expect(Date.parse(s.plan[0].dueAt) - DAY_MS).toBeGreaterThanOrEqual(before)
  })
})

describe('revisions move the plan', () => {
  it('the worked example: first revision at S, then at S+3 or at S+1', () => {
    const first = completeNextSlot(buildSchedule(new Date(S)), at(0))
    expect(layout(first)).toEqual(['done@1', 'pending@3', 'pending@10', 'pending@24', 'pending@54'])
    expect(first.plan[0].doneAt).toBe(at(0))
    expect(pendingDays(completeNextSlot(first, at(3)))).toEqual([10, 24, 54])
    expect(pendingDays(completeNextSlot(first, at(1)))).toEqual([8, 22, 52])
  })

  it('after the last slot, a revision adds a done bonus slot without moving anything', () => {
    let s = buildSchedule(new Date(S), 'spaced', [1], 1)
    s = completeNextSlot(s, at(0))
    const bonus = completeNextSlot(s, at(5))
    expect(bonus.plan).toHaveLength(2)
    expect(bonus.plan[1]).toMatchObject({ status: 'done', dueAt: at(5), doneAt: at(5), intervalDays: 0, bonus: true })
    expect(bonus.plan[1]).not.toHaveProperty('pinned')
  })

  it('custom mode: the earliest pending slot is completed even in the future, and nothing moves', () => {
    let s = buildSchedule(new Date(S), 'custom', undefined, 0)
    s = addPinnedSlot(addPinnedSlot(s, at(10)), at(20))
    const after = completeNextSlot(s, at(0))
    expect(layout(after)).toEqual(['done@10', 'pending@20'])
  })

  it('a pinned slot keeps its date and the unpinned slots after it are laid out from it', () => {
    const base = buildSchedule(new Date(S), 'spaced', [1, 1, 1], 3)
    const pinned = pinSlot(base, base.plan[1].id, at(2.5))
    expect(layout(reflowSchedule(pinned, at(0)))).toEqual(['pending@1', 'pending@2.5', 'pending@3.5'])
    // a later start moves the unpinned slots, never the pinned one
    expect(layout(reflowSchedule(pinned, at(5)))).toEqual(['pending@2.5', 'pending@6', 'pending@7'])
  })

  it('reflow leaves custom mode and a missing schedule alone', () => {
    const s = addPinnedSlot(buildSchedule(new Date(S), 'custom', undefined, 0), at(3))
    expect(reflowSchedule(s, at(50))).toBe(s)
    expect(reflowSchedule(null, at(0))).toBeNull()
  })

  it('a skipped slot neither counts nor moves the plan; the next pending slot becomes due', () => {
    const s = buildSchedule(new Date(S))
    const skipped = setSlotStatus(s, s.plan[0].id, 'skipped')
    expect(layout(skipped)).toEqual(['skipped@1', 'pending@4', 'pending@11', 'pending@25', 'pending@55'])
    const revised = completeNextSlot(skipped, at(2))
    expect(layout(revised)).toEqual(['skipped@1', 'done@4', 'pending@9', 'pending@23', 'pending@53'])
  })
})

describe('undoLastSlot', () => {
  it('undoing the only revision restores the plan that stood before it', () => {
    const before = buildSchedule(new Date(S))
    const undone = undoLastSlot(completeNextSlot(before, at(0)), at(0))
    expect(layout(undone)).toEqual(layout(before))
    expect(undone.plan[0].doneAt).toBeNull()
  })

  it('undo after a bonus revision removes the bonus slot; the rest only reflows', () => {
    let s = completeNextSlot(buildSchedule(new Date(S), 'spaced', [1], 1), at(0))
    s = completeNextSlot(s, at(4))
    const undone = undoLastSlot(s, at(0))
    expect(undone.plan.some((slot) => slot.bonus)).toBe(false)
    expect(layout(undone)).toEqual(['done@1'])
  })

  it('a completed pinned slot goes back to pending at the time of the revision, not its picked date', () => {
    let s = addPinnedSlot(buildSchedule(new Date(S), 'custom', undefined, 0), at(10))
    s = completeNextSlot(s, at(2))
    expect(layout(undoLastSlot(s, at(0)))).toEqual(['pending@2'])
  })

  it('takes the latest completion; without any it changes nothing', () => {
    let s = buildSchedule(new Date(S))
    expect(undoLastSlot(s, at(0))).toBe(s)
    s = completeNextSlot(completeNextSlot(s, at(0)), at(3))
    expect(layout(undoLastSlot(s, at(0)))).toEqual(['done@1', 'pending@3', 'pending@10', 'pending@24', 'pending@54'])
  })
})

describe('slot edits', () => {
  it('removing one of five generated slots leaves target 4; the target never drops below the plan', () => {
    const s = buildSchedule(new Date(S))
    expect(removeSlotFromSchedule(s, s.plan[2].id)).toMatchObject({ targetCount: 4 })
    const grown = addPinnedSlot(addPinnedSlot(s, at(2)), at(3))
    expect(grown.targetCount).toBe(7)
    const big = { ...grown, targetCount: 2 }
    expect(removeSlotFromSchedule(big, big.plan[0].id).targetCount).toBe(6)
  })

  it('unreadable times leave the schedule unchanged', () => {
    const s = buildSchedule(new Date(S))
    expect(pinSlot(s, s.plan[0].id, 'never')).toBe(s)
    expect(addPinnedSlot(s, undefined)).toBe(s)
  })

  it('pinning a done slot returns it to pending with doneAt cleared', () => {
    const s = completeNextSlot(buildSchedule(new Date(S)), at(0))
    const pinned = pinSlot(s, s.plan[0].id, at(40))
    const slot = pinned.plan.find((x) => x.id === s.plan[0].id)!
    expect(slot).toMatchObject({ status: 'pending', pinned: true, doneAt: null, dueAt: at(40) })
  })
})

describe('applyScheduleSettings', () => {
  it('spaced after two done and one skipped slot with target 5: three new slots, intervals from index 2', () => {
    let s = buildSchedule(new Date(S))
    s = completeNextSlot(s, at(0))
    s = completeNextSlot(s, at(3))
    s = setSlotStatus(s, s.plan[2].id, 'skipped')
    const next = applyScheduleSettings(s, { intervals: [2, 4, 6, 8, 10] }, at(20))
    expect(next.targetCount).toBe(5)
    expect(next.plan.filter((x) => x.status !== 'pending')).toHaveLength(3)
    expect(pendingDays(next)).toEqual([26, 34, 44])
    expect(next.plan.filter((x) => x.status === 'pending').map((x) => x.intervalDays)).toEqual([6, 8, 10])
  })

  it('custom mode keeps every pending slot, now pinned', () => {
    const s = buildSchedule(new Date(S))
    const custom = applyScheduleSettings(s, { mode: 'custom' }, at(0))
    expect(custom.mode).toBe('custom')
    expect(custom.plan.map((x) => x.pinned)).toEqual([true, true, true, true, true])
    expect(layout(custom)).toEqual(layout(s))
  })

  it('never changes its input', () => {
    const s = buildSchedule(new Date(S))
    const copy = structuredClone(s)
    applyScheduleSettings(s, { mode: 'spaced', targetCount: 2 }, at(0))
    completeNextSlot(s, at(0))
    undoLastSlot(s, at(0))
    expect(s).toEqual(copy)
  })
})
