import '@/test/timeZone'
import { describe, expect, it } from 'vitest'
import { DAY_MS, dayKey } from './dates'
import {
  dailyRevisionCounts,
  dueLabel,
  dueStatus,
  formatLongDate,
  formatRevisionTime,
  newRevisionRecord,
  revisedFields,
  revisionBuckets,
  revisionLink,
  revisionsOnDay,
  revisionStreak,
  revisionStatus,
  undoneFields,
  type RevisionRecord,
} from './records'
import { addPinnedSlot, buildSchedule } from './schedule'

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min)

function record(slug: string, dueAts: string[], extra: Partial<RevisionRecord> = {}): RevisionRecord {
  let schedule = buildSchedule(new Date(), 'custom', undefined, 0)
  for (const due of dueAts) schedule = addPinnedSlot(schedule, due)
  return { ...newRevisionRecord({ section: 'dsa', slug }, {}, new Date()), schedule, ...extra }
}

describe('due status and labels', () => {
  const now = local(2026, 3, 8, 0, 5) // the morning daylight saving begins

  it.each([
    [local(2026, 3, 8, 23), 'due-today'],
    [local(2026, 3, 7, 23), 'overdue'],
    [local(2026, 3, 9, 0, 1), 'upcoming'],
  ])('a revision due %s is %s at 00:05', (due, status) => {
    expect(dueStatus(due.toISOString(), now)).toBe(status)
  })

  it.each([
    [-3, '3 days overdue'],
    [-1, 'Due yesterday'],
    [0, 'Due today'],
    [1, 'Due tomorrow'],
    [9, 'Due in 9 days'],
  ])('%i days away reads %s', (days, label) => {
    const due = local(2026, 3, 8 + days, 21)
    expect(dueLabel(due.toISOString(), now)).toBe(label)
  })

  it('formats times and long dates in en-US', () => {
    expect(formatRevisionTime(local(2026, 3, 1, 9, 5).toISOString())).toBe('Mar 1, 9:05 AM')
    expect(formatRevisionTime('nope')).toBe('—')
    expect(formatLongDate('2026-03-01')).toBe('Sunday, March 1, 2026')
    expect(formatLongDate(local(2026, 3, 1, 23, 30).toISOString())).toBe('Sunday, March 1, 2026')
    expect(formatLongDate('2026-02-30x')).toBe('—')
  })
})

describe('revisionLink', () => {
  it.each([
    [{ section: 'notes', slug: 'computer networks:12' }, '/subjects/cn?lecture=12'],
    [{ section: 'notes', slug: 'abc' }, '/subjects?lecture=abc'],
    [{ section: 'notes', slug: 'sql50:3' }, '/subjects/sql?lecture=3'],
    [{ section: 'notes', slug: 'cn-chai:7' }, '/subjects/cn?lecture=7'],
    [{ section: 'notes', slug: 'leetcode_essential:two sum' }, '/subjects/leetcode-essential?lecture=two%20sum'],
    [{ section: 'notes', slug: 'extra_leetcode:1' }, '/subjects/extra-leetcode?lecture=1'],
    [{ section: 'notes', slug: 'dbms:4' }, '/subjects/dbms?lecture=4'],
    [{ section: 'notes', slug: 'dbms:' }, '/subjects/dbms'],
    [{ section: 'cp', slug: '1520A', basePath: '/elsewhere' }, '/cp-sheet/1520A'],
    [{ section: 'dsa', slug: 'two-sum' }, '/section/dsa/two-sum'],
    [{ section: 'dsa-technical', slug: 'heap', basePath: '/section/dsa-technical' }, '/section/dsa-technical/heap'],
    [{ section: 'unknown', slug: 'x' }, '/x'],
  ])('%j opens %s', (rec, link) => {
    expect(revisionLink({ basePath: '', ...rec })).toBe(link)
  })
})

describe('revisions of a record', () => {
  const item = { section: 'dsa', slug: 'two-sum', title: 'Two Sum', difficulty: 'Easy', topic: 'Arrays' }

  it('201 revisions keep the last 200 history entries and count 201; a note is cut to 500', () => {
    let rec = newRevisionRecord(item, {}, local(2026, 1, 1, 9))
    for (let i = 0; i < 201; i++) {
      const at = new Date(local(2026, 1, 1, 10).getTime() + i * 60_000)
      rec = { ...rec, ...revisedFields(rec, item, i === 200 ? 'x'.repeat(600) : `n${i}`, at) }
    }
    expect(rec.totalRevisions).toBe(201)
    expect(rec.history).toHaveLength(200)
    expect(rec.history[0].note).toBe('n1')
    expect(rec.history.at(-1)!.note).toHaveLength(500)
  })

  it('takes the item title, else the record title; an empty difficulty on the item counts', () => {
    const rec = newRevisionRecord(item, {}, local(2026, 1, 1))
    const f = revisedFields(rec, { section: 'dsa', slug: 'two-sum', difficulty: '' }, '', local(2026, 1, 2))
    expect(f).toMatchObject({ title: 'Two Sum', difficulty: '', topic: 'Arrays', basePath: '/section/dsa' })
  })

  it('undo needs a revision; the record stays at count 0 with its last time cleared', () => {
    const rec = newRevisionRecord(item, {}, local(2026, 1, 1))
    expect(undoneFields(rec, new Date())).toBeNull()
    const revised = { ...rec, ...revisedFields(rec, item, '', local(2026, 1, 1, 12)) }
    expect(undoneFields(revised, new Date())).toMatchObject({ totalRevisions: 0, lastRevisedAt: null, history: [] })
  })
})

describe('buckets, counts and streak', () => {
  const now = local(2026, 3, 10, 12)

  it('sorts records into overdue, due today and upcoming by their next pending slot', () => {
    const records = [
      record('later', [local(2026, 3, 20).toISOString()]),
      record('late2', [local(2026, 3, 9, 8).toISOString()]),
      record('today', [local(2026, 3, 10, 23).toISOString(), local(2026, 3, 1).toISOString()]),
      record('late1', [local(2026, 3, 5).toISOString()]),
      record('done', [], { totalRevisions: 4 }),
    ]
    const b = revisionBuckets(records, now)
    expect([b.overdue, b.dueToday, b.upcoming, b.tracked, b.completedTotal, b.pendingTotal]).toEqual([3, 0, 1, 5, 4, 5])
    // "today" has a forgotten pending slot on March 1: its next pending slot is that one
    expect(b.overdueItems.map((r) => r.slug)).toEqual(['today', 'late1', 'late2'])
    expect(b.overdueItems[0].nextSlotId).toBe(records[2].schedule.plan[0].id)
    expect(revisionStatus(records[4], now)).toBe('completed')
  })

  it('counts history entries per local day, newest first on a day, skipping unreadable times', () => {
    const late = local(2026, 3, 8, 23, 30).toISOString() // 03:30 UTC the next day
    const rec = record('a', [], {
      history: [
        { at: local(2026, 3, 8, 9).toISOString(), note: '' },
        { at: late, note: 'late' },
        { at: 'garbage', note: '' },
      ],
    })
    expect(dailyRevisionCounts([rec])).toEqual({ '2026-03-08': 2 })
    expect(revisionsOnDay([rec], '2026-03-08').map((r) => r.note)).toEqual(['late', ''])
  })

  it('a streak lives through a day without revisions until that day ends', () => {
    const day = (n: number) => dayKey(new Date(now.getTime() - n * DAY_MS))
    expect(revisionStreak({ [day(1)]: 1, [day(2)]: 2, [day(3)]: 1 }, now)).toBe(3)
    expect(revisionStreak({ [day(0)]: 1, [day(1)]: 1 }, now)).toBe(2)
    expect(revisionStreak({ [day(2)]: 1, [day(3)]: 1 }, now)).toBe(0)
  })
})
